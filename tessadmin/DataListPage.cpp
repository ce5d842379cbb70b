/*
 * Shows the records of a data file as a tree under their groups and lets the operator add, edit,
 * delete, reorder and save them. The shared page works on slots, the positions in the record list,
 * and each tree node carries its slot in a key; any change to the list is therefore followed by a
 * refill of the tree. Editing happens in a separate form that reports back through a handler,
 * which updates or compacts the list. Changes stay in memory, marked by Modified, until SaveFile
 * writes them. The product and colorant pages at the end supply only what differs: the list, the
 * node text, the file and the editor.
 */
#include "tessadmin/DataListPage.h"

#include "tessadmin/Installation.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/ProductData.h"
#include "tessadmin/frmColbaseProp.h"
#include "tessadmin/frmProdProp.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <strings.h>

KIT_REGISTER_FORM(frmProd);
KIT_REGISTER_FORM(frmColbase);

using namespace modMain;

namespace {
// Holds the node's key: "G" and the group's number counted from 1, or the page's own letter and
// the record's slot counted from 0.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

QImage Masked(const QImage& picture)
{
    // The pictures' teal background is transparent.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0x008080)
                line[x] = 0;
    }
    return out;
}
} // namespace

DataListPage::DataListPage(const char* name, const char* treeName) : KitForm(name)
{
    auto* grid = new QGridLayout(this);
    tree = new QTreeWidget(this);
    tree->setObjectName(treeName);
    tree->setHeaderHidden(true);
    tree->setIconSize(QSize(32, 32));
    tree->setIndentation(12);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(tree, 0, 0, 8, 1);
    int row = 0;
    // Creates the seven buttons through pointers to their members and stacks them in rows 0 to 6
    // beside the tree.
    for (auto [button, objectName] :
         {std::pair{&cmdAdd, "cmdAdd"}, std::pair{&cmdEdit, "cmdEdit"}, std::pair{&cmdDelete, "cmdDelete"},
          std::pair{&cmdUp, "cmdUp"}, std::pair{&cmdDown, "cmdDown"}, std::pair{&cmdSave, "cmdSave"},
          std::pair{&cmdGoBack, "cmdGoBack"}}) {
        *button = new QPushButton(this);
        (*button)->setObjectName(objectName);
        (*button)->setMinimumHeight(30);
        grid->addWidget(*button, row++, 1);
    }
    // Row 7 holds no button and takes the spare height, so the buttons stay together at the top.
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(0, 1);
    connect(cmdAdd, &QPushButton::clicked, this, &DataListPage::Add);
    connect(cmdEdit, &QPushButton::clicked, this, &DataListPage::Edit);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { Edit(); });
    connect(cmdDelete, &QPushButton::clicked, this, &DataListPage::Delete);
    connect(cmdUp, &QPushButton::clicked, this, [this] { MoveNode(true); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { MoveNode(false); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { SaveFile(); });
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        // Must be cleared before close(), because closeEvent reads it to choose between returning
        // to the caller and ending the program.
        bAskExit = false;
        close();
    });
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { RefreshButtons(); });
}

void DataListPage::FormLoad()
{
    bAskExit = true;
    setWindowTitle("TESSADMIN - " + QText(4) + " - " + QText(TitleText()));
    cmdAdd->setText(QText(35));
    cmdEdit->setText(QText(37));
    cmdDelete->setText(QText(36));
    cmdUp->setText(QText(39));
    cmdDown->setText(QText(40));
    cmdSave->setText(QText(38));
    cmdGoBack->setText(QText(14));
    ilsImages.clear();
    for (int i = 0; i < kMaxGroups; ++i)
        if (!Groups[i].Id.empty() && !Groups[i].Picture32.isNull())
            ilsImages["G" + QString::number(i + 1)] = QIcon(QPixmap::fromImage(Masked(Groups[i].Picture32)));
    // Every opening starts from the file as it is now.
    Reload();
    Modified = false;
    FillTree();
    RefreshButtons();
    resize(560, 420);
}

// Turns a node into its record's slot, or -1 for no node, another key letter, a malformed number
// or a slot past the end. With the letter P, "P12" gives 12 only while there are at least 13
// records. Callers rely on -1 to leave group nodes alone.
int DataListPage::SlotOf(const QTreeWidgetItem* node) const
{
    if (!node)
        return -1;
    const QString key = node->data(0, kKeyRole).toString();
    if (key.size() < 2 || key[0].toUpper() != QChar(KeyLetter()))
        return -1;
    bool ok = false;
    const int slot = key.mid(1).toInt(&ok);
    return ok && slot >= 0 && slot < Count() ? slot : -1;
}

// Finds the node again by key after a refill, when earlier node pointers are gone. Gives null for
// a record that has no node because its group is not shown.
QTreeWidgetItem* DataListPage::NodeOfSlot(int slot) const
{
    const QString key = QChar(KeyLetter()) + QString::number(slot);
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c)
            if (group->child(c)->data(0, kKeyRole).toString() == key)
                return group->child(c);
    }
    return nullptr;
}

// Deletes and rebuilds all nodes, so pointers to earlier ones must not be used afterwards. Group
// slots without an Id get no node; within a group the records follow their slot order.
void DataListPage::FillTree()
{
    tree->clear();
    std::map<std::string, QTreeWidgetItem*> groupNodes;
    std::vector<std::pair<std::string, QTreeWidgetItem*>> groupSlots;
    for (int i = 0; i < kMaxGroups; ++i) {
        if (Groups[i].Id.empty())
            continue;
        auto* node = new QTreeWidgetItem(tree);
        node->setText(0, plat::ToQ(Groups[i].Name));
        node->setData(0, kKeyRole, "G" + QString::number(i + 1));
        node->setData(0, kTagRole, QString::number(i + 1));
        QFont bold = node->font(0);
        bold.setBold(true);
        node->setFont(0, bold);
        groupSlots.emplace_back(Groups[i].Id, node);
    }
    for (int r = 0; r < Count(); ++r) {
        const std::string group = Group(r);
        // The first slot whose code equals the record's group, exactly.
        auto it = std::find_if(groupSlots.begin(), groupSlots.end(), [&](const auto& s) { return s.first == group; });
        // A record whose group has no node is not shown, but it stays in the list and WriteOrder
        // still saves it.
        if (it == groupSlots.end())
            continue;
        auto* node = new QTreeWidgetItem(it->second);
        node->setText(0, NodeText(r));
        node->setData(0, kKeyRole, QChar(KeyLetter()) + QString::number(r));
    }
    tree->expandAll();
    SetNodeImages();
}

void DataListPage::SetNodeImages()
{
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        auto it = ilsImages.find("G" + group->data(0, kTagRole).toString());
        // Records take the icon of their group; a group without a picture gets an empty icon.
        const QIcon icon = it == ilsImages.end() ? QIcon() : it->second;
        group->setIcon(0, icon);
        for (int c = 0; c < group->childCount(); ++c)
            group->child(c)->setIcon(0, icon);
    }
}

void DataListPage::RefreshButtons()
{
    QTreeWidgetItem* node = tree->currentItem();
    if (!node && tree->topLevelItemCount() > 0) {
        // Selecting an item would signal currentItemChanged, which calls this method again; the
        // blocker prevents that.
        const QSignalBlocker block(tree);
        tree->setCurrentItem(tree->topLevelItem(0));
        node = tree->currentItem();
    }
    const bool record = SlotOf(node) >= 0;
    QTreeWidgetItem* parent = record ? node->parent() : nullptr;
    // The position counts within the group, so a record cannot be moved out of it. Of three
    // records, the first can only go down and the last only up.
    const int index = parent ? parent->indexOfChild(node) : -1;
    cmdUp->setEnabled(record && index > 0);
    cmdDown->setEnabled(record && index >= 0 && index + 1 < parent->childCount());
    cmdDelete->setEnabled(record);
    cmdEdit->setEnabled(record);
    cmdSave->setEnabled(Modified);
}

void DataListPage::Add()
{
    // The record has to exist before the editor opens, because the editor is given a slot, here
    // the last one. If no editor opens, the list is compacted at once.
    AppendEmptyRecord();
    if (KitForm* editor = HandOver(EditorClass()))
        GiveToEditor(editor, Count() - 1);
    else
        Compact();
}

void DataListPage::Edit()
{
    const int slot = SlotOf(tree->currentItem());
    if (slot < 0)
        return;
    if (KitForm* editor = HandOver(EditorClass()))
        GiveToEditor(editor, slot);
}

void DataListPage::Delete()
{
    QTreeWidgetItem* node = tree->currentItem();
    const int slot = SlotOf(node);
    if (slot < 0)
        return;
    KitTrace("MSG 34");
    if (plat::MessageBox(plat::FromQ(node->text(0)) + "\r\n" + Text(34), Text(1), MB_YESNO | MB_ICONQUESTION, this) !=
        IDYES)
        return;
    // The record is first emptied and then compacted away. Slots behind it may change, so the tree
    // must be refilled before any key is read again.
    SetEmptyRecord(slot);
    Compact();
    FillTree();
    Modified = true;
    RefreshButtons();
}

void DataListPage::MoveNode(bool up)
{
    QTreeWidgetItem* node = tree->currentItem();
    const int slot = SlotOf(node);
    if (slot < 0 || !node->parent())
        return;
    QTreeWidgetItem* parent = node->parent();
    // The neighbour is taken from the tree, not from the list, as records of other groups may lie
    // between the two.
    const int index = parent->indexOfChild(node) + (up ? -1 : 1);
    if (index < 0 || index >= parent->childCount())
        return;
    const int other = SlotOf(parent->child(index));
    if (other < 0)
        return;
    // The list itself changes order, so the move outlives a refill.
    SwapRecords(slot, other);
    FillTree();
    // After the swap the moved record sits in the neighbour's slot, so that node is selected and a
    // further click moves the same record on.
    tree->setCurrentItem(NodeOfSlot(other));
    Modified = true;
    RefreshButtons();
}

// Called when the editor has stored a record. The refill is needed because its text or its group
// may have changed.
void DataListPage::UpdateData(int slot)
{
    FillTree();
    if (QTreeWidgetItem* node = NodeOfSlot(slot))
        tree->setCurrentItem(node);
    Modified = true;
    RefreshButtons();
}

// Used when the editor ends without a code. It does not set Modified, so an added record that was
// given up does not count as a change.
void DataListPage::CompactRecords()
{
    Compact();
    FillTree();
    RefreshButtons();
}

// Builds the callback for the editor of one record. It keeps the page's pointer and the slot, so
// the page must outlive the editor and the slots must not shift while it is open. Any other ending
// changes nothing.
RecordEditorClosed DataListPage::ClosedHandler(int slot)
{
    return [this, slot](RecordEditorEnd end) {
        if (end == RecordEditorEnd::NoCode)
            CompactRecords();
        else if (end == RecordEditorEnd::Stored)
            UpdateData(slot);
    };
}

// Gives the slots in the order of the file: group by group as in the tree, then the records not
// shown. With group A above B and slots 0 in B, 1 in A, 2 in B and 3 in an unknown group, the
// order is 1, 0, 2, 3.
std::vector<int> DataListPage::WriteOrder() const
{
    std::vector<int> order;
    std::vector<bool> placed(size_t(Count()), false);
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c) {
            const int slot = SlotOf(group->child(c));
            if (slot >= 0 && !placed[size_t(slot)]) {
                order.push_back(slot);
                placed[size_t(slot)] = true;
            }
        }
    }
    // Records of a group without a node are kept, after the others.
    for (int r = 0; r < Count(); ++r)
        if (!placed[size_t(r)] && !IsEmptyRecord(r))
            order.push_back(r);
    return order;
}

bool DataListPage::SaveFile()
{
    const std::string path = File();
    // The folder keeps its slash. For a path without one, rfind gives npos and adding 1 wraps to
    // 0, so the folder is empty and the name is the whole path.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string backup;
    // A failed backup does not forbid saving, but the operator must agree to go on without one.
    if (!BackupFile(folder, name, &backup) && KitMessage(30, MB_YESNO | MB_ICONQUESTION, {}, this) != IDYES) {
        RefreshButtons();
        return false;
    }
    std::vector<std::string> lines;
    for (int slot : WriteOrder())
        lines.push_back(Line(slot));
    if (!kitdata::WriteDataFile(path, Header(), lines)) {
        // The file is as it was: the backup just made is the same file.
        if (!backup.empty()) {
            std::error_code ec;
            std::filesystem::remove(backup, ec);
        }
        KitMessage(601, MB_OK | MB_ICONEXCLAMATION, "\r\n" + path, this);
        RefreshButtons();
        return false;
    }
    // Cleared only after the file is written; the failing exits above leave it set, so the changes
    // can be saved again.
    Modified = false;
    RefreshButtons();
    return true;
}

// Handles both ways out: closing the window asks and ends the program, while the go-back button
// returns to the calling form. Unsaved changes are offered for saving either way, and answering no
// lets them go.
void DataListPage::closeEvent(QCloseEvent* e)
{
    if (bAskExit && KitMessage(16, MB_YESNO | MB_ICONQUESTION, {}, this) != IDYES) {
        e->ignore();
        return;
    }
    if (Modified && KitMessage(42, MB_YESNO | MB_ICONQUESTION, {}, this) == IDYES && !SaveFile()) {
        // Nothing is lost: the page stays with its changes.
        bAskExit = true;
        e->ignore();
        return;
    }
    e->accept();
    if (bAskExit) {
        EndProgram();
        return;
    }
    // Reached only through the go-back button, which cleared bAskExit.
    ShowAtMyPlace(m_pCaller);
}

// ---- frmProd ---------------------------------------------------------------

frmProd::frmProd() : RecordListPage("frmProd", "treProd", kitdata::Products) {}
std::string frmProd::Group(int slot) const
{
    return kitdata::Products[size_t(slot)].Group20;
}
QString frmProd::NodeText(int slot) const
{
    return plat::ToQ(kitdata::Products[size_t(slot)].Name3);
}
int frmProd::Reload()
{
    // Reads the file into the shared list again, which discards changes that were not saved.
    return kitdata::LoadProducts();
}
const std::string& frmProd::Header() const
{
    return kitdata::ProdHeader;
}
std::string frmProd::File() const
{
    return kitdata::ProdFile();
}
void frmProd::GiveToEditor(KitForm* editor, int slot)
{
    // A form of another class gives null here and is left alone. The handler is set before the
    // slot is handed over, so the editor has it from the start.
    if (auto* e = dynamic_cast<frmProdProp*>(editor)) {
        e->onClosed = ClosedHandler(slot);
        e->SetProd(slot);
    }
}

// ---- frmColbase ------------------------------------------------------------

frmColbase::frmColbase() : RecordListPage("frmColbase", "treColbase", kitdata::Colorants) {}
std::string frmColbase::Group(int slot) const
{
    return kitdata::Colorants[size_t(slot)].Group8;
}
QString frmColbase::NodeText(int slot) const
{
    const TessoraColbase& c = kitdata::Colorants[size_t(slot)];
    // Shows the code before the name, for example "12 - Red".
    return plat::ToQ(c.Cod1 + " - " + c.Name2);
}
int frmColbase::Reload()
{
    return kitdata::LoadColorants();
}
const std::string& frmColbase::Header() const
{
    return kitdata::ColbaseHeader;
}
std::string frmColbase::File() const
{
    return kitdata::ColbaseFile();
}
void frmColbase::GiveToEditor(KitForm* editor, int slot)
{
    if (auto* e = dynamic_cast<frmColbaseProp*>(editor)) {
        e->onClosed = ClosedHandler(slot);
        e->SetColbase(slot);
    }
}
