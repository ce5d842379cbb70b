/*
 * Holds the common body of the two dosing pages: it lays out the controls from the page's formula
 * copy, fills the colorant list, paints the frames and talks to the two HTML panes. OpenDosingPage
 * creates the page by name, gives it the formula and only then opens it, since CreateControls
 * reads the formula while building the fields. The price text and the list rows come later through
 * ShowPrice and SetRows. Price visibility is one flag, shared by the price button, the mouse
 * handler and ShowPrice.
 */
#include "tessora/machines/ui/DosingPage.h"

#include "chroma/ovChroma.h"
#include "controls/host/RowPanel40.h"
#include "platform/profile.h"
#include "platform/codepage.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/PicButton.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>

namespace {

// Turns left, top, right and bottom edges into a QRect, right and bottom excluded: R(20, 20, 100,
// 40) is 80 wide and 20 high.
QRect R(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

// Red sits in the low byte, the COLORREF order, so 0x0000FF is pure red and not blue as in QRgb.
QColor Rgb(unsigned c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Null when there is no shell or it has no bold font, so a caller that dereferences it must test
// it first.
const QFont* Bold()
{
    return TheShell() && TheShell()->m_pFontBold ? TheShell()->m_pFontBold.get() : nullptr;
}

} // namespace

CDosingPage::CDosingPage()
{
    const CTessoraApp* app = TheApp();
    // A nonzero HidePrice starts the page with the price hidden; without an application the price
    // is shown.
    m_bShowPrice =
        app && GetPrivateProfileInt("Options", "HidePrice", 0, app->m_strIniFile.c_str()) != 0 ? FALSE : TRUE;
}

CDosingPage::~CDosingPage() = default;

std::string CDosingPage::Text(int n) const
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Looks up the colorant for one of the formula's five dye slots, 0 to 4; any other slot, or no
// application, gives null.
const CColorantRec* CDosingPage::Colorant(int slot) const
{
    const CTessoraApp* app = TheApp();
    if (!app || slot < 0 || slot > 4)
        return nullptr;
    return app->FindColorant(RecText(m_formula.m_Color.Dye[slot]));
}

// Must run after SetFormula, because the texts, the enabled labels and the chip colour are taken
// from the formula here and are not refreshed by this code later.
void CDosingPage::CreateControls()
{
    const COLORREC& rec = m_formula.m_Color;
    const bool product = m_formula.m_nProduct != -1;
    auto label = [&](int id, QRect r, const std::string& text) {
        auto* b = new CPicButton(this);
        b->setObjectName(QString::number(id));
        b->setGeometry(r);
        b->SetButtonMode(CPicButton::ModePlain);
        b->SetFrameWidth(2);
        b->SetFont(Bold());
        b->SetStyle(CPicButton::StyleVCenter);
        b->SetTextColor(0);
        b->SetWindowText(text);
        b->show();
        return b;
    };
    auto edit = [&](int id, QRect r, const std::string& text) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setGeometry(r);
        e->setText(plat::ToQ(text));
        e->setReadOnly(true);
        e->setCursorPosition(0);
        e->show();
        return e;
    };
    label(2100, R(20, 20, 100, 40), Text(147));
    edit(2101, R(110, 20, 340, 40), m_formula.m_strProduct);
    // The labels for code and base are greyed when the formula has no product (-1); their fields
    // still show the record's texts.
    label(2102, R(20, 50, 100, 70), Text(526))->setEnabled(product);
    edit(2103, R(110, 50, 200, 70), RecText(rec.Code));
    label(2104, R(20, 80, 100, 100), Text(527))->setEnabled(product);
    edit(2105, R(110, 80, 200, 100), RecText(rec.Base));
    label(2106, R(20, 110, 100, 130), Text(149));
    // The quantity is divided by 1000 for display, so 2500 reads as 2.5 followed by the base unit.
    edit(2107, R(110, 110, 200, 130), FormatDoubleC("%g", rec.BaseQuantity / 1000.0) + " " + RecText(rec.BaseUnit));

    m_pPrice = new CPicButton(this);
    m_pPrice->setObjectName("2118");
    m_pPrice->setGeometry(R(20, 140, 340, 160));
    m_pPrice->SetButtonMode(CPicButton::ModePlain);
    m_pPrice->SetStyle(CPicButton::StyleVCenter | CPicButton::StyleLeft);
    m_pPrice->SetFont(Bold());
    m_pPrice->SetTextColor(0);
    // The line stays hidden until ShowPrice has given it a text.
    m_pPrice->hide();
    connect(m_pPrice, &QAbstractButton::clicked, this, [this] { TogglePrice(); });

    const bool quality = rec.Quality != 0;
    label(2108, R(210, 50, 340, 70), Text(150))->setVisible(quality);
    m_pChip = new CPicButton(this);
    m_pChip->setObjectName("2109");
    m_pChip->setGeometry(R(210, 80, 340, 130));
    m_pChip->SetButtonMode(CPicButton::ModePlain);
    m_pChip->SetFrameWidth(0);
    m_pChip->SetMargin(1);
    if (const CTessoraApp* app = TheApp()) {
        // The chip colour is computed from the formula's Lab values with the application's monitor
        // and gamma settings. Without an application the chip keeps its default colour.
        LabValue v{rec.Lab[0], rec.Lab[1], rec.Lab[2]};
        int out = 0;
        m_pChip->SetBackColor(COLORREF(ovLabToRGB(&v, &app->m_Monitor, &app->m_Gamma, &out)));
    }
    m_pChip->setVisible(quality);

    auto pane = [&](int id, QRect r) {
        auto* w = new CWebWnd(this);
        w->setObjectName(QString::number(id));
        w->SetDlgCtrlID(id);
        w->setGeometry(r);
        w->SetEventSink(this);
        w->hide();
        return w;
    };
    // Each pane lies one pixel inside its frame from paintEvent, so the frame lines stay visible;
    // move the two together.
    m_pDsp = pane(2802, R(11, 351, 629, 469));
    m_pMsg = pane(2801, R(11, 181, 629, 339));

    m_list = std::make_unique<CRowPanel40>();
    if (m_list->Create(this, R(370, 20, 620, 160), 2800)) {
        m_list->SetBorderStyle(1);
        m_list->SetVScrollBar(true);
        m_list->SetThick(2);
        m_list->SetCelColor(0xFFFFFF);
        m_list->SetAdvData(true);
        // Selection colours equal the normal ones, so a selected row looks like the others.
        m_list->SetSelectBackColor(m_list->GetBackColor());
        m_list->SetSelectForeColor(m_list->GetForeColor());
        // The four widths add up to 250, the full width of the list's rectangle.
        const long widths[4] = {20, 55, 135, 40};
        for (long c = 0; c < 4; ++c) {
            m_list->SetColWidth(c, widths[c]);
            m_list->SetColAlign(c, c == 3 ? 2 : 0);
        }
        if (CTessoraShell* shell = TheShell(); shell && Bold())
            shell->SetGridFont(*Bold(), m_list->Widget());
    } else {
        // Without the registered list control the rows are still kept and
        // published for the test control.
        m_list.reset();
        ShellTrace("MISSING list control 2800");
    }
    // Every child gets the dialog font; the labels draw with their own.
    if (CTessoraShell* shell = TheShell(); shell && shell->m_pFontDialog)
        for (QWidget* w : findChildren<QWidget*>())
            if (!dynamic_cast<CPicButton*>(w) && !dynamic_cast<CWebWnd*>(w))
                w->setFont(*shell->m_pFontDialog);
}

// Rebuilds the price text from the formula, then applies the current flag; call it again when the
// formula's prices change. It does nothing before CreateControls.
void CDosingPage::ShowPrice()
{
    if (!m_pPrice)
        return;
    m_pPrice->SetWindowText(m_formula.FormatPrices(&m_formula.m_Color));
    m_pPrice->setVisible(m_bShowPrice);
    m_pPrice->update();
}

// Only flips visibility; the text last set by ShowPrice is kept.
void CDosingPage::TogglePrice()
{
    m_bShowPrice = !m_bShowPrice;
    if (m_pPrice)
        m_pPrice->setVisible(m_bShowPrice);
}

void CDosingPage::SetRows(const std::vector<std::string>& rows)
{
    m_rows = rows;
    QStringList shown;
    for (const std::string& r : rows)
        shown << plat::ToQ(r);
    // The rows are published as a property before the list is tested, so they can be read even
    // when the list control could not be created.
    setProperty("rows2800", shown);
    if (!m_list)
        return;
    m_list->ResetContent();
    for (const std::string& r : rows)
        m_list->AddRow(r);
}

// Returns FALSE without a pane or an application. The directory, language and `file` are joined as
// they are, so `file` must bring any separator needed after the language.
BOOL CDosingPage::LoadPane(CWebWnd* pane, const char* file)
{
    const CTessoraApp* app = TheApp();
    if (!pane || !app)
        return FALSE;
    return pane->LoadPage(app->m_strBacksDir + app->m_strLanguage + file, TRUE, TRUE);
}

void CDosingPage::SetSlider(const char* name, long value)
{
    if (!m_pDsp)
        return;
    // Queued like the element setters, so the values arrive in order and
    // a reading never waits for the document.
    m_pDsp->PostScript(QString("(function(){var e=document.getElementById('SLIDE');"
                               "if(e&&typeof e.ov_setParameter==='function')e.ov_setParameter('%1','%2',false);})()")
                           .arg(name)
                           .arg(value));
}

void CDosingPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(0, 0, 640, 480, Rgb(BackColor()));
    const QRect frames[4] = {R(10, 10, 350, 170), R(360, 10, 630, 170), R(10, 180, 630, 340),
                             R(10, 350, 630, 470)};
    for (const QRect& f : frames) {
        // Right and bottom are the last pixels inside the frame: R(10, 10, 350, 170) is drawn from
        // 10 to 349 across and from 10 to 169 down.
        const int l = f.left(), t = f.top(), r = f.left() + f.width() - 1, b = f.top() + f.height() - 1;
        // Dark lines at the top and left with light ones at the bottom and right give the sunken
        // look.
        p.setPen(Rgb(0x404040));
        p.drawLine(l, t, r, t);
        p.drawLine(l, t, l, b);
        p.setPen(Rgb(0xC0C0C0));
        p.drawLine(l, b, r, b);
        p.drawLine(r, t, r, b);
    }
}

void CDosingPage::mousePressEvent(QMouseEvent* e)
{
    // A hidden price line is brought back by a click on its place.
    if (m_pPrice && m_pPrice->geometry().contains(e->position().toPoint())) {
        // Qt sends no mouse events to a hidden widget, so the press on its place reaches the page
        // instead.
        TogglePrice();
        return;
    }
    CChildWnd::mousePressEvent(e);
}

BOOL OpenDosingPage(const char* kind, const CFormulaRec& formula)
{
    // A null or unknown kind leaves `name` null and ends in FALSE before any page is created.
    const std::string k = kind ? kind : "";
    const char* name = k == "balance" ? "CBalanceChild" : k == "manual" ? "CTintoManChild" : nullptr;
    CMainW* main = TheShell() ? TheShell()->MainWindow() : nullptr;
    if (!name || !main)
        return FALSE;
    CChildWnd* made = CreatePageByName(name);
    auto* page = dynamic_cast<CDosingPage*>(made);
    if (!page) {
        // A page of another class cannot take a formula, so it is deleted here, before the page
        // stack has seen it; deleting null is harmless.
        delete made;
        return FALSE;
    }
    page->SetFormula(formula);
    return main->OpenChild(page, FALSE);
}
