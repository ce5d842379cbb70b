/*
 * Lets the technician rearrange, add, edit and delete the machines of the shared Machines table
 * through a tree of groups. The table holds the data and the tree is a view of it: a change goes
 * into Machines first, then FillTree rebuilds the nodes and UpdateButtons sets the buttons.
 * Machine nodes carry their table slot in their key, so nodes and keys are good only until the
 * next FillTree. SaveMachines writes in tree order and loads the table again. closeEvent offers
 * the save and reads the file back if the offer is refused.
 */
#include "tessadmin/frmDispenser.h"

#include "tessadmin/Installation.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/Wizard.h"
#include "tessadmin/frmWizConfigDisp.h"
#include "tessadmin/frmWizDisp.h"
#include "tessadmin/frmWizGroup.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

KIT_REGISTER_FORM(frmDispenser);

using namespace modMain;

namespace {
// Identity of a node: "G" plus a group number, "G-1", "G?" plus the id of an unknown group, or "M"
// plus the machine's slot counted from 1.
constexpr int kKeyRole = Qt::UserRole;
// Picks the icon: the group number or "?" for a group, the dispenser index for a machine.
constexpr int kTagRole = Qt::UserRole + 1;

// Callers mask first and scale afterwards, so the exact colour test sees the picture's own pixels.
// The test leaves out the alpha byte, and a match becomes 0, which has alpha 0.
QImage Masked(const QImage& picture)
{
    // The pictures' teal background is transparent.
    if (picture.isNull())
        return picture;
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb teal = qRgb(0x00, 0x80, 0x80);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (teal & 0xFFFFFF))
                line[x] = 0;
    }
    return out;
}

bool IsMachine(const QTreeWidgetItem* node)
{
    return node && frmDispenser::Key(node).startsWith('M');
}

// Key "M3" gives slot 2. Ask IsMachine first, because a group key such as "G3" would give 2 as
// well.
int SlotOf(const QTreeWidgetItem* node)
{
    return frmDispenser::Key(node).mid(1).toInt() - 1;
}
} // namespace

frmDispenser::frmDispenser() : KitForm("frmDispenser")
{
    auto* grid = new QGridLayout(this);
    treDispenser = new QTreeWidget(this);
    treDispenser->setObjectName("treDispenser");
    treDispenser->setHeaderHidden(true);
    treDispenser->setIconSize(QSize(32, 32));
    treDispenser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Nine rows high: the eight buttons fill rows 0 to 7 beside it and the empty row 8 takes the
    // spare height.
    grid->addWidget(treDispenser, 0, 0, 9, 1);
    int row = 0;
    for (auto [button, name] :
         {std::pair{&cmdAdd, "cmdAdd"}, std::pair{&cmdEdit, "cmdEdit"}, std::pair{&cmdDelete, "cmdDelete"},
          std::pair{&cmdUp, "cmdUp"}, std::pair{&cmdDown, "cmdDown"}, std::pair{&cmdSetDefault, "cmdSetDefault"},
          std::pair{&cmdSave, "cmdSave"}, std::pair{&cmdGoBack, "cmdGoBack"}}) {
        *button = new QPushButton(this);
        (*button)->setObjectName(name);
        (*button)->setMinimumHeight(30);
        grid->addWidget(*button, row++, 1);
    }
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(0, 1);
    connect(cmdAdd, &QPushButton::clicked, this, [this] {
        if (RunWizard(false)) {
            Modified = true;
            UpdateButtons();
        }
    });
    connect(cmdEdit, &QPushButton::clicked, this, [this] {
        if (RunWizard(true)) {
            Modified = true;
            UpdateButtons();
        }
    });
    connect(treDispenser, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (RunWizard(true)) {
            Modified = true;
            UpdateButtons();
        }
    });
    connect(cmdDelete, &QPushButton::clicked, this, &frmDispenser::Delete);
    connect(cmdUp, &QPushButton::clicked, this, [this] { MoveMachine(Move::Up); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { MoveMachine(Move::Down); });
    connect(cmdSetDefault, &QPushButton::clicked, this, [this] { MoveMachine(Move::Default); });
    connect(cmdSave, &QPushButton::clicked, this, &frmDispenser::SaveMachines);
    // A cleared AskOnClose marks this close as a return to the caller, not the end of the program.
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        AskOnClose = false;
        close();
    });
    connect(treDispenser, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
}

QString frmDispenser::Key(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kKeyRole).toString() : QString();
}

QString frmDispenser::Tag(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kTagRole).toString() : QString();
}

void frmDispenser::AddImage(const QString& key, const QImage& picture)
{
    if (!picture.isNull())
        ilsImages[key] = QIcon(QPixmap::fromImage(Masked(picture).scaled(32, 32)));
}

void frmDispenser::FormLoad()
{
    AskOnClose = true;
    setWindowTitle("TESSADMIN - " + QText(3) + " - " + QText(21));
    cmdAdd->setText(QText(35));
    cmdDelete->setText(QText(36));
    cmdEdit->setText(QText(37));
    cmdGoBack->setText(QText(14));
    cmdSave->setText(QText(38));
    cmdUp->setText(QText(39));
    cmdDown->setText(QText(40));
    cmdSetDefault->setText(QText(41));

    // The keys must match what SetNodeImages builds from the tags, "G" or "Disp" plus the tag, so
    // the picture of Dispensers[0] is stored under "Disp1".
    std::vector<std::pair<QString, QImage>> pictures;
    if (EditionFlags & EF_PELVORA)
        pictures.emplace_back("G-1", KitImage("GR_32.BMP"));
    for (int i = 0; i < kMaxGroups; ++i)
        if (!Groups[i].Id.empty())
            pictures.emplace_back("G" + QString::number(i + 1), Groups[i].Picture32);
    pictures.emplace_back("G?", KitImage("GR_32.BMP"));
    for (size_t t = 0; t < Dispensers.size(); ++t)
        pictures.emplace_back("Disp" + QString::number(t + 1), Dispensers[t].TreeImage);
    const QImage mark = Masked(KitImage("DISP/DEFAULT.BMP"));
    for (const auto& [key, picture] : pictures) {
        AddImage(key, picture);
        if (picture.isNull())
            continue;
        // The default machine's picture: its own with the mark over it.
        QImage both = Masked(picture).scaled(32, 32);
        // Without the mark the "D" picture is still stored, equal to the plain one, so a default
        // machine keeps an icon.
        if (!mark.isNull()) {
            QPainter p(&both);
            p.drawImage(both.rect(), mark.scaled(32, 32));
        }
        ilsImages[key + "D"] = QIcon(QPixmap::fromImage(both));
    }
    Modified = false;
    FillTree();
    UpdateButtons();
    resize(640, 480);
}

// Deletes the nodes and builds them again, so node pointers held by a caller are dead afterwards.
// The selection is lost too; callers find their node through NodeOfKey or let UpdateButtons pick
// one. Slots are read in rising order, so machines of a group stand in table order.
void frmDispenser::FillTree()
{
    treDispenser->clear();
    const auto addGroup = [this](const QString& key, const QString& text, const QString& tag) {
        auto* node = new QTreeWidgetItem(treDispenser);
        node->setText(0, text);
        node->setData(0, kKeyRole, key);
        node->setData(0, kTagRole, tag);
        QFont bold = node->font(0);
        bold.setBold(true);
        node->setFont(0, bold);
        node->setExpanded(true);
        return node;
    };
    // Group nodes come before the machines, since the machine loop looks up its parent by key.
    if (EditionFlags & EF_PELVORA)
        addGroup("G-1", QText(194), "-1");
    for (int i = 0; i < kMaxGroups; ++i)
        if (!Groups[i].Id.empty())
            addGroup("G" + QString::number(i + 1), plat::ToQ(Groups[i].Name), QString::number(i + 1));
    for (int j = 0; j < kMaxMachines; ++j) {
        const TessoraMachine& m = Machines[j];
        if (m.IsEmpty())
            continue;
        // Group "-1" has its own node only in this edition. Elsewhere such a machine falls through
        // to the search and, without a match, to a "G?-1" node.
        QTreeWidgetItem* parent = nullptr;
        if ((EditionFlags & EF_PELVORA) && m.ColGroup == "-1")
            parent = NodeOfKey("G-1");
        for (int i = 0; !parent && i < kMaxGroups; ++i)
            if (!Groups[i].Id.empty() && Groups[i].Id == m.ColGroup)
                parent = NodeOfKey("G" + QString::number(i + 1));
        if (!parent) {
            // A group not loaded here keeps its machines: shown under a
            // node of its own and written back at the next save.
            const QString key = "G?" + plat::ToQ(m.ColGroup);
            parent = NodeOfKey(key);
            if (!parent)
                parent = addGroup(key, "? " + plat::ToQ(m.ColGroup), "?");
        }
        auto* node = new QTreeWidgetItem(parent);
        node->setText(0, plat::ToQ(m.Descr));
        node->setData(0, kKeyRole, "M" + QString::number(j + 1));
        node->setData(0, kTagRole, QString::number(m.GetDespenserIndex()));
    }
    treDispenser->expandAll();
    SetNodeImages();
}

// Needs the finished tree, because the first child of a group gets the default picture: with tag 3
// it shows "Disp3D", a later one "Disp3".
void frmDispenser::SetNodeImages()
{
    const auto icon = [this](const QString& key) {
        auto it = ilsImages.find(key);
        return it == ilsImages.end() ? QIcon() : it->second;
    };
    for (int g = 0; g < treDispenser->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = treDispenser->topLevelItem(g);
        const QString tag = Tag(group);
        group->setIcon(0, icon(tag == "?" ? "G?" : "G" + tag));
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem* node = group->child(c);
            node->setIcon(0, icon("Disp" + Tag(node) + (c == 0 ? "D" : "")));
        }
    }
}

QTreeWidgetItem* frmDispenser::NodeOfKey(const QString& key) const
{
    for (QTreeWidgetItemIterator it(treDispenser); *it; ++it)
        if (Key(*it) == key)
            return *it;
    return nullptr;
}

void frmDispenser::UpdateButtons()
{
    bool anyFree = false;
    for (const auto& m : Machines)
        anyFree = anyFree || m.IsEmpty();
    cmdAdd->setEnabled(anyFree);
    QTreeWidgetItem* node = treDispenser->currentItem();
    if (!node && treDispenser->topLevelItemCount() > 0) {
        // Selecting a node emits currentItemChanged, which would call this method again from
        // inside itself.
        QSignalBlocker block(treDispenser);
        treDispenser->setCurrentItem(treDispenser->topLevelItem(0));
        node = treDispenser->currentItem();
    }
    const bool machine = IsMachine(node);
    QTreeWidgetItem* parent = machine ? node->parent() : nullptr;
    // Index 0 is the group's default machine, so it can go neither up nor to the default place.
    const int index = parent ? parent->indexOfChild(node) : -1;
    cmdUp->setEnabled(machine && index > 0);
    cmdSetDefault->setEnabled(machine && index > 0);
    cmdDown->setEnabled(machine && index + 1 < parent->childCount());
    cmdDelete->setEnabled(machine);
    cmdEdit->setEnabled(machine);
    cmdSave->setEnabled(Modified);
}

// With slots 0 and 2 under the first group and slot 1 under the second, the result is 0, 2, 1.
std::vector<int> frmDispenser::TreeOrder() const
{
    std::vector<int> order;
    for (int g = 0; g < treDispenser->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = treDispenser->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c)
            order.push_back(SlotOf(group->child(c)));
    }
    return order;
}

void frmDispenser::MoveMachine(Move how)
{
    QTreeWidgetItem* node = treDispenser->currentItem();
    if (!IsMachine(node))
        return;
    QTreeWidgetItem* parent = node->parent();
    const int index = parent->indexOfChild(node);
    std::vector<int> order; // the group's order in tree order
    for (int c = 0; c < parent->childCount(); ++c)
        order.push_back(SlotOf(parent->child(c)));
    const int moved = order[size_t(index)];
    // Up from index 0 gives -1 and Down from the last machine gives the size. Both are refused
    // below, as is Default on the first machine.
    int to = how == Move::Up ? index - 1 : how == Move::Down ? index + 1 : 0;
    if (to < 0 || to >= int(order.size()) || to == index)
        return;
    // Example: the group holds slots 0, 2 and 5, and its last machine moves up. Then to is 1 and
    // reordered is 0, 5, 2.
    std::vector<int> reordered = order;
    reordered.erase(reordered.begin() + index);
    reordered.insert(reordered.begin() + to, moved);
    // The table itself takes the new order at once, in the places the
    // group's machines hold, so a later add, edit or delete keeps it.
    std::vector<int> places = order;
    std::sort(places.begin(), places.end());
    // The copies are taken before the first write, since the loop below overwrites slots whose old
    // contents are still needed.
    std::vector<TessoraMachine> copies;
    for (int slot : reordered)
        copies.push_back(Machines[slot]);
    // Follows the moved machine so that it can be selected again. In the example slot 2 takes the
    // machine from slot 5, so newSlot is 2 and the key "M3".
    int newSlot = moved;
    for (size_t i = 0; i < places.size(); ++i) {
        Machines[places[i]] = copies[i];
        if (reordered[i] == moved)
            newSlot = places[i];
    }
    Modified = true;
    FillTree();
    treDispenser->setCurrentItem(NodeOfKey("M" + QString::number(newSlot + 1)));
    UpdateButtons();
}

void frmDispenser::Delete()
{
    QTreeWidgetItem* node = treDispenser->currentItem();
    if (!IsMachine(node))
        return;
    if (plat::MessageBox(plat::FromQ(node->text(0)) + "\r\n" + Text(34), Text(1), MB_YESNO | MB_ICONQUESTION, this) !=
        IDYES)
        return;
    KitTrace("MSG 34");
    const int slot = SlotOf(node);
    if (slot >= 0 && slot < kMaxMachines && !Machines[slot].IsEmpty())
        Machines[slot].SetEmpty();
    // The tree is filled after the compaction, so that its keys name the slots as they stand then.
    CompactMachineArray();
    FillTree();
    Modified = true;
    UpdateButtons();
}

// Returns true only when the file was written. A declined question leaves the table, the tree and
// Modified as they are, so closeEvent keeps the window open.
bool frmDispenser::SaveMachines()
{
    MachinesSave result =
        SaveMachinesFile(TreeOrder(), [this] { return KitMessage(30, MB_YESNO | MB_ICONQUESTION, {}, this) == IDYES; });
    if (result == MachinesSave::Declined)
        return false;
    if (result == MachinesSave::Failed) {
        // The file is as it was; the changes stay to be saved again.
        KitMessage(20, MB_OK | MB_ICONSTOP, {}, this);
        UpdateButtons();
        return false;
    }
    // The file now has tree order while the table still has the old one. Loading brings the slots
    // in line, and the tree must follow because its keys name slots.
    LoadMachines();
    FillTree();
    Modified = false;
    UpdateButtons();
    return true;
}

// Runs the pages over the shared wizard state and touches the table only on result 3. It returns
// false with the table unchanged if the run ends otherwise, if an edit has no machine selected, or
// if an add finds no empty slot.
bool frmDispenser::RunWizard(bool edit)
{
    using namespace wizard;
    QTreeWidgetItem* node = treDispenser->currentItem();
    if (edit && !IsMachine(node))
        return false;
    Reset();
    if (edit) {
        const QString parentKey = Key(node->parent());
        if (parentKey.startsWith("G?"))
            WizardGroup = kOwnGroup; // kept unless the technician picks another
        else if (parentKey.startsWith('G') && parentKey != "G-1")
            WizardGroup = Tag(node->parent()).toInt();
        WizardDispType = Tag(node).toInt();
        WizardMachine.Copy(Machines[SlotOf(node)]);
    }
    int page = 1;
    while (true) {
        // Set to 0 before each page, so a page that leaves it alone ends the loop. 1 goes back and
        // 2 goes on, held within 1 to 3: back on page 1 shows page 1 again.
        WizardResult = 0;
        if (page == 1) {
            frmWizGroup dlg(this);
            ShowPage(&dlg, "frmWizGroup");
        } else if (page == 2) {
            frmWizDisp dlg(this);
            ShowPage(&dlg, "frmWizDisp");
        } else {
            frmWizConfigDisp dlg(this);
            ShowPage(&dlg, "frmWizConfigDisp");
        }
        if (WizardResult == 1)
            page = std::max(1, page - 1);
        else if (WizardResult == 2)
            page = std::min(3, page + 1);
        else
            break;
    }
    if (WizardResult != 3)
        return false;
    int target = -1;
    // An edited machine keeps its slot even if its group changed; a new one takes the first empty
    // slot.
    if (edit) {
        target = SlotOf(node);
    } else {
        for (int i = 0; i < kMaxMachines && target < 0; ++i)
            if (Machines[i].IsEmpty())
                target = i;
    }
    if (target < 0)
        return false;
    Machines[target].Copy(WizardMachine);
    Modified = true;
    FillTree();
    treDispenser->setCurrentItem(NodeOfKey("M" + QString::number(target + 1)));
    UpdateButtons();
    return true;
}

// With AskOnClose set, closing asks first and then ends the program; with it clear, the window
// returns to m_pCaller. Either way unsaved changes are offered for saving before the window goes.
void frmDispenser::closeEvent(QCloseEvent* e)
{
    if (AskOnClose && KitMessage(16, MB_YESNO | MB_ICONQUESTION, {}, this) != IDYES) {
        e->ignore();
        return;
    }
    if (Modified) {
        if (KitMessage(42, MB_YESNO | MB_ICONQUESTION, {}, this) == IDYES) {
            if (!SaveMachines()) {
                // Nothing is lost: the window stays with its changes.
                AskOnClose = true;
                e->ignore();
                return;
            }
        } else {
            // The edits were made in the shared table itself, so dropping them means reading the
            // file again.
            LoadMachines();
        }
    }
    e->accept();
    if (AskOnClose) {
        ilsImages.clear();
        EndProgram();
        return;
    }
    ShowAtMyPlace(m_pCaller);
}
