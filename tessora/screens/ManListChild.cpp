/*
 * Shows the custom formulas of one group in a list with five filters, and opens, deletes, copies,
 * exports or picks from it according to the mode. Create builds the widgets; the first activation
 * opens the database, takes in waiting text files and then fills the filters and the list. Each
 * list item carries an index into m_Rows, and from there the formula's database id, so the
 * commands work on ids and read the full formula only when needed. Anything that changes the
 * database must refill the filters before the list, because the list query reads them.
 */
#include "tessora/screens/ManListChild.h"

#include "tessora/core/FormatText.h"

#include "tessora/core/CustomDbFormula.h"
#include "tessora/core/CustomDbRecordset.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DatabaseFiles.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/PriceEngine.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/screens/ColorWindowSeam.h"
#include "tessora/shell/FolderDialog.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellCommands.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/PicButton.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>
#include <optional>

TESSORA_IMPLEMENT_PAGE(CManListChild)

using dao::CDaoException;

namespace {

std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Takes edges where QRect takes a size: Rect(10, 10, 100, 30) is 90 wide and 20 high.
QRect Rect(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

void LogError(const char* place, const CDaoException& e)
{
    if (CTessoraApp* app = TheApp()) {
        DbErrorInfo info;
        info.message = e.what();
        app->LogDbError(place, &info);
    }
}

// What one mode needs: the text number of its title, the command and text number of its button (0
// for no button), and whether several rows can be selected.
struct ModeInfo {
    int mode, title, button, text;
    bool multiple;
};
const ModeInfo kModes[] = {
    {CManListChild::kModeEdit, 305, CManListChild::kCmdOpen, 146, false},
    {CManListChild::kModeDelete, 306, CManListChild::kCmdDelete, 144, true},
    {CManListChild::kModeCopy, 303, CManListChild::kCmdCopy, 145, false},
    {CManListChild::kModeExport, 308, CManListChild::kCmdExport, 168, true},
    // The view button reads "View" (text 506): text 36 is the dispense
    // dialogs' "go on" caption.
    {CManListChild::kModeView, 307, CManListChild::kCmdView, 506, false},
    {CManListChild::kModePick, 317, 0, 0, false},
};

// Null for a mode not in the table; such a page gets no title and no action button, and selects
// single rows.
const ModeInfo* FindMode(int mode)
{
    for (const ModeInfo& m : kModes)
        if (m.mode == mode)
            return &m;
    return nullptr;
}

} // namespace

CManListChild::CManListChild() = default;

CManListChild::~CManListChild()
{
    if (m_pDb)
        m_pDb->Close();
}

// Builds the widgets only. The list and the filters stay empty until the first activation opens
// the database.
BOOL CManListChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    m_nMode = Args().GetInt("mode", -1);
    m_nGroup = Args().GetInt("group", -1);
    CTessoraApp* app = TheApp();
    // The menu passes -1 when it has no group, and the profile's default group then applies.
    if (m_nGroup == -1 && app)
        m_nGroup = int(GetPrivateProfileInt("Options", "DefGroup", 0, app->m_strProfile.c_str()));
    SetBackBitmap(background);
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    CTessoraShell* shell = TheShell();
    const QFont* bold = shell && shell->m_pFontBold ? shell->m_pFontBold.get() : nullptr;
    const QFont* normal = shell && shell->m_pFontNormal ? shell->m_pFontNormal.get() : nullptr;

    struct Filter {
        int text;
        QRect label, combo;
    };
    // The order is shared: filter i belongs to list column i, to index i of the distinct values
    // query and to entry i of the filters passed to ListFormulas. Changing one means changing them
    // all.
    const Filter filters[5] = {
        {147, Rect(10, 10, 100, 30), Rect(105, 10, 315, 34)},  {526, Rect(10, 40, 100, 60), Rect(105, 40, 210, 64)},
        {159, Rect(220, 40, 310, 60), Rect(315, 40, 420, 64)}, {468, Rect(325, 10, 415, 30), Rect(420, 10, 630, 34)},
        {63, Rect(430, 40, 520, 60), Rect(525, 40, 630, 64)},
    };
    for (int i = 0; i < 5; ++i) {
        auto* label = new CPicButton(this);
        label->setObjectName(QString::number(2710 + i));
        label->setGeometry(filters[i].label);
        label->SetButtonMode(CPicButton::ModePlain);
        label->SetFrameWidth(0);
        label->SetWindowText(Text(filters[i].text));
        if (normal)
            label->SetFont(normal);
        label->show();
        m_pLabel[i] = label;
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::number(2720 + i));
        combo->setGeometry(filters[i].combo);
        if (bold)
            combo->setFont(*bold);
        // The activated signal comes only from the user's choice, not from changes made in code,
        // so refilling the combos does not query the list again for each one.
        connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this] { UpdateList(false); });
        combo->show();
        m_pCombo[i] = combo;
    }

    m_pList = new CColorListCtrl(this);
    m_pList->setObjectName("2705");
    m_pList->setGeometry(Rect(10, 70, 630, 430));
    m_pList->setRootIsDecorated(false);
    const ModeInfo* mode = FindMode(m_nMode);
    m_pList->setSelectionMode(mode && mode->multiple ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Selected rows look the same when the window is inactive, so the selection stays readable.
    m_pList->setStyleSheet("QTreeView::item { border-right: 1px solid #c0c0c0; border-bottom: 1px solid #c0c0c0; }"
                           "QTreeView::item:selected { background: #1971c2; color: white; }"
                           "QTreeView::item:selected:!active { background: #1971c2; color: white; }");
    {
        // The main window's palette has a white selection; the list keeps its own.
        QPalette pal = m_pList->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(group, QPalette::Highlight, QColor(0x19, 0x71, 0xc2));
            pal.setColor(group, QPalette::HighlightedText, Qt::white);
        }
        m_pList->setPalette(pal);
    }
    // The list is 620 wide; space for the scroll bar is set aside at once, so the columns still
    // fit when it appears.
    int width = 620 - 2 - m_pList->verticalScrollBar()->sizeHint().width();
    const int texts[5] = {147, 526, 159, 468, 63};
    // Percentages that add up to 100. With 600 pixels left the columns get 192, 96, 72, 144 and
    // 96.
    const int shares[5] = {32, 16, 12, 24, 16};
    for (int i = 0; i < 5; ++i)
        m_pList->InsertColumn(i, Text(texts[i]), (i == 2 || i == 4) ? LVCFMT_RIGHT : LVCFMT_LEFT,
                              width * shares[i] / 100);
    m_pList->header()->setSectionsClickable(true);
    connect(m_pList->header(), &QHeaderView::sectionClicked, this, [this](int col) { SortBy(col, true); });
    // A double click acts only in the modes that take one formula; deleting, copying and exporting
    // need their button.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_nMode == kModeEdit)
            OnCommand(kCmdOpen);
        else if (m_nMode == kModeView)
            OnCommand(kCmdView);
        else if (m_nMode == kModePick)
            OnCommand(kCmdChoose);
    });
    m_pList->show();

    // Button i stands for command kCmdOpen + i, and only the one matching the mode is made. A new
    // mode button must have its command within these five consecutive numbers; the picking mode's
    // 0 matches none.
    for (int i = 0; i < 5; ++i) {
        if (!mode || mode->button != int(kCmdOpen) + i)
            continue;
        auto* b = new CPicButton(this);
        b->setObjectName(QString::number(kCmdOpen + i));
        b->setGeometry(Rect(480, 440, 630, 470));
        b->SetFrameWidth(2);
        b->SetWindowText(Text(mode->text));
        if (bold)
            b->SetFont(bold);
        int id = int(kCmdOpen) + i;
        connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(UINT(id)); });
        b->show();
        m_pButton[i] = b;
    }
    if (mode && mode->multiple) {
        for (auto [ptr, id, text, left] : {std::tuple{&m_pSelectAll, int(kCmdSelectAll), 491, 10},
                                           std::tuple{&m_pSelectNone, int(kCmdSelectNone), 492, 170}}) {
            auto* b = new CPicButton(this);
            b->setObjectName(QString::number(id));
            b->setGeometry(Rect(left, 440, left + 150, 470));
            b->SetFrameWidth(2);
            b->SetWindowText(Text(text));
            if (bold)
                b->SetFont(bold);
            // The id is copied into a capture of its own because C++17 does not let a lambda
            // capture a structured binding by name.
            connect(b, &QAbstractButton::clicked, this, [this, id = id] { OnCommand(UINT(id)); });
            b->show();
            *ptr = b;
        }
    }
    return TRUE;
}

namespace {
// Lists longer than this show a progress dialog while they fill.
constexpr long kProgressAbove = 1000;
} // namespace

// The first activation opens and fills; later ones, such as returning from the colour window,
// refresh only where needed.
void CManListChild::OnActivate(BOOL)
{
    Activate(!m_bActivated);
    m_bActivated = true;
}

void CManListChild::Activate(bool first)
{
    const ModeInfo* mode = FindMode(m_nMode);
    if (m_pHost) {
        m_pHost->SetMenuState(FALSE, FALSE);
        if (mode)
            m_pHost->SetTitle(Text(mode->title).c_str());
        // Picking offers the pane's choose button.
        if (m_nMode == kModePick)
            m_pHost->SetCommandState(kCmdChoose, TRUE);
    }
    CTessoraApp* app = TheApp();
    // Tried on the first activation only. If opening fails, m_pDb stays null, the list stays empty
    // and the commands that need the database return without doing anything.
    if (first && !m_pDb && app) {
        std::string folder = app->GetCustomDir(m_nGroup);
        std::string path = plat::FindPath(folder + "Custom.mdb");
        // A new installation has none yet: the first list makes it. An empty
        // or foreign file is kept aside and made anew; the old program's Jet
        // file is brought in.
        std::error_code ec;
        // An error here is not reported by itself.
        std::filesystem::create_directories(plat::FindPath(folder), ec);
        EnsureCustomDatabase(*app, path);
        auto db = std::make_unique<CDaoDatabaseEx>();
        db->m_strPath = path;
        db->m_strErrorLog = plat::WithTrailingSlash(app->m_strWorkDir) + "dbExErrors.log";
        // Not exclusive: the colour window over the list writes to it too.
        if (db->Open()) {
            m_pDb = std::move(db);
            // Must come before the filters and the list are filled, so that the formulas just
            // taken in appear in them.
            ImportTextFiles();
        } else {
            plat::MessageBox(FormatText(Text(420), {path}), {}, MB_OK | MB_ICONSTOP);
            DbErrorInfo info;
            info.message = path;
            app->LogDbError("CManListChild::Activate - OpenDatabase", &info);
        }
    }
    // In edit mode a formula may have changed in the colour window, so each return refills
    // everything, keeping the filters and the selected formula. The other modes keep the list they
    // have.
    if (first || m_nMode == kModeEdit) {
        UpdateCombo(!first);
        // Comes after UpdateCombo because it reads its filters from the combos.
        UpdateList(!first);
        m_pList->SetSortAscending(FALSE);
        SortBy(0, false);
    }
}

void CManListChild::ImportTextFiles()
{
    CTessoraApp* app = TheApp();
    if (!app || !m_pDb)
        return;
    // Draws the page at once, since the import holds up the event loop.
    repaint();
    CTessoraApp::PlainWait wait(*app);
    auto r = custom::ImportTextFiles(*app, *m_pDb, m_nGroup, app->GetCustomDir(m_nGroup));
    ShellTrace("CUSTOM import " + std::to_string(r.stored) + "/" + std::to_string(r.files));
    if (!r.versionOk)
        plat::MessageBox(Text(421), {}, MB_OK | MB_ICONSTOP);
    else if (r.writeFailed)
        TellOperator(*app, 3773,
                     "The custom formula files could not be taken in: the database %s cannot be written now (in use by "
                     "another program, or damaged). %s of %s files were taken in; the others were kept in %s and will "
                     "be taken in the next time this list is opened.",
                     {m_pDb->m_strPath, std::to_string(r.stored), std::to_string(r.files),
                      plat::FindPath(app->GetCustomDir(m_nGroup))});
}

// Refills the five filters with the values now in the database. With keep set, each filter returns
// to its former text if that value still exists. A failed query is logged and leaves that combo
// short, without stopping the others.
void CManListChild::UpdateCombo(bool keep)
{
    // A large database takes a while: five distinct queries over it.
    long count = 0;
    if (m_pDb) {
        try {
            count = m_pDb->QueryValue("SELECT count(*) FROM Formula").m_l;
        } catch (const CDaoException& e) {
            LogError("CManListChild::UpdateCombo - GetRecordCount", e);
        }
    }
    std::optional<CTessoraApp::ProgressWait> progress;
    // The total counts every record once per query: 2000 formulas make 10000, and each combo
    // advances it by 2000.
    if (count > kProgressAbove && TheApp())
        progress.emplace(*TheApp(), int(5 * count));
    for (int i = 0; i < 5; ++i) {
        if (progress)
            progress->Step(int(i * count));
        // Has to be read before the combo is cleared.
        std::string was = keep ? plat::FromQ(m_pCombo[i]->currentText()) : std::string();
        m_pCombo[i]->clear();
        m_pCombo[i]->addItem(" ");
        if (m_pDb) {
            try {
                for (const std::string& v : custom::DistinctValues(*m_pDb, i))
                    m_pCombo[i]->addItem(plat::ToQ(v));
            } catch (const CDaoException& e) {
                LogError("CManListChild::UpdateCombo - Fill", e);
            }
        }
        // An exact match is needed, or a value could settle on a similar one. When the value is
        // gone, findText gives -1 and the blank first entry is chosen.
        int at = keep ? m_pCombo[i]->findText(plat::ToQ(was), Qt::MatchExactly) : -1;
        m_pCombo[i]->setCurrentIndex(at < 0 ? 0 : at);
    }
}

// Goes through the item data because sorting moves the items but leaves m_Rows in its order. The
// pointer holds only until UpdateList refills m_Rows. Null when nothing is selected.
const CManListRow* CManListChild::Row(int item) const
{
    if (item < 0 || item >= m_pList->GetItemCount())
        return nullptr;
    auto i = size_t(m_pList->GetItemData(item));
    return i < m_Rows.size() ? &m_Rows[i] : nullptr;
}

std::vector<int> CManListChild::SelectedItems() const
{
    std::vector<int> items;
    for (int i = 0; i < m_pList->GetItemCount(); ++i)
        if (m_pList->topLevelItem(i)->isSelected())
            items.push_back(i);
    return items;
}

// Runs the query with the current filters and rebuilds the items. With keep set, the formula
// selected before is found again by its id, since its position may have changed. The rows come in
// the query's order; sorting is left to the caller.
void CManListChild::UpdateList(bool keep)
{
    long selected = 0;
    if (keep)
        if (const CManListRow* r = Row(m_pList->GetSelectedItem()))
            selected = r->id;
    // The selected id was read above because this drops the selection, and clearing the rows would
    // leave the row pointer dangling.
    m_pList->DeleteAllItems();
    m_Rows.clear();
    if (!m_pDb)
        return;
    std::array<std::string, 5> filters;
    for (int i = 0; i < 5; ++i)
        filters[size_t(i)] = plat::FromQ(m_pCombo[i]->currentText());
    try {
        // If the query throws, the assignment does not happen and the list stays empty.
        m_Rows = custom::ListFormulas(*m_pDb, filters);
    } catch (const CDaoException& e) {
        LogError("CManListChild::UpdateList - Fill", e);
    }
    std::optional<CTessoraApp::ProgressWait> progress;
    if (m_Rows.size() > size_t(kProgressAbove) && TheApp())
        progress.emplace(*TheApp(), int(m_Rows.size()));
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        // Advancing the dialog for each row would slow the filling, so it moves once per hundred.
        if (progress && i % 100 == 0)
            progress->Step(int(i));
        const CManListRow& r = m_Rows[i];
        int item = m_pList->InsertItem(int(i), r.product);
        m_pList->SetItemText(item, 1, r.code);
        m_pList->SetItemText(item, 2, r.tin);
        m_pList->SetItemText(item, 3, r.customer);
        m_pList->SetItemText(item, 4, r.date);
        // The link that Row and the sort comparison follow back to m_Rows.
        m_pList->SetItemData(item, LPARAM(i));
        if (keep && r.id == selected) {
            m_pList->SelectItem(item);
            m_pList->scrollToItem(m_pList->topLevelItem(item));
        }
    }
}

// With toggle, a click on the header turns the direction as the list control does by itself.
// Without it the column must end up ascending, whatever it was sorted by before.
void CManListChild::SortBy(int column, bool toggle)
{
    if (!toggle)
        m_pList->SetSortAscending(FALSE); // SortByColumn turns it for a new column
    // Receives item data, not item positions, so both values index m_Rows. Negating the result
    // gives the descending order.
    auto cmp = [this](LPARAM a, LPARAM b, CColorListCtrl* list) {
        if (size_t(a) >= m_Rows.size() || size_t(b) >= m_Rows.size())
            return 0;
        int c = m_Rows[size_t(a)].Compare(m_Rows[size_t(b)], list->GetSortColumn());
        return list->IsSortAscending() ? c : -c;
    };
    if (!toggle && m_pList->GetSortColumn() == column) {
        // Sorting the same column again would turn the direction.
        m_pList->SetSortAscending(FALSE);
    }
    m_pList->SortByColumn(column, cmp);
    // If the first pass came out descending, sorting the same column again turns it to ascending.
    if (!toggle && !m_pList->IsSortAscending())
        m_pList->SortByColumn(column, cmp);
}

LRESULT CManListChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        OnCommand(UINT(wParam & 0xFFFF));
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

void CManListChild::OnCommand(UINT id)
{
    ShellTrace("MANLIST " + std::to_string(id));
    switch (id) {
    case kCmdOpen:
        OpenFormula(true);
        break;
    case kCmdView:
        OpenFormula(false);
        break;
    case kCmdDelete:
        OnDel();
        break;
    case kCmdCopy:
        OnCopy();
        break;
    case kCmdExport:
        OnExport();
        break;
    case kCmdSelectAll:
        m_pList->selectAll();
        break;
    case kCmdSelectNone:
        m_pList->clearSelection();
        break;
    // Picking has no button on this page; the command comes from the host's choose button or a
    // double click, and is ignored in the other modes.
    case kCmdChoose:
        if (m_nMode == kModePick)
            OnPick();
        break;
    default:
        break;
    }
}

void CManListChild::OpenFormula(bool editable)
{
    const CManListRow* r = Row(m_pList->GetSelectedItem());
    if (!r || !m_pDb)
        return;
    ColorWindowRequest req;
    // The rows hold only what the list shows, so the whole formula is read by its id. When that
    // fails no window opens.
    if (!req.formula.ReadFromDb(m_pDb.get(), m_nGroup, r->id))
        return;
    // The id tells the colour window which stored formula this is; the menu's new formulas set
    // none.
    req.id = r->id;
    req.group = m_nGroup;
    req.editable = editable;
    OpenColorWindow(m_pHost, req);
}

// Deletes the selected formulas one by one after a single question. The item numbers stay valid
// throughout because the list is rebuilt only after the loop.
void CManListChild::OnDel()
{
    std::vector<int> items = SelectedItems();
    if (items.empty() || !m_pDb)
        return;
    if (plat::MessageBox(Text(156), "Tessora", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    for (int item : items) {
        const CManListRow* r = Row(item);
        if (!r)
            continue;
        CCustomDbFormula rs(m_pDb.get(), m_nGroup);
        try {
            // Stops at the first formula that cannot be deleted; those before it are already gone.
            if (!rs.DeleteFormula(r->id))
                break;
        } catch (const CDaoException& e) {
            LogError("CManListChild::OnDel", e);
            break;
        }
    }
    // Runs after a failure too, so the list matches the database. The filters go back to blank, as
    // a filter value may have vanished with its last formula.
    UpdateCombo(false);
    UpdateList(false);
}

// Duplicates a formula by reading it whole and writing it back under id 0 instead of its own.
void CManListChild::OnCopy()
{
    const CManListRow* r = Row(m_pList->GetSelectedItem());
    if (!r || !m_pDb)
        return;
    if (plat::MessageBox(Text(157), "Tessora", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    CFormulaRec f;
    if (f.ReadFromDb(m_pDb.get(), m_nGroup, r->id))
        f.WriteToDb(m_pDb.get(), m_nGroup, 0, nullptr);
    // The copy may fall under the current filters, so these are kept, and the original stays
    // selected by its id.
    UpdateCombo(true);
    UpdateList(true);
}

// Checks the folder and asks for confirmation; ExportTo does the work. Nothing is written or
// remembered before the user agrees.
void CManListChild::OnExport()
{
    CTessoraApp* app = TheApp();
    if (!app || SelectedItems().empty())
        return;
    char start[1024] = {};
    GetPrivateProfileString("Directories", "ManualUpdate", "", start, sizeof start, app->m_strIniFile.c_str());
    std::string folder = BrowseFolder(this, Text(308).c_str(), start);
    // The folder must exist already; export does not create it.
    if (folder.empty() || !std::filesystem::is_directory(plat::FindPath(folder)))
        return;
    folder = plat::WithTrailingSlash(folder);
    if (!custom::IsSafeExportFolder(*app, folder)) {
        // Shares text 338 with a failed export: a number first, then the path it concerns.
        plat::MessageBox(FormatText(Text(338), {13LL, folder}), {}, MB_OK | MB_ICONSTOP);
        return;
    }
    if (plat::MessageBox(FormatText(Text(438), {folder}), {}, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    ExportTo(folder);
}

bool CManListChild::ExportTo(const std::string& folder)
{
    CTessoraApp* app = TheApp();
    if (!app || !m_pDb)
        return false;
    std::vector<long> ids;
    for (int item : SelectedItems())
        if (const CManListRow* r = Row(item))
            ids.push_back(r->id);
    // Stored before the export runs, so the folder is offered again even if the export fails. The
    // menu's update also starts browsing there.
    WritePrivateProfileString("Directories", "ManualUpdate", folder.c_str(), app->m_strIniFile.c_str());
    custom::ExportResult r;
    {
        // The inner block ends the wait before any message box opens.
        CTessoraApp::PlainWait wait(*app);
        r = custom::ExportFormulas(*app, *m_pDb, m_nGroup, ids, folder);
    }
    ShellTrace("CUSTOM export " + std::to_string(r.written) + (r.ok ? " ok" : " failed"));
    if (!r.ok) {
        plat::MessageBox(FormatText(Text(338), {(long long)r.error, r.failed}), {}, MB_OK | MB_ICONSTOP);
        return false;
    }
    plat::MessageBox(Text(424), {}, MB_OK | MB_ICONINFORMATION);
    return true;
}

// Hands the chosen formula back through the three pointers that whoever opened the page must have
// set. The page closes only when every check passes; otherwise it stays open for another choice.
void CManListChild::OnPick()
{
    const CManListRow* r = Row(m_pList->GetSelectedItem());
    CTessoraApp* app = TheApp();
    if (!r || !app || !m_pDb || !m_pPickedId || !m_pPickedFormula || !m_pPickedProduct)
        return;
    *m_pPickedId = r->id;
    if (!m_pPickedFormula->ReadFromDb(m_pDb.get(), m_nGroup, r->id))
        return;
    // A formula without a product holds -1 and cannot be picked, nor can one whose product number
    // is beyond the current product list.
    int p = m_pPickedFormula->m_nProduct;
    if (p < 0 || p >= app->GetProductCount())
        return;
    CProductRec* product = app->GetProduct(p);
    // A product whose first formulation is empty is accepted only when m_nColorMatching is 1.
    if (!product || (product->m_strFormulation[0].empty() && app->m_nColorMatching != 1))
        return;
    *m_pPickedProduct = product;
    EndModal(0);
}
