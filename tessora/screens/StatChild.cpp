/*
 * Shows the dispense statistics in two steps: a menu page whose links pick a kind, and a results
 * page that lists what the dispense log holds for it. A link arrives as WM_COMMAND, is looked up
 * in a table and, for colorants and bases, first runs the modal period dialog. The kind and period
 * then travel as named integers in PageArgs to the results page, which is opened by its class
 * name. That page reads its arguments and the log once in Create, and rebuilds its rows from the
 * kept records at each activation.
 */
#include "tessora/screens/StatChild.h"

#include "tessora/core/FormatText.h"

#include "tessora/core/PriceEngine.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellDialogs.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/PicButton.h"

#include "controls/host/RowPanel40.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

TESSORA_IMPLEMENT_PAGE(CStatChild)
TESSORA_IMPLEMENT_PAGE(CStatResChild)

namespace {

// Gives an empty string while there is no application object, so a caller that needs visible text
// must bring its own, as the period dialog does.
std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Ties a menu command to a statistics kind, the number of its title text and the HTML page behind
// its results.
struct KindInfo {
    int command, kind, title;
    const char* page;
};
// Searched by command from the menu and by kind from the results page, so the position of a row
// means nothing. Commands and kinds are numbered in different orders: a kind can't be had by
// subtracting the first command.
const KindInfo kKinds[] = {
    {CStatChild::kCmdColorantStats, stats::kColorants, 325, "STATCOL.HTM"},
    {CStatChild::kCmdBaseStats, stats::kBases, 326, "STATBAS.HTM"},
    {CStatChild::kCmdFormulaStats, stats::kFormulas, 327, "STATFOR.HTM"},
    {CStatChild::kCmdCanStats, stats::kCans, 328, "STATCAN.HTM"},
};

} // namespace

// ===== menu page ============================================================

BOOL CStatChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    return CreateHtmlPage(host, ctrlId, background, "STAT.HTM");
}

void CStatChild::OnActivate(BOOL)
{
    // Sets the menu's own title again, since OnCommand replaces it with the kind's title before it
    // opens the results.
    if (m_pHost) {
        m_pHost->SetMenuState(FALSE, FALSE);
        m_pHost->SetTitle(Text(324).c_str());
    }
}

LRESULT CStatChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // The command id is in the low 16 bits of wParam. Commands end here with 0 even when the
        // id is unknown; the base class doesn't get them.
        OnCommand(UINT(wParam & 0xFFFF));
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

void CStatChild::OnCommand(UINT id)
{
    ShellTrace("STAT " + std::to_string(id));
    if (!m_pHost)
        return;
    for (const KindInfo& k : kKinds) {
        if (k.command != int(id))
            continue;
        PageArgs args;
        args.Set("kind", k.kind);
        // Formulas and cans go out with the kind alone, so the results page reads 0 for mode, from
        // and to. Cancelling the dialog returns before the title or the page has changed.
        if (k.kind == stats::kColorants || k.kind == stats::kBases) {
            CStatPeriodDlg dlg(this);
            if (dlg.DoModal() != IDOK)
                return;
            args.Set("mode", dlg.m_nMode).Set("from", int(dlg.m_nFrom)).Set("to", int(dlg.m_nTo));
        }
        m_pHost->SetTitle(Text(k.title).c_str());
        m_pHost->OpenNamedPage("CStatResChild", args);
        return;
    }
}

// ===== period dialog 142 ====================================================

CStatPeriodDlg::CStatPeriodDlg(QWidget* parent, long today)
    : QDialog(parent), m_nToday(today ? today : long(dispenselog::Today()))
{
    // Builds the controls without their texts and start values, which OnInitDialog supplies.
    // Object names are the numeric control ids, by which the controls can be found. A nonzero day
    // given by the caller takes the place of the current one.
    auto* lay = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    box->setObjectName("1010");
    auto* grid = new QGridLayout(box);
    // The three buttons share one parent, so Qt unchecks the others when one is checked; SetMode
    // and OnOK count on that.
    for (int i = 0; i < 3; ++i) {
        m_pRadio[i] = new QRadioButton(box);
        m_pRadio[i]->setObjectName(QString::number(1005 + i));
        int mode = i;
        connect(m_pRadio[i], &QRadioButton::clicked, this, [this, mode] { SetMode(mode); });
    }
    m_pMonths = new QLineEdit(box);
    m_pMonths->setObjectName("1004");
    m_pMonthsUnit = new QLabel(box);
    m_pMonth = new QLineEdit(box);
    m_pMonth->setObjectName("1029");
    for (int i = 0; i < 6; ++i) {
        m_pDate[i] = new QLineEdit(box);
        m_pDate[i]->setObjectName(QString::number(1023 + i));
        // The fields run day, month, year for the start and again for the end, so indexes 2 and 5
        // are the wider years.
        m_pDate[i]->setMaximumWidth(i % 3 == 2 ? 60 : 40);
    }
    m_pTo = new QLabel(box);
    grid->addWidget(m_pRadio[0], 0, 0);
    grid->addWidget(m_pMonths, 0, 1);
    grid->addWidget(m_pMonthsUnit, 0, 2, 1, 2);
    grid->addWidget(m_pRadio[1], 1, 0);
    grid->addWidget(m_pMonth, 1, 1);
    grid->addWidget(m_pRadio[2], 2, 0);
    auto* dates = new QHBoxLayout;
    for (int i = 0; i < 3; ++i)
        dates->addWidget(m_pDate[i]);
    dates->addWidget(m_pTo);
    for (int i = 3; i < 6; ++i)
        dates->addWidget(m_pDate[i]);
    grid->addLayout(dates, 2, 1, 1, 3);
    lay->addWidget(box);
    m_pOk = new QPushButton(this);
    m_pOk->setObjectName("1");
    m_pCancel = new QPushButton(this);
    m_pCancel->setObjectName("2");
    m_pOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    lay->addLayout(buttons);
    // The dialog stays open while OnOK refuses the fields.
    connect(m_pOk, &QPushButton::clicked, this, [this] {
        if (OnOK())
            accept();
    });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Turns the field id that CheckPeriod reports into its edit control. Ids 1023 to 1025 are the
// start's day, month and year, 1026 to 1028 the end's: 1027 gives m_pDate[4], the end month. Other
// ids give null.
QLineEdit* CStatPeriodDlg::Field(int id) const
{
    if (id == 1004)
        return m_pMonths;
    if (id == 1029)
        return m_pMonth;
    if (id >= 1023 && id <= 1028)
        return m_pDate[id - 1023];
    return nullptr;
}

void CStatPeriodDlg::OnInitDialog()
{
    ApplyDialogFont(this);
    // A text missing from the application's table falls back to the English words given here.
    auto t = [](int n, const char* fallback) {
        std::string s = Text(n);
        return plat::ToQ(s.empty() ? std::string(fallback) : s);
    };
    setWindowTitle(t(50, "Consumption of bases and colorants"));
    findChild<QGroupBox*>("1010")->setTitle(t(126, "Observation period"));
    m_pMonthsUnit->setText(t(131, "month(s)"));
    m_pTo->setText(t(130, "to"));
    m_pRadio[0]->setText(t(127, "Monthly basis:"));
    m_pRadio[1]->setText(t(128, "Reference month:"));
    m_pRadio[2]->setText(t(129, "From"));
    m_pCancel->setText(t(9, "Cancel"));
    m_pOk->setText(t(94, "OK"));
    m_pMonths->setText("1");
    // The day is a number of the form yyyymmdd: 20310507 gives "07", then "05", then "2031". Both
    // ends of the range start at that day.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02ld", m_nToday % 100);
    m_pDate[0]->setText(buf);
    m_pDate[3]->setText(buf);
    std::snprintf(buf, sizeof buf, "%02ld", (m_nToday / 100) % 100);
    m_pDate[1]->setText(buf);
    m_pDate[4]->setText(buf);
    // buf still holds the month here, which is also the proposed reference month.
    m_pMonth->setText(buf);
    std::snprintf(buf, sizeof buf, "%04ld", m_nToday / 10000);
    m_pDate[2]->setText(buf);
    m_pDate[5]->setText(buf);
    SetMode(0);
}

// The mode indexes m_pRadio, so it must be 0, 1 or 2. Just the fields of that mode are enabled,
// and its first one gets the focus.
void CStatPeriodDlg::SetMode(int mode)
{
    // setChecked does not emit clicked, so this doesn't call SetMode again.
    m_pRadio[mode]->setChecked(true);
    m_pMonths->setEnabled(mode == 0);
    m_pMonth->setEnabled(mode == 1);
    for (QLineEdit* e : m_pDate)
        e->setEnabled(mode == 2);
    (mode == 0 ? m_pMonths : mode == 1 ? m_pMonth : m_pDate[0])->setFocus();
}

bool CStatPeriodDlg::OnOK()
{
    // Asks the buttons, since m_nMode still holds the last accepted choice.
    int mode = m_pRadio[0]->isChecked() ? 0 : m_pRadio[1]->isChecked() ? 1 : 2;
    auto s = [](QLineEdit* e) { return plat::FromQ(e->text()); };
    stats::PeriodFields f{s(m_pMonths), s(m_pMonth), s(m_pDate[0]), s(m_pDate[1]),
                          s(m_pDate[2]), s(m_pDate[3]), s(m_pDate[4]), s(m_pDate[5])};
    long from = 0, to = 0;
    // Returns 0 for a good period, otherwise the id of the field to correct.
    int bad = stats::CheckPeriod(mode, f, m_nToday, &from, &to);
    if (bad) {
        plat::Beep();
        if (QLineEdit* e = Field(bad))
            e->setFocus();
        return false;
    }
    // The results are stored after the check has passed, so a refused OK leaves the earlier values
    // in place.
    m_nMode = mode;
    m_nFrom = from;
    m_nTo = to;
    return true;
}

int CStatPeriodDlg::DoModal()
{
    return plat::DoModal(
        "CStatPeriodDlg",
        [this] {
            // Filling the fields inside the run makes a repeated run start from the defaults
            // again.
            OnInitDialog();
            return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        },
        parentWidget());
}

// ===== results page =========================================================

CStatResChild::CStatResChild() = default;
CStatResChild::~CStatResChild() = default;

std::string CStatResChild::Title() const
{
    // Mode 1 puts m_nFrom into its text whole, as one number. The other modes split both ends into
    // day, month and year: 20310507 gives 7, 5 and 2031.
    if (m_nMode == 1)
        return FormatText(Text(123), {(long long)m_nFrom});
    auto part = [](long ymd, int which) -> TextArg {
        return (long long)(which == 0 ? ymd % 100 : which == 1 ? (ymd / 100) % 100 : ymd / 10000);
    };
    return FormatText(Text(122), {part(m_nFrom, 0), part(m_nFrom, 1), part(m_nFrom, 2), part(m_nTo, 0),
                                  part(m_nTo, 1), part(m_nTo, 2)});
}

BOOL CStatResChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    // The arguments must be set before Create; one that is absent reads as 0.
    m_nKind = Args().GetInt("kind", 0);
    m_nMode = Args().GetInt("mode", 0);
    m_nFrom = Args().GetInt("from", 0);
    m_nTo = Args().GetInt("to", 0);
    (void)background;
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    CTessoraShell* shell = TheShell();
    const QFont* normal = shell && shell->m_pFontNormal ? shell->m_pFontNormal.get() : nullptr;
    bool wide = m_nKind == stats::kColorants || m_nKind == stats::kBases;
    // Column borders in pixels; two neighbours make one header. In the wide table the first runs
    // from 10 to 103, which is 93, the width of the list's first column below.
    std::vector<int> edges = wide ? std::vector<int>{10, 103, 351, 444, 537, 630} : std::vector<int>{10, 320, 630};
    // Header buttons start hidden and are shown once they have their texts. Without a shell font
    // they keep their own.
    auto button = [&](int id, const QRect& r) {
        auto* b = new CPicButton(this);
        b->setObjectName(QString::number(id));
        b->setGeometry(r);
        b->SetButtonMode(CPicButton::ModePlain);
        b->SetStyle(CPicButton::StyleVCenter);
        b->SetTextColor(0);
        if (normal)
            b->SetFont(normal);
        b->hide();
        return b;
    };
    if (wide)
        m_pTitle = button(3201, QRect(10, 100, 620, 20));
    for (size_t i = 0; i + 1 < edges.size(); ++i)
        m_pHeader[i] = button(3210 + int(i), QRect(edges[i], 130, edges[i + 1] - edges[i], 20));

    m_pList = new CRowPanel40(this);
    if (m_pList->Create(this, QRect(10, 150, 620, 320), 3200)) {
        m_pList->SetBorderStyle(1);
        m_pList->SetThick(2);
        m_pList->SetCelColor(0x7F7F7F);
        if (shell && normal)
            shell->SetGridFont(*normal, m_pList->Widget());
    }
    if (wide) {
        // The widths add up to 602, 18 less than the list's 620; the last column is that much
        // narrower than its header.
        const int widths[5] = {93, 248, 93, 93, 75};
        for (int i = 0; i < 5; ++i)
            m_pList->SetColWidth(i, widths[i]);
        for (int i = 2; i <= 4; ++i)
            m_pList->SetColAlign(i, 2);
        m_pTitle->SetWindowText(Title());
        m_pHeader[0]->SetWindowText(Text(90));
        m_pHeader[1]->SetWindowText(Text(91));
        m_pHeader[2]->SetWindowText(Text(99));
        m_pHeader[3]->SetWindowText(Text(121));
        m_pHeader[4]->SetWindowText("%");
        m_pTitle->show();
        for (CPicButton* b : m_pHeader)
            b->show();
    } else {
        // The narrow table creates two headers and no title, so the other header pointers stay
        // null and the two are shown by index, not in a loop.
        m_pList->SetColWidth(0, 310);
        m_pList->SetColWidth(1, 292);
        for (int i = 2; i <= 4; ++i)
            m_pList->SetColWidth(i, 1);
        m_pList->SetColAlign(1, 2);
        m_pHeader[0]->SetWindowText(Text(90));
        m_pHeader[1]->SetWindowText(Text(m_nKind == stats::kFormulas ? 99 : 124));
        m_pHeader[0]->show();
        m_pHeader[1]->show();
    }
    // Stays in use for a kind that the table doesn't list.
    std::string page = "CHILDBK.HTM";
    for (const KindInfo& k : kKinds)
        if (k.kind == m_nKind)
            page = k.page;
    if (CTessoraApp* app = TheApp()) {
        // The three parts are joined as they are, with no separator added between them.
        LoadPage(app->m_strBacksDir + app->m_strLanguage + page, TRUE, TRUE);
        app->ReadDispenseLog(m_Records, m_nKind, m_nMode, m_nFrom, m_nTo);
    }
    return TRUE;
}

void CStatResChild::OnActivate(BOOL)
{
    if (m_pHost)
        m_pHost->SetMenuState(FALSE, FALSE);
    FillRows();
}

void CStatResChild::FillRows()
{
    CTessoraApp* app = TheApp();
    if (!m_pList || !app)
        return;
    // The page can be activated repeatedly; without this the rows would be appended again.
    m_pList->ResetContent();
    if (m_Records.empty()) {
        // Column 0 takes the full 602 for the one message. The width isn't put back, which holds
        // because m_Records is read in Create and not again.
        m_pList->SetColWidth(0, 602);
        m_pList->SetColAlign(0, 1);
        m_pList->AddRow(Text(125));
        return;
    }
    for (const std::string& row : stats::BuildRows(*app, m_nKind, m_nMode, m_nFrom, m_nTo, m_Records))
        m_pList->AddRow(row);
    ShellTrace("STATROWS " + std::to_string(m_pList->GetCount()));
}

void CStatResChild::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_pList && m_pList->Widget()) {
            m_pList->Widget()->setFocus();
            // The list gets its own copy of the key event, since the original is still being
            // delivered to this page. With no list the key goes on to the base class.
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
            QApplication::sendEvent(m_pList->Widget(), &copy);
            return;
        }
        break;
    default:
        break;
    }
    CChildWnd::keyPressEvent(event);
}
