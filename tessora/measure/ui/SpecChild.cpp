/*
 * Lists the stored measurements of one type and lets the operator search, delete, measure or add
 * one from the colour archives. Create builds the controls and calls UpdateList, which refills the
 * list from the database; the buttons send commands that WindowProc hands to the handlers. Each
 * line keeps its IdMeas as item data, which is how deleting and choosing find the record. When a
 * batch is being picked, the lines are ordered by their distance from m_RefLab, which must be set
 * before Create fills the list.
 */
#include "tessora/measure/ui/SpecChild.h"

#include "tessora/core/ColorArchive.h"
#include "tessora/core/ColorRanking.h"
#include "tessora/core/ColorRec.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/Measure.h"
#include "tessora/core/Settings.h"
#include "tessora/core/Spectre.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/measure/ui/MeasPageNames.h"
#include "tessora/screens/ChoiseChild.h"
#include "tessora/screens/ColorChipPanel.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/PasswordDlg.h"
#include "tessora/shell/ShellCommands.h"
#include "tessora/shell/ShellDialogs.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/PicButton.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>

#include <cctype>
#include <cmath>
#include <memory>

TESSORA_IMPLEMENT_PAGE(CSpecChild)

namespace {

// In the same order as the buttons table in Create: Button looks an id up here and returns the
// pointer at the same index.
const int kButtonIds[5] = {CSpecChild::kCmdDelete, CSpecChild::kCmdDeleteAll, CSpecChild::kCmdMeasure,
                           CSpecChild::kCmdSearch, CSpecChild::kCmdAddFromColor};

std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Takes right and bottom as excluded, so Rect(10, 10, 170, 34) is 160 wide and 24 high. A QRect
// made from two corner points would be one pixel larger each way.
QRect Rect(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

// The text as a literal LIKE pattern: "\" escapes the wildcards and itself.
std::string LikeContains(const std::string& text)
{
    // A search for 50%_A becomes %50\%\_A%, which finds those very characters anywhere in the
    // description. It works only together with the ESCAPE clause in UpdateList.
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "%";
}

std::string FormatDate(const dao::COleDateTime& d)
{
    const QDateTime t(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second));
    // A date that does not exist, such as one with month 0, leaves the cell empty.
    if (!t.isValid())
        return {};
    return plat::FromQ(QLocale::system().toString(t, QLocale::ShortFormat));
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

CSpecChild::CSpecChild() = default;

CSpecChild::~CSpecChild() = default;

CDaoDatabaseEx* CSpecChild::Database() const
{
    CTessoraApp* app = TheApp();
    return app ? app->m_pMeasureDb.get() : nullptr;
}

CPicButton* CSpecChild::Button(int id) const
{
    for (int i = 0; i < 5; ++i)
        if (kButtonIds[i] == id)
            return m_pButton[i];
    return nullptr;
}

BOOL CSpecChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    // Arguments win over values already set in the members. They are read before any control is
    // made because the type selection, the columns and the first query depend on them.
    m_nType = Args().GetInt("type", m_nType);
    m_nBatchPick = Args().GetInt("batch", m_nBatchPick);
    SetBackBitmap(background);
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    CTessoraShell* shell = TheShell();
    const QFont* bold = shell && shell->m_pFontBold ? shell->m_pFontBold.get() : nullptr;

    m_pType = new QComboBox(this);
    m_pType->setObjectName("3805");
    m_pType->setGeometry(Rect(10, 10, 170, 34));
    // The position in this box is the type itself, as OnTypeChanged stores the index in m_nType.
    // The two items must therefore keep their order.
    m_pType->addItem(plat::ToQ(Text(504)));
    m_pType->addItem(plat::ToQ(Text(362)));
    m_pType->setCurrentIndex(m_nType == 1 ? 1 : 0);
    if (bold)
        m_pType->setFont(*bold);
    // Qt sends activated only for a choice made by the user, so setting the index above does not
    // fill the list early.
    connect(m_pType, QOverload<int>::of(&QComboBox::activated), this, [this] { OnTypeChanged(); });
    m_pType->show();

    m_pSearch = new CKeyEdit(this);
    m_pSearch->setObjectName("3807");
    m_pSearch->setGeometry(Rect(430, 10, 530, 32));
    m_pSearch->setMaxLength(127);
    m_pSearch->show();

    m_pList = new CColorListCtrl(this);
    m_pList->setObjectName("3800");
    m_pList->setGeometry(Rect(10, 42, 630, 430));
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setStyleSheet("QTreeView::item { border-right: 1px solid #c0c0c0; border-bottom: 1px solid #c0c0c0; }");
    // The room for the vertical scroll bar is taken off beforehand, so the columns still fit once
    // it appears. Their shares add up to the whole width in both layouts: 10, 20, 45 and 25
    // percent, or 10, 20, 40, 20 and 10 with the difference column.
    const int w = 620 - 2 * m_pList->frameWidth() - m_pList->verticalScrollBar()->sizeHint().width() - 2;
    const bool batch = m_nBatchPick != 0;
    m_pList->InsertColumn(0, "", LVCFMT_LEFT, int(w * 0.10));
    m_pList->InsertColumn(1, Text(63), LVCFMT_LEFT, int(w * 0.20));
    m_pList->InsertColumn(2, Text(64), LVCFMT_LEFT, int(w * (batch ? 0.40 : 0.45)));
    m_pList->InsertColumn(3, Text(150), LVCFMT_CENTER, int(w * (batch ? 0.20 : 0.25)));
    if (batch)
        m_pList->InsertColumn(4, Text(191), LVCFMT_RIGHT, int(w * 0.10));
    m_pList->SetColorColumn(3);
    if (shell && shell->m_pFontNormal)
        shell->SetGridFont(*shell->m_pFontNormal, m_pList);
    // The order comes from the query or from the colour difference, so the headers offer no
    // sorting.
    m_pList->header()->setSectionsClickable(false);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnListDblClk(m_pList->indexOfTopLevelItem(item)); });
    m_pList->show();

    struct Btn {
        int id, text;
        QRect rect;
    };
    const Btn buttons[5] = {{kCmdDelete, 144, Rect(340, 440, 480, 470)},
                            {kCmdDeleteAll, 359, Rect(490, 440, 630, 470)},
                            {kCmdMeasure, 180, Rect(10, 440, 150, 470)},
                            {kCmdSearch, 364, Rect(530, 10, 630, 32)},
                            {kCmdAddFromColor, 373, Rect(160, 440, 300, 470)}};
    for (int i = 0; i < 5; ++i) {
        auto* b = new CPicButton(this);
        const int id = buttons[i].id;
        b->setObjectName(QString::number(id));
        b->setGeometry(buttons[i].rect);
        b->SetStyle(CPicButton::StyleVCenter);
        b->SetFrameWidth(2);
        const std::string caption = Text(buttons[i].text);
        b->SetWindowText(caption);
        // A caption too long for its button on one line gets the small bold font.
        const QFont* font = bold;
        // A non-null bold font implies a shell, which is why shell is used here without its own
        // test. On a button 140 pixels wide, a caption of more than 130 gets the small font.
        if (bold && shell->m_pFontSmallBold &&
            QFontMetrics(*bold).horizontalAdvance(plat::ToQ(caption)) > buttons[i].rect.width() - 10)
            font = shell->m_pFontSmallBold.get();
        if (font)
            b->SetFont(font);
        // Sent, so the handler has finished when the click returns. The id is captured by value
        // because it changes with each turn of the loop.
        connect(b, &QAbstractButton::clicked, this, [this, id] { SendMessage(WM_COMMAND, WPARAM(id), 0); });
        b->show();
        m_pButton[i] = b;
    }

    UpdateList();
    m_pSearch->setFocus();
    return TRUE;
}

LRESULT CSpecChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Each command ends here, also one that matches no case; none is passed to the base class.
    if (msg == WM_COMMAND) {
        switch (int(wParam & 0xFFFF)) {
        case kCmdDelete:
            OnDelete();
            break;
        case kCmdDeleteAll:
            OnDeleteAll();
            break;
        case kCmdMeasure:
            OnMeasure();
            break;
        case kCmdSearch:
            OnSearch();
            break;
        case kCmdAddFromColor:
            OnAddFromColour();
            break;
        case kCmdChoose:
            OnChoose();
            break;
        default:
            break;
        }
        return 0;
    }
    // Enter starts a search only while the search field has the focus; otherwise the key goes to
    // the base class.
    if (msg == WM_KEYDOWN && wParam == VK_RETURN && m_pSearch && m_pSearch->hasFocus()) {
        OnSearch();
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

void CSpecChild::UpdateList()
{
    if (!m_pList)
        return;
    const std::string search = m_pSearch ? plat::FromQ(m_pSearch->text()) : std::string();
    // Emptied before the database is looked at, so that without one the page shows no lines rather
    // than old ones.
    m_pList->DeleteAllItems();
    CDaoDatabaseEx* db = Database();
    if (!db)
        return;
    CDaoRecordsetEx rs(db);
    std::string sql = "SELECT * FROM Measures WHERE [Type]=?";
    // The values are bound to the question marks in the order they appear, the type first and the
    // pattern second. A quote in the search text therefore cannot break the statement.
    rs.m_FilterParams = {dao::COleVariant::FromLong(m_nType)};
    if (!search.empty()) {
        sql += " AND [Desc] LIKE ? ESCAPE '\\'";
        rs.m_FilterParams.push_back(dao::COleVariant::FromText(LikeContains(search)));
    }
    sql += " ORDER BY [IdMeas] DESC";
    int listed = 0;
    try {
        rs.Open(dao::dbOpenSnapshot, sql);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CMeasure m;
            // A record that cannot be read is left out, and the rest are still listed.
            if (!m.ReadFields(&rs, FALSE))
                continue;
            if (!m_nBatchPick) {
                AddRow(m, 0, -1);
            } else {
                // db2 is the difference in b, as db is already the database. The direction of the
                // subtraction does not matter because each term is squared.
                const double dL = m_RefLab.L - m.LabL, da = m_RefLab.a - m.Laba, db2 = m_RefLab.b - m.Labb;
                // Compared as shown, so lines that show the same difference
                // keep the order they were read in (newest first).
                const double dE = ParseDecimal(FormatDoubleC("%.02f", std::sqrt(dL * dL + da * da + db2 * db2)));
                // Goes past each line whose difference is not greater. With 0.50, 1.23 and 2.00
                // listed, a new 1.23 stops at the 2.00 and goes in at position 2, after its equal.
                int pos = 0;
                const int n = m_pList->GetItemCount();
                while (pos < n && !(ParseDecimal(m_pList->GetItemText(pos, 4)) > dE))
                    ++pos;
                AddRow(m, dE, pos);
            }
            ++listed;
        }
    } catch (const dao::CDaoException& e) {
        // The lines added before the failure stay in the list, and the recordset is closed on this
        // path too.
        rs.LogError("CSpecChild", "UpdateList", &e);
    }
    rs.Close();
    ShellTrace("MEASURES " + std::to_string(listed));
}

// Returns the line the measurement ended up on, or -1. One that is already listed is replaced
// where it stands and pos is ignored; otherwise a pos outside the list, such as -1, means the end.
int CSpecChild::AddRow(const CMeasure& m, double dE, int pos)
{
    if (!m_pList)
        return -1;
    int line = -1;
    for (int i = 0; i < m_pList->GetItemCount(); ++i)
        if (m_pList->GetItemData(i) == LPARAM(m.IdMeas)) {
            line = i;
            break;
        }
    if (line >= 0) {
        // The colour goes with the line: a listed one is made again in place.
        m_pList->DeleteItem(line);
        pos = line;
    }
    if (pos < 0 || pos > m_pList->GetItemCount())
        pos = m_pList->GetItemCount();
    line = m_pList->InsertItem(pos, std::to_string(m.IdMeas));
    if (line < 0)
        return -1;
    m_pList->SetItemText(line, 1, FormatDate(m.Date));
    m_pList->SetItemText(line, 2, m.Desc);
    const LabValue lab{m.LabL, m.Laba, m.Labb};
    m_pList->SetItemLab(line, &lab);
    if (m_nBatchPick)
        m_pList->SetItemText(line, 4, FormatDoubleC("%.02f", dE));
    m_pList->SetItemData(line, LPARAM(m.IdMeas));
    m_pList->viewport()->update();
    return line;
}

void CSpecChild::OnSearch()
{
    UpdateList();
    if (m_pSearch)
        m_pSearch->setFocus();
}

void CSpecChild::OnTypeChanged()
{
    // With nothing selected the index is -1, and the type stays as it was.
    if (m_pType && m_pType->currentIndex() >= 0)
        m_nType = m_pType->currentIndex();
    UpdateList();
}

void CSpecChild::OnDelete()
{
    const int line = m_pList ? m_pList->GetSelectedItem() : -1;
    if (line < 0) {
        plat::Beep();
        return;
    }
    // The record goes first and the line only after that succeeded, so a refused deletion leaves
    // the line visible.
    if (CMeasure::Delete(Database(), long(m_pList->GetItemData(line)), m_nType))
        m_pList->DeleteItem(line);
}

void CSpecChild::OnDeleteAll()
{
    // Cancel is the default button, so a hasty Enter deletes nothing. The password is asked only
    // after the operator has confirmed.
    if (plat::MessageBox(Text(360), Text(359), MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, this) != IDOK)
        return;
    if (!AskConfigPassword(this))
        return;
    // No single record is named here: the id is 0, where OnDelete passes one, and the type limits
    // what goes.
    const BOOL deleted = CMeasure::Delete(Database(), 0, m_nType);
    // The list shows what the database holds, whatever it answered.
    UpdateList();
    if (!deleted)
        plat::MessageBox(Text(361), {}, MB_OK | MB_ICONSTOP, this);
}

void CSpecChild::OnMeasure()
{
    std::unique_ptr<CChildWnd> page(CreatePageByName(measpages::kMeasChild, PageArgs().Set("type", m_nType)));
    if (!page || !m_pHost) {
        plat::Beep();
        return;
    }
    // The measuring page ends with 1 or 2, so -1 can be read as a page that did not open. The list
    // is refilled in either case.
    if (m_pHost->RunChildModal(page.get()) == -1)
        plat::MessageBox(Text(332), {}, MB_OK | MB_ICONSTOP, this);
    UpdateList();
}

void CSpecChild::OnAddFromColour()
{
    if (!m_pHost)
        return;
    CTessoraApp* app = TheApp();
    // Must outlive the modal run, since its archive path is read afterwards.
    CChoiseChild picker;
    picker.m_bPicker = TRUE;
    picker.SetArgs(PageArgs().Set("mode", "picker"));
    int result = -1;
    try {
        result = m_pHost->RunChildModal(&picker);
    } catch (const CNavException& e) {
        // Code -2 asks for the start page. The command is posted, so this handler and the picker
        // are gone before the main window acts on it. With other codes the page simply stays.
        if (e.m_nCode == -2)
            if (auto* main = dynamic_cast<CWnd*>(m_pHost->PageParent()))
                main->PostMessage(WM_COMMAND, kCmdHome, 0);
        return;
    }
    if (result == 0 && app)
        AddColor(picker.ArchivePath(), app->m_ChosenColor);
}

// The chosen record supplies the Lab values, but the curve comes from looking its code up again in
// the archives. A colour without a curve is not stored, and FALSE is returned.
BOOL CSpecChild::AddColor(const std::string& archives, const COLORREC& chosen)
{
    const std::string code = RecText(chosen.Code);
    const std::string name = RecText(chosen.Name);
    COLORREC found{};
    std::vector<BYTE> extra;
    if (code.empty() || archives.empty() || !ArchiveFindInFiles(archives, code.c_str(), &found, &extra))
        return FALSE;
    SPECTRE* curve = extra.empty() ? nullptr : SpectreFromBlock(extra);
    if (!curve)
        return FALSE;
    // The Measures columns hold 400 to 700 nm: another grid is taken at those
    // wavelengths.
    if (!CMeasure::FitsColumns(curve->first, curve->last, curve->step)) {
        SPECTRE* resampled = nullptr;
        // From 400 to 700 in steps of 10 makes 31 values. The old curve is freed whether or not
        // this works, so curve stays the only one to release.
        if (SpectreResample(&resampled, curve, 400, 700, 10) != 0)
            resampled = nullptr;
        SpectreFree(&curve);
        curve = resampled;
        if (!curve)
            return FALSE;
    }
    CMeasure m;
    m.Type = m_nType;
    m.Desc = ColorDesc(code, name);
    m.LabL = chosen.Lab[0];
    m.Laba = chosen.Lab[1];
    m.Labb = chosen.Lab[2];
    // The counts are compared before copying, because the copy takes as many values as m_Values
    // holds and would read past the end of a shorter curve.
    const bool ok =
        m.SpectreAlloc(curve->first, curve->last, curve->step) && SpectreCount(curve) == (long long)m.m_Values.size();
    if (ok)
        std::copy(SpectreValues(curve), SpectreValues(curve) + m.m_Values.size(), m.m_Values.begin());
    // Freed before ok is tested, so both outcomes release it.
    SpectreFree(&curve);
    if (!ok)
        return FALSE;
    m.Date = dao::COleDateTime::GetCurrentTime();
    if (!m.Write(Database())) {
        plat::Beep();
        return FALSE;
    }
    // The place of the new line depends on its difference here, so the whole list is read again.
    // Otherwise it goes to the top, where the newest belongs.
    if (m_nBatchPick) {
        UpdateList();
        return TRUE;
    }
    const int line = AddRow(m, 0, 0);
    if (line >= 0) {
        m_pList->SelectItem(line);
        m_pList->scrollToItem(m_pList->topLevelItem(line));
    }
    return TRUE;
}

// Code R10 with name Brick gives "R10 - Brick". With the name r10, or none, it gives just R10,
// since the comparison ignores case.
std::string CSpecChild::ColorDesc(const std::string& code, const std::string& name)
{
    return name.empty() || Upper(code) == Upper(name) ? code : code + " - " + name;
}

void CSpecChild::OnChoose()
{
    const int line = m_pList ? m_pList->GetSelectedItem() : -1;
    // The modal result is the IdMeas of the selected line, or -1 when none is selected.
    EndModal(line >= 0 ? int(m_pList->GetItemData(line)) : -1);
}

void CSpecChild::OnListDblClk(int line)
{
    // Outside a modal run there is nobody to take a choice, so a double click does nothing.
    if (line >= 0 && m_pList && line < m_pList->GetItemCount() && IsModal())
        OnChoose();
}
