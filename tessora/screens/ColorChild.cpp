/*
 * Shows one colour formula as a page and keeps it current: product, customer and note fields,
 * canisters with their quantities, can sizes, a colorant list and a price line. SetColor or
 * SetFormula fills m_formula before Create; if neither ran, Create fills it from the page
 * arguments or the chosen colour. From m_formula and the current machine MakeDispenseRecord
 * derives m_dispense, the amounts for the can size in use, which the can sizes and the list read.
 * A change therefore runs through a chain: dispense record, canisters, can sizes, list, prices.
 * While m_bUpdating is set, the canister and can size steps return at once, so it has to be
 * cleared before the chain runs.
 */
#include "tessora/screens/ColorChild.h"

#include "controls/host/RowPanel40.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/screens/ColorDialogs.h"
#include "tessora/screens/ColorSeams.h"
#include "tessora/screens/CustomSave.h"
#include "tessora/screens/PriceDialogs.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellCommands.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/PicButton.h"

#include "chroma/ovChroma.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolTip>

#include <cstring>
#include <strings.h>

TESSORA_IMPLEMENT_PAGE(CColorChild)

namespace {

// The note keeps at most 255 characters as it is stored (a line break is
// CR LF there): typing or pasting beyond that is cut off.
void LimitNote(QTextEdit* note)
{
    // The size already counts each '\n' once, so adding the number of breaks counts them twice, as
    // stored. 254 letters and a final break give 255 + 1 = 256, one too many.
    constexpr int kMax = 255;
    const QString text = note->toPlainText();
    if (text.size() + text.count('\n') <= kMax)
        return;
    // Finds the longest beginning that fits. With 254 letters and a break the loop stops at the
    // break, since 254 + 2 is over 255, so a CR LF pair is dropped whole and not split.
    int keep = 0, stored = 0;
    while (keep < text.size() && stored + (text[keep] == '\n' ? 2 : 1) <= kMax)
        stored += text[keep++] == '\n' ? 2 : 1;
    // setPlainText emits textChanged, which is connected to the handler that calls this function;
    // without the blocker the cut would re-enter it.
    const QSignalBlocker quiet(note);
    note->setPlainText(text.left(keep));
    // setPlainText puts the cursor back at the start, so someone typing at the limit would go on
    // at the top of the note.
    note->moveCursor(QTextCursor::End);
}

// Gives an empty string when there is no application object, so callers need no check of their
// own.
std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Wraps Text as a function object, for the layout and tooltip functions that take their texts from
// the caller.
TextFn Texts()
{
    return [](int n) { return Text(n); };
}

// Reads a number from "Options" in the profile file that the settings name for this key; IniInt
// below goes to the application's own ini file instead. The two can give different values for one
// key, so they are not interchangeable.
int CfgInt(const char* key, int def)
{
    const CTessoraApp* app = TheApp();
    return app ? int(GetPrivateProfileInt("Options", key, def, app->Settings().ProfileFor("Options", key).c_str()))
               : def;
}

int IniInt(const char* key, int def)
{
    const CTessoraApp* app = TheApp();
    return app ? int(GetPrivateProfileInt("Options", key, def, app->m_strIniFile.c_str())) : def;
}

std::string CfgString(const char* key, const char* def)
{
    const CTessoraApp* app = TheApp();
    if (!app)
        return def;
    // Room for 255 characters and the closing zero; a longer value is cut there.
    char buf[256] = {};
    GetPrivateProfileString("Options", key, def, buf, sizeof buf, app->Settings().ProfileFor("Options", key).c_str());
    return buf;
}

const QFont* Bold()
{
    return TheShell() && TheShell()->m_pFontBold ? TheShell()->m_pFontBold.get() : nullptr;
}
const QFont* Normal()
{
    return TheShell() && TheShell()->m_pFontNormal ? TheShell()->m_pFontNormal.get() : nullptr;
}

// Takes the four edges, with right and bottom just outside the rectangle, while QRect wants width
// and height. R(10, 10, 100, 30) is 90 wide and 20 high, and its right() is 99.
QRect R(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

std::string Fmt(const char* f, double v)
{
    return FormatDoubleC(f, v);
}

// Converts a Lab colour to a screen colour with the application's monitor and gamma data. Without
// an application it gives 0, which is black.
COLORREF LabColor(const double lab[3])
{
    const CTessoraApp* app = TheApp();
    LabValue v{lab[0], lab[1], lab[2]};
    int out = 0;
    if (!app)
        return 0;
    return COLORREF(ovLabToRGB(&v, &app->m_Monitor, &app->m_Gamma, &out));
}

} // namespace

CColorChild::CColorChild()
{
    // The setting says hide and the member says show, so the value is turned round here.
    m_bShowPrices = IniInt("HidePrice", 0) ? FALSE : TRUE;
}

CColorChild::~CColorChild() = default;

// Asks for the current machine through the seam and returns a view by value, or nothing when no
// seam is set. Callers ask again at each step, because the selection can change between two
// refreshes.
std::optional<MachineView> CColorChild::Machine() const
{
    return Seams().currentMachine ? Seams().currentMachine() : std::nullopt;
}

// Null when the formula has no product (a negative number) or there is no application; callers
// have to check for it.
const CProductRec* CColorChild::Product() const
{
    const CTessoraApp* app = TheApp();
    return app && m_formula.m_nProduct >= 0 ? app->GetProduct(m_formula.m_nProduct) : nullptr;
}

// Text and caption are text numbers, not strings; caption 0 stands for the fixed title "Tessora".
int CColorChild::MessageBox(int text, int caption, UINT style)
{
    return plat::MessageBox(Text(text), caption ? Text(caption) : std::string("Tessora"), style, this);
}

// ===== Filling ================================================================

BOOL CColorChild::SetColor(const COLORREC* rec)
{
    // Starts a formula from a colour record and the application's current product. The unit,
    // fraction and weight flag come from the product, since the record alone does not carry them
    // here. Without a record or a valid current product nothing is changed and FALSE comes back.
    CTessoraApp* app = TheApp();
    if (!rec || !app || !app->GetProduct(app->m_nCurProduct))
        return FALSE;
    const CProductRec* p = app->GetProduct(app->m_nCurProduct);
    m_formula.m_Color = *rec;
    m_formula.m_nProduct = app->m_nCurProduct;
    m_formula.m_strProduct = p->m_strDescr;
    m_formula.m_dUnit = p->m_dUnit;
    m_formula.m_dFraction = p->m_dFraction;
    m_formula.m_bWeight = p->m_bWeight;
    // Product flags that apply to this colour go in front of the note that is already there, on a
    // line of their own.
    std::string flags = app->GetProductFlagsText(rec);
    if (!flags.empty())
        m_formula.m_strNote = flags + "\r\n" + m_formula.m_strNote;
    m_nGroup = p->m_nGroup;
    // Tells Create that the formula is in place, so that it does not fill the page itself.
    m_bFilled = true;
    return TRUE;
}

// Takes over an existing formula, copied into m_formula. The group passed in is where the formula
// was read from and is kept apart in m_nStoredGroup, because m_nGroup may be replaced below by the
// group of the product or the first colorant.
BOOL CColorChild::SetFormula(const CFormulaRec* formula, int group, long id)
{
    if (!formula)
        return FALSE;
    CTessoraApp* app = TheApp();
    m_nStoredId = id;
    // The id belongs to the database of the group it was read from.
    m_nStoredGroup = group;
    // A correction compares with what was stored, so that formula is read into m_stored as well;
    // id 0 means there is no stored one to read.
    if (m_bCorrection && id != 0)
        ReadCustomFormula(m_stored, group, id);
    m_formula = *formula;
    // The current product is shared by the whole application. It is cleared first and set again
    // only if the formula has a product, so a free formula does not leave the previous product
    // selected.
    if (app)
        app->m_nCurProduct = -1;
    m_nGroup = group;
    // Without a product the colorant group follows from the first dye. If that colorant is not
    // found, the group passed in stays.
    if (m_formula.m_nProduct == -1) {
        if (const CColorantRec* c = app ? app->FindColorant(m_formula.m_Color.Dye[0]) : nullptr)
            m_nGroup = c->m_nGroup;
    } else if (app) {
        app->m_nCurProduct = m_formula.m_nProduct;
        if (const CProductRec* p = app->GetProduct(m_formula.m_nProduct))
            m_nGroup = p->m_nGroup;
    }
    m_bFilled = true;
    return TRUE;
}

// ===== Creating ================================================================

BOOL CColorChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    CTessoraApp* app = TheApp();
    // Opened by name for a new formula of a colour group (the custom-formula
    // road): editable, no product, the default can.
    if (!m_bFilled && Args().Get("mode") == "new") {
        // The lower limit of 1 keeps a zero or negative setting from giving an empty can or a zero
        // unit or fraction. With the defaults the size is 1000 and the unit "L", which the size
        // field shows as "1 L".
        CFormulaRec f;
        f.m_nVersion = 1;
        f.m_dUnit = app ? std::max(1, CfgInt("UnitN", 1)) : 1;
        f.m_dFraction = app ? std::max(1, CfgInt("UnitD", 1)) : 1;
        f.m_Color.BaseQuantity = DWORD(std::max(1, CfgInt("DefCan", 1000)));
        SetRecText(f.m_Color.BaseUnit, CfgString("DefCanUM", "L"));
        m_bEditable = TRUE;
        SetFormula(&f, Args().GetInt("group", 1), 0);
    }
    // Opened by name with nothing given (the colour wizard's last step): the
    // chosen colour for the current product, as a colour-card colour.
    if (!m_bFilled) {
        m_bEditable = FALSE;
        m_bArchiveColor = TRUE;
        m_bFromColorCard = TRUE;
        // Fails before any window exists, so there is nothing to undo when no product is current.
        if (!SetColor(app ? &app->m_ChosenColor : nullptr))
            return FALSE;
    }
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    SetBackBitmap(background);
    setWindowTitle("Olvaro Tessora");
    // Holds back the refresh steps until all controls exist; it is cleared further down, just
    // before the first full refresh.
    m_bUpdating = TRUE;
    // The size field below reads m_dispense, so it needs a first value here. The real amounts
    // follow with MakeDispenseRecord at the end.
    m_dispense = m_formula.m_Color;
    m_nFormulaUnit = CfgInt("FormulaUnit", 1);
    m_bHideColorCode = CfgInt("HideColorCode", 0) != 0;
    // A correction locks the product, colour and base fields even on an editable page, and the
    // buttons beside them get mode 0 for the same reason.
    const bool fieldsRo = !(m_bEditable && !m_bCorrection);
    // A read-only archive colour gets the tall canister layout, without the size button and field
    // and without the quantity buttons.
    const bool tall = m_bArchiveColor && !m_bEditable;
    const CProductRec* product = Product();

    // Makes one button and names it after its id. Control() finds widgets by that name and
    // ToolTipText reads the canister number from it, so the name must stay the plain number.
    auto button = [&](int id, QRect r, const std::string& caption, int mode) {
        auto* b = new CPicButton(this);
        b->setObjectName(QString::number(id));
        b->setGeometry(r);
        b->SetButtonMode(mode);
        b->SetWindowText(caption);
        b->SetFont(Bold());
        b->SetTextColor(0);
        b->SetMargin(1);
        b->show();
        // The labelled buttons 2100 to 2112 (even ids) by (id - 2100) / 2;
        // the swatch 2109 has a member of its own.
        if (id >= 2100 && id <= 2112 && id % 2 == 0)
            m_buttons[size_t(id - 2100) / 2] = b;
        return b;
    };
    // The text is set before the signal is connected, so filling the page does not run the change
    // handlers. The field is kept at id - 2100, where SetEditText and EditText look for it; 2105,
    // for example, is entry 5.
    auto edit = [&](int id, QRect r, const std::string& text, bool ro) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setGeometry(r);
        e->setText(QString::fromStdString(text));
        e->setReadOnly(ro);
        e->setStyleSheet("background: white");
        e->show();
        m_edits[size_t(id - 2100)] = e;
        connect(e, &QLineEdit::textChanged, this, [this, id] {
            if (id == 2101)
                OnDescriptionChange();
            else
                OnFieldChange();
        });
        return e;
    };
    const int activeMode = (m_bEditable && !m_bCorrection) ? 1 : 0;
    auto* b2100 = button(2100, R(10, 10, 100, 30), Text(147), activeMode);
    connect(b2100, &QAbstractButton::clicked, this, [this] { OnChooseProduct(); });
    edit(2101, R(105, 10, 345, 30), m_formula.m_strProduct, fieldsRo);
    auto* b2102 = button(2102, R(10, 35, 100, 55), Text(526), activeMode);
    // On an editable page a colour or base can be chosen only once there is a product; OnNotify
    // enables both buttons later.
    b2102->setEnabled(!m_bEditable || product);
    connect(b2102, &QAbstractButton::clicked, this, [this] { OnChooseColor(); });
    // When the code is hidden on a read-only page the field shows the colour name and grows to x =
    // 345, over the place of button 2108. That button is hidden under the same condition, so the
    // two do not overlap.
    const bool wideCode = m_bHideColorCode && !m_bEditable;
    edit(2103, R(105, 35, wideCode ? 345 : 195, 55),
         m_bHideColorCode ? RecText(m_formula.m_Color.Name) : RecText(m_formula.m_Color.Code), fieldsRo);
    auto* b2104 = button(2104, R(10, 60, 100, 80), Text(527), activeMode);
    b2104->setEnabled(!m_bEditable || product);
    connect(b2104, &QAbstractButton::clicked, this, [this] { OnChooseBase(); });
    edit(2105, R(105, 60, 195, 80), RecText(m_formula.m_Color.Base), fieldsRo);
    auto* b2106 = button(2106, R(10, 85, 100, 105), Text(149), activeMode);
    connect(b2106, &QAbstractButton::clicked, this, [this] { OnFormulaSize(); });
    std::string unitText = RecText(m_dispense.BaseUnit);
    // Base quantities are thousandths of the shown unit: 2500 with unit "L" reads "2.5 L". The
    // text also becomes the pack description if the formula has none.
    auto* e2107 = edit(2107, R(105, 85, 195, 105), Fmt("%g", m_dispense.BaseQuantity / 1000.0) + " " + unitText, true);
    if (m_formula.m_strPack.empty())
        m_formula.m_strPack = e2107->text().toStdString();
    b2106->setVisible(!tall);
    e2107->setVisible(!tall);
    auto* b2108 = button(2108, R(200, 35, 345, 55), Text(150), m_bEditable && !m_bCorrection ? 1 : 0);
    connect(b2108, &QAbstractButton::clicked, this, [this] { OnReferenceColor(); });
    b2108->setVisible(!(m_bHideColorCode && !m_bEditable) && (m_bEditable || m_formula.m_Color.Quality > 0));
    m_swatch = button(2109, R(200, 60, 345, 105), "", 0);
    m_swatch->SetBackColor(LabColor(m_formula.m_Color.Lab));
    m_swatch->setVisible(m_formula.m_Color.Quality > 0);
    button(2110, R(360, 10, 450, 30), Text(m_bFromColorCard ? 148 : 468), 0);
    // A read-only page without a customer shows the product's trademark name, or its category if
    // it has no trademark. This fills only the field; m_formula.m_strCustomer stays empty.
    std::string customer = m_formula.m_strCustomer;
    if (!m_bEditable && customer.empty() && product && app)
        customer =
            !product->m_strTrademark.empty() ? app->GetTrademarkName(product->m_strTrademark) : product->m_strCategory;
    edit(2111, R(455, 10, 630, 30), customer, !m_bEditable);
    button(2112, R(360, 35, 450, 55), Text(235), 0);
    auto* day = edit(2113, R(455, 35, 510, 55), LeadingDigits(m_formula.m_strDate.c_str()), !m_bEditable);
    day->setMaxLength(2);
    auto* month = edit(2114, R(515, 35, 570, 55), ParseDigits(m_formula.m_strDate.c_str()), !m_bEditable);
    month->setMaxLength(2);
    auto* year = edit(2115, R(575, 35, 630, 55), ParseDigits2(m_formula.m_strDate.c_str()), !m_bEditable);
    year->setMaxLength(4);
    // Lets only digits through, and also an empty field, since the pattern allows zero digits.
    for (QLineEdit* e : {day, month, year})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    auto* note = new QTextEdit(this);
    note->setObjectName("2117");
    note->setGeometry(R(360, 60, 630, 105));
    // The editor works with a bare '\n', while the stored note has CR LF. LimitNote relies on this
    // when it counts each break as two.
    note->setPlainText(QString::fromStdString(DecodeLineBreaks(m_formula.m_strNote)).replace("\r\n", "\n"));
    note->setReadOnly(!m_bEditable);
    note->setStyleSheet("background: white");
    note->show();
    m_edits[17] = note;
    connect(note, &QTextEdit::textChanged, this, [this, note] {
        // The cut comes first, so that the change handler finds the text at its final length.
        LimitNote(note);
        OnFieldChange();
    });

    // Button 0 is for any other size and is the only one shown at first; ShowCanSizes shows 1 to 5
    // as the product's sizes require. Each is 40 wide, so button 2 runs from x = 90 to 130.
    for (int k = 0; k < 6; ++k) {
        auto* c = new CCanButton(this);
        c->setObjectName(QString::number(kCmdCanSizeFirst + k));
        c->setGeometry(R(10 + 40 * k, 350, 50 + 40 * k, 445));
        c->SetButtonMode(2);
        c->SetFont(Bold());
        c->m_crFill = 0xEEE7BB;
        c->m_bCaptionArea = TRUE;
        c->SetDrawRect(R(0, 75, 40, 95));
        c->setVisible(k == 0);
        m_cans[size_t(k)] = c;
        connect(c, &QAbstractButton::clicked, this, [this, k] { OnCanSize(kCmdCanSizeFirst + k); });
    }
    m_headers[1] = button(2501, R(315, 370, 415, 390), "  " + Text(221), 0);
    // These headers start hidden in the place of the first one; FillColorantList gives them their
    // position and text.
    for (int k = 2; k <= 4; ++k) {
        m_headers[size_t(k)] = button(2500 + k, R(315, 370, 415, 390), "", 0);
        m_headers[size_t(k)]->hide();
    }
    m_list = std::make_unique<CRowPanel40>();
    if (m_list->Create(this, R(315, 370, 630, 445), 2119)) {
        m_list->SetBorderStyle(1);
        m_list->SetVScrollBar(false);
        m_list->SetThick(2);
        m_list->SetCelColor(0xFFFFFF);
        m_list->SetAdvData(true);
        // Selected rows get the normal colours, so a click leaves no visible mark in the list.
        m_list->SetSelectBackColor(m_list->GetBackColor());
        m_list->SetSelectForeColor(m_list->GetForeColor());
        for (long c = 0; c < 6; ++c)
            m_list->SetColAlign(c, c < 2 ? 0 : 1);
        m_list->SetColWidth(0, 45);
    }
    m_priceList = button(2124, R(10, 450, 30, 470), "", 0);
    m_priceList->SetBitmap(ColorPicture(165));
    m_priceList->SetImagePos(2, 2);
    connect(m_priceList, &QAbstractButton::clicked, this, [this] { OnChoosePriceList(); });
    m_price = button(2118, R(35, 450, 310, 470), "", 0);
    m_price->SetFont(Normal());
    connect(m_price, &QAbstractButton::clicked, this, [this] { OnHidePrices(); });
    m_machineLabel = button(2123, R(315, 450, 600, 470), "", 0);
    m_machineLabel->SetFont(Normal());
    m_machineButton = button(kCmdChooseMachine, R(600, 450, 630, 470), "...", 1);
    connect(m_machineButton, &QAbstractButton::clicked, this, [this] { OnChooseMachine(); });

    // All canisters and quantity buttons are made once and stay hidden. SetColorantGroup places
    // and shows as many as the group needs, so changing the group creates no widgets.
    for (int i = 0; i < kMaxCanisters; ++i) {
        auto* c = new CCanButton(this);
        c->setObjectName(QString::number(2200 + i));
        c->SetButtonMode(2);
        c->m_bCaptionArea = TRUE;
        c->hide();
        m_canisters[size_t(i)] = c;
        connect(c, &QAbstractButton::clicked, this, [this, i] { OnCanisterClick(i); });
        auto* q = new CPicButton(this);
        q->setObjectName(QString::number(2300 + i));
        q->SetFont(Bold());
        q->hide();
        m_quantities[size_t(i)] = q;
        connect(q, &QAbstractButton::clicked, this, [this, i] { OnQuantityClick(i); });
    }
    // Stepping through the colorant groups is offered only for a free, editable formula, when
    // group 1 has colorants and DefGroup is not negative.
    const bool groupButton =
        m_bEditable && !m_bCorrection && app && app->CountColorantsOfGroup(1) > 0 && CfgInt("DefGroup", 0) >= 0;
    if (groupButton) {
        m_groupButton = button(2121, R(10, 320, 25, 335), "+", 1);
        connect(m_groupButton, &QAbstractButton::clicked, this, [this] { OnNextGroup(); });
    }
    // With the group button at x = 10 to 25 the unit line starts at 30, so that the text is not
    // centred under it.
    m_rcUnitLine = groupButton ? R(30, 320, 630, 335) : R(10, 320, 630, 335);
    // Has to come before the calls below, because ShowCanisterQuantities and ShowCanSizes do
    // nothing while it is set.
    m_bUpdating = FALSE;
    // Goes first in the refresh: it collects the group's colorants and asks for a machine of that
    // group, and the steps after it use both.
    SetColorantGroup(product ? product->m_nGroup : m_nGroup);
    MakeDispenseRecord();
    ShowCanisterQuantities();
    ShowCanSizes(TRUE);
    FillColorantList(TRUE);
    ShowPrices();
    if (m_bEditable && m_edits[1])
        m_edits[1]->setFocus();
    return TRUE;
}

QWidget* CColorChild::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

// Works for line edits and the note alike. A changed text emits textChanged and so runs the change
// handlers; OnNotify sets m_bUpdating around its calls.
void CColorChild::SetEditText(int id, const std::string& text)
{
    QWidget* w = m_edits[size_t(id - 2100)];
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(QString::fromStdString(text));
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(QString::fromStdString(text));
}

std::string CColorChild::EditText(int id) const
{
    QWidget* w = m_edits[size_t(id - 2100)];
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text().toStdString();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText().toStdString();
    return {};
}

// ===== The refresh chain ====================================================

void CColorChild::SetColorantGroup(int group)
{
    // Switches the page to another colorant group: places the canisters, clears their levels and
    // selects a matching machine. The new levels and quantities come from ShowCanisterQuantities,
    // so callers have to refresh afterwards.
    CTessoraApp* app = TheApp();
    m_nGroup = group;
    // Limited to the number of widgets there are. Without an application the count is 0, which is
    // why the loop below can use app without a check.
    m_nCanisters = app ? std::min(app->CountColorantsOfGroup(group), kMaxCanisters) : 0;
    m_groupColorants.clear();
    const bool tall = m_bArchiveColor && !m_bEditable;
    std::vector<CanisterPlace> places = LayoutCanisters(m_nCanisters, tall);
    for (int i = 0; i < kMaxCanisters; ++i) {
        CCanButton* c = m_canisters[size_t(i)];
        CPicButton* q = m_quantities[size_t(i)];
        if (!c)
            continue;
        c->m_dScale = c->m_dCapacity = c->m_dReserve = c->m_dLevel = c->m_dStoredLevel = 0;
        if (i < m_nCanisters) {
            CColorantRec* col = app->GetColorantOfGroup(group, i);
            // Added even when null, so that the index in m_groupColorants stays the same as the
            // canister number.
            m_groupColorants.push_back(col);
            c->m_pColorant = col;
            c->m_crFill = col ? col->m_crColor : 0;
            c->m_nColorant = -1;
            c->SetWindowText(col ? col->m_strCode : std::string());
            const CanisterPlace& p = places[size_t(i)];
            c->setGeometry(R(p.canister.left, p.canister.top, p.canister.right, p.canister.bottom));
            c->SetDrawRect(R(p.caption.left, p.caption.top, p.caption.right, p.caption.bottom));
            c->show();
            q->setGeometry(R(p.quantity.left, p.quantity.top, p.quantity.right, p.quantity.bottom));
            q->setVisible(!tall);
        } else {
            c->m_pColorant = nullptr;
            c->hide();
            q->hide();
        }
    }
    // A new machine is asked for only if there is none or it belongs to another group, so a
    // fitting choice is kept. UpdateMachineLabel then reads the machine again, since the one held
    // here may be out of date.
    std::optional<MachineView> m = Machine();
    if ((!m || m->m_nGroup != group) && Seams().selectMachineOfGroup)
        Seams().selectMachineOfGroup(group);
    UpdateMachineLabel();
}

void CColorChild::UpdateMachineLabel()
{
    std::optional<MachineView> m = Machine();
    if (!m_machineLabel)
        return;
    m_machineLabel->SetWindowText(m ? m->m_strDescr : std::string());
    m_machineLabel->setVisible(m.has_value());
    m_machineLabel->update();
}

// With a record given, fills that one and leaves m_dispense alone, without regard to a stored
// formula. Without one, it renews m_dispense and in a correction also passes what was stored. The
// leading :: is needed because this method hides the free function of the same name.
void CColorChild::MakeDispenseRecord(COLORREC* rec)
{
    std::optional<MachineView> m = Machine();
    const MachineView* mp = m ? &*m : nullptr;
    if (rec)
        ::MakeDispenseRecord(m_formula, *rec, mp, nullptr);
    else
        ::MakeDispenseRecord(m_formula, m_dispense, mp, m_bCorrection ? &m_stored : nullptr);
}

void CColorChild::ShowCanisterQuantities()
{
    if (m_bUpdating)
        return;
    // Changes made to the controls below must not start another refresh; the flag is cleared at
    // the end.
    m_bUpdating = TRUE;
    std::optional<MachineView> m = Machine();
    CanisterView v = ::ShowCanisterQuantities(m_formula, m_groupColorants, m ? &*m : nullptr, m_nFormulaUnit == 0,
                                              m_bCorrection ? &m_stored : nullptr, Texts());
    const bool tall = m_bArchiveColor && !m_bEditable;
    for (int i = 0; i < int(v.canisters.size()) && i < kMaxCanisters; ++i) {
        const CanisterState& s = v.canisters[size_t(i)];
        CCanButton* c = m_canisters[size_t(i)];
        CPicButton* q = m_quantities[size_t(i)];
        c->m_dLevel = s.level;
        c->m_dStoredLevel = s.storedLevel;
        c->SetCheck(s.checked ? 1 : 0);
        c->SetBackColor(s.checked ? 0xDCDCDC : 0xC0C0C0);
        // In the tall layout an unchecked canister gets mode 0; in every other case the mode is 2.
        c->SetButtonMode(tall && !s.checked ? 0 : 2);
        c->m_dScale = c->m_dCapacity = v.scale;
        q->SetWindowText(s.caption);
        q->setEnabled(s.quantityEnabled);
        c->update();
        q->update();
    }
    // The view can ask to keep the old line, in which case the text from the last refresh stays.
    // The line is drawn in paintEvent, hence the update of its rectangle.
    if (!v.keepUnitLine)
        m_strUnitLine = v.unitLine;
    update(m_rcUnitLine);
    m_bUpdating = FALSE;
}

void CColorChild::ShowCanSizes(BOOL selectDefault)
{
    if (m_bUpdating || !m_cans[0])
        return;
    std::optional<MachineView> m = Machine();
    const CProductRec* product = Product();
    CanButtonsView v = ::ShowCanSizes(m_formula, m_dispense, product, m ? &*m : nullptr, m_bEditable, selectDefault);
    // When the view asks for a default size, m_dispense is started again at that size and its
    // amounts are worked out anew, so that the list and the prices filled later match the marked
    // can.
    if (v.makeDefault) {
        m_dispense = NewDispenseRecord(m_formula, v.defaultSize);
        MakeDispenseRecord();
    }
    // One scale for all six, so that the drawn cans can be compared in size.
    for (int k = 0; k < 6; ++k)
        m_cans[size_t(k)]->m_dScale = v.scale;
    if (v.hideAll) {
        for (auto& c : m_cans)
            c->hide();
        return;
    }
    CCanButton* other = m_cans[0];
    other->setVisible(true);
    other->SetCheck(v.otherChecked ? 1 : 0);
    other->SetBackColor(v.otherChecked ? 0xDCDCDC : 0xC0C0C0);
    other->SetWindowText(v.otherCaption);
    other->m_dCapacity = other->m_dLevel = v.otherLevel;
    for (int k = 1; k < 6; ++k) {
        CCanButton* c = m_cans[size_t(k)];
        // Button 0 is the other size, so the product sizes are shifted by one: button 3 shows
        // sizes[2]. Its size number comes from the view and is kept for that button; buttons past
        // the end are hidden.
        if (size_t(k - 1) < v.sizes.size()) {
            const auto& s = v.sizes[size_t(k - 1)];
            c->m_dCapacity = c->m_dLevel = s.size;
            c->SetWindowText(s.caption);
            c->SetCheck(s.checked ? 1 : 0);
            c->SetBackColor(s.checked ? 0xDCDCDC : 0xC0C0C0);
            m_canSizeNumber[size_t(k)] = s.number;
            c->show();
        } else {
            c->hide();
        }
        c->update();
    }
    other->update();
}

void CColorChild::FillColorantList(BOOL headers)
{
    std::optional<MachineView> m = Machine();
    // Column widths and headers are worked out again only on request; a plain change of amounts
    // just needs new rows.
    if (headers) {
        ListLayout l = ListHeaders(m_formula, m ? &*m : nullptr, 45, Texts());
        if (m_list) {
            for (size_t c = 0; c < l.widths.size(); ++c)
                m_list->SetColWidth(long(c), l.widths[c]);
        }
        for (int k = 1; k <= 4; ++k) {
            CPicButton* h = m_headers[size_t(k)];
            if (!h)
                continue;
            // Header 1 keeps its text from Create, so the texts lag one behind the rectangles:
            // header 2 takes headerRects[1] and headers[0]. With three rectangles, header 4 is
            // hidden.
            size_t idx = size_t(k - 1);
            if (idx < l.headerRects.size()) {
                const PixRect& r = l.headerRects[idx];
                h->setGeometry(R(r.left, r.top, r.right, r.bottom));
                if (k > 1)
                    h->SetWindowText(l.headers[idx - 1]);
                h->show();
            } else {
                h->hide();
            }
        }
    }
    // The rows are made from m_dispense, so it is renewed here and the list is right even if a
    // caller has not done it.
    MakeDispenseRecord();
    m_rows = ListRows(m_formula, m_dispense, m ? &*m : nullptr);
    // What the list shows, for the test control's "rows".
    QStringList shown;
    for (const std::string& row : m_rows)
        shown << QString::fromLocal8Bit(row.c_str());
    setProperty("rows2119", shown);
    if (m_list) {
        // Drawing is off while the rows are replaced, so the list is not redrawn for each one.
        m_list->SetRedraw(false);
        m_list->ResetContent();
        for (const std::string& row : m_rows)
            m_list->AddRow(row);
        m_list->SetRedraw(true);
    }
}

void CColorChild::ShowPrices()
{
    // Prices are worked out on a copy at the current can size, so m_dispense is not disturbed. The
    // text is set even when the line is hidden.
    COLORREC copy = NewDispenseRecord(m_formula, m_dispense.BaseQuantity);
    MakeDispenseRecord(&copy);
    std::string line = Seams().formatPrices ? Seams().formatPrices(m_formula, copy) : std::string();
    if (m_price) {
        m_price->SetWindowText(line);
        m_price->setVisible(m_bShowPrices);
    }
}

std::string CColorChild::ToolTipText(int id) const
{
    // A canister and its quantity button share one tooltip: 2205 and 2305 both give canister 5.
    // Ids outside 2200 to 2231 and 2300 to 2331 give no text, and that includes 0, the result for
    // a widget whose name is not a number.
    int i = id >= 2300 ? id - 2300 : id - 2200;
    if (id < 2200 || id > 2331 || (id > 2231 && id < 2300) || i >= m_nCanisters)
        return {};
    const CCanButton* c = m_canisters[size_t(i)];
    if (!c || !c->m_pColorant)
        return {};
    // The part still to be added in a correction: level 30 with 20 stored gives 10. It does not go
    // below 0.
    double added = c->m_dLevel > c->m_dStoredLevel ? c->m_dLevel - c->m_dStoredLevel : 0;
    return CanisterToolTip(*c->m_pColorant, m_bCorrection, c->m_dStoredLevel, added, c->m_dLevel, m_formula, Texts());
}

// Renews the page after a change, with the flags choosing the optional parts. The order matters:
// ShowCanSizes may put m_dispense on another size, and the list and the prices have to follow that
// size.
void CColorChild::RunChain(BOOL prices, BOOL sizes, BOOL listHeaders, BOOL selectDefault)
{
    MakeDispenseRecord();
    ShowCanisterQuantities();
    if (sizes)
        ShowCanSizes(selectDefault);
    FillColorantList(listHeaders);
    if (prices)
        ShowPrices();
}

// ===== Painting, activation, closing, notifications ===========================

void CColorChild::paintEvent(QPaintEvent* e)
{
    CChildWnd::paintEvent(e);
    QPainter p(this);
    // Dark lines at the top and left and light ones at the bottom and right make each group of
    // controls look sunken.
    auto frame = [&](QRect r) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    };
    frame(R(5, 5, 350, 110));
    frame(R(355, 5, 635, 110));
    frame(R(5, 115, 635, 340));
    frame(R(5, 345, 635, 475));
    // The tall layout has no unit line, so it is left out there even when a text is present.
    if (!m_strUnitLine.empty() && !(m_bArchiveColor && !m_bEditable)) {
        if (TheShell() && TheShell()->m_pFontSmallBold)
            p.setFont(*TheShell()->m_pFontSmallBold);
        p.setPen(Qt::black);
        p.drawText(m_rcUnitLine, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(m_strUnitLine));
    }
}

bool CColorChild::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // A child without a tooltip of its own ignores the event and Qt hands it to the page. The
        // page then looks up the child under the cursor and makes the text at that moment, so it
        // fits the current levels.
        auto* he = static_cast<QHelpEvent*>(e);
        QWidget* w = childAt(he->pos());
        std::string t = w ? ToolTipText(w->objectName().toInt()) : std::string();
        if (t.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), QString::fromStdString(t), this);
        return true;
    }
    return CChildWnd::event(e);
}

void CColorChild::SetMenu(int id, BOOL on)
{
    if (m_pHost)
        m_pHost->SetCommandState(id, on);
}

void CColorChild::OnActivate(BOOL first)
{
    std::optional<MachineView> m = Machine();
    if (m_pHost) {
        m_pHost->SetTitle("");
        m_pHost->SetMenuState(FALSE, TRUE);
        SetMenu(kCmdDispense, m && m->canDispense);
        SetMenu(kCmdPrint, TRUE);
        SetMenu(kCmdSave, m_bModified);
        SetMenu(kCmdProductInfo, TheApp() && TheApp()->m_nCurProduct >= 0);
        SetMenu(kCmdRescale, m_bEditable);
    }
    // A correction opened without a machine that can dispense is dealt with once, on the first
    // activation. If the needed size fits the can, a message is enough; otherwise the overfill
    // dialog asks.
    if (first && m_bFirstActivation && m_bCorrection && !(m && m->canDispense)) {
        // Cleared before the dialogs open, so that an activation while one is showing does not ask
        // again.
        m_bFirstActivation = false;
        if (m_match.ActSize <= m_match.MaxSize) {
            MessageBox(273, 45, MB_OKCANCEL | MB_ICONINFORMATION);
        } else if (RunOverfillDlg(this, m_match) == -1) {
            // The answer -1 takes the proposed correction as the formula's own colour. The page
            // then leaves correction mode, so the stored formula no longer counts, and everything
            // is refreshed, headers included.
            std::memcpy(&m_formula.m_Color, &m_match.Correction, sizeof(COLORREC));
            m_bCorrection = FALSE;
            RunChain(TRUE, TRUE, TRUE, TRUE);
        }
    }
    m_bFirstActivation = false;
}

BOOL CColorChild::CanClose(BOOL)
{
    if (!m_bModified)
        return TRUE;
    int a = plat::MessageBox(Text(153), "Tessora", MB_YESNOCANCEL | MB_ICONQUESTION, this);
    // After Yes the page closes only if saving succeeded; a save that returns FALSE keeps it open
    // with the changes. No closes without saving, and Cancel keeps the page.
    if (a == IDYES)
        return SaveFormula(FALSE);
    return a == IDNO;
}

void CColorChild::ApplyRRule()
{
    // For products with the flag 'R', brings the formula to one of the product's can sizes. With
    // sizes 1000 and 2500, a formula for 2500 stays as it is, while one for 4000 is converted to
    // 1000, the first size that is not zero. If all sizes are zero nothing happens.
    const CProductRec* p = Product();
    if (!p || p->m_strFlags.find('R') == std::string::npos)
        return;
    DWORD first = 0;
    bool matches = false;
    for (int n = 0; n < 5; ++n) {
        DWORD s = ProductSize(*p, n);
        if (s && !first)
            first = s;
        if (s && s == m_formula.m_Color.BaseQuantity)
            matches = true;
    }
    if (matches || !first)
        return;
    // The conversion goes to a separate array, so if it fails the quantities and the size both
    // stay as they were and still belong together.
    DWORD out[5] = {0, 0, 0, 0, 0};
    if (m_formula.ConvertDyes(first, m_formula.m_dUnit, m_formula.m_dFraction, m_formula.m_bWeight, out)) {
        std::copy(out, out + 5, m_formula.m_Color.Quantity);
        m_formula.m_Color.BaseQuantity = first;
    }
}

BOOL CColorChild::OnNotify(WPARAM wParam, LPARAM lParam)
{
    // Receives the result of a choice page: WM_USER + 4 means the current product has changed,
    // WM_USER + 5 brings a colour record in lParam. Other messages are left to the caller with
    // FALSE.
    if (wParam != WM_USER + 4 && wParam != WM_USER + 5)
        return FALSE;
    CTessoraApp* app = TheApp();
    // Closes the pages lying over this one until it is on top again. The loop also ends when a
    // page refuses to close.
    if (m_pHost)
        while (m_pHost->CurrentPage() && m_pHost->CurrentPage() != this && m_pHost->CloseChild(TRUE, FALSE)) {
        }
    // The fields are filled by code from here on, which must not start refreshes with a
    // half-changed formula.
    m_bUpdating = TRUE;
    if (wParam == WM_USER + 4) {
        if (app && app->GetProduct(app->m_nCurProduct)) {
            const CProductRec* p = app->GetProduct(app->m_nCurProduct);
            m_formula.m_nProduct = app->m_nCurProduct;
            m_formula.m_dUnit = p->m_dUnit;
            m_formula.m_dFraction = p->m_dFraction;
            m_formula.m_bWeight = p->m_bWeight;
            m_formula.m_strProduct = p->m_strDescr;
            SetEditText(2101, p->m_strDescr);
        }
    } else if (lParam) {
        // The record is copied at once, so the sender has to keep it only for the length of this
        // call.
        m_formula.m_Color = *reinterpret_cast<const COLORREC*>(lParam);
        const bool q = m_formula.m_Color.Quality > 0;
        if (m_swatch) {
            m_swatch->SetBackColor(LabColor(m_formula.m_Color.Lab));
            m_swatch->setVisible(q);
        }
        // On a read-only page the reference button (2108, entry 4) comes and goes with the
        // colour's quality; on an editable page it stays visible.
        if (!m_bEditable && m_buttons[4])
            m_buttons[4]->setVisible(q && !m_bHideColorCode);
        SetEditText(2103, m_bHideColorCode ? RecText(m_formula.m_Color.Name) : RecText(m_formula.m_Color.Code));
        SetEditText(2105, RecText(m_formula.m_Color.Base));
    }
    // Must run before the next lines, since it may change the size and the quantities that
    // m_dispense and the pack text take over.
    ApplyRRule();
    m_dispense = m_formula.m_Color;
    std::string unitText = Product() ? Product()->m_strUnitDescr : RecText(m_formula.m_Color.BaseUnit);
    m_formula.m_strPack = Fmt("%g", m_formula.m_Color.BaseQuantity / 1000.0) + " " + unitText;
    SetEditText(2107, m_formula.m_strPack);
    // Entries 1 and 2 are the colour and base buttons, which Create may have disabled for want of
    // a product.
    if (m_buttons[1])
        m_buttons[1]->setEnabled(true);
    if (m_buttons[2])
        m_buttons[2]->setEnabled(true);
    // Cleared before the refresh, or the canisters and can sizes below would keep their old state.
    m_bUpdating = FALSE;
    // Only a new product can change the colorant group; a new colour keeps the canisters where
    // they are.
    if (wParam == WM_USER + 4 && Product())
        SetColorantGroup(Product()->m_nGroup);
    MakeDispenseRecord();
    ShowCanisterQuantities();
    ShowCanSizes(TRUE);
    ShowPrices();
    FillColorantList(FALSE);
    SetModified();
    return TRUE;
}

LRESULT CColorChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // The command id is in the low 16 bits of wParam; the rest is masked off before comparing.
        switch (UINT(wParam & 0xFFFF)) {
        case kCmdDispense:
            OnDispense();
            return 0;
        case kCmdPrint:
            OnPrint();
            return 0;
        case kCmdSave:
            SaveFormula(TRUE);
            return 0;
        case kCmdRescale:
            OnRescale();
            return 0;
        // Counts as handled, so the base class does not see the help command from this page.
        case kCmdHelp:
            return 0;
        default:
            break;
        }
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}
