/*
 * Shows the archive colours nearest a measured sample and starts a formula from one of them or
 * from the configured matching link. SetMeasurement comes first, Create then builds the controls
 * and works out m_lab, and the first OnActivate makes OnNotify load the current product. Button
 * clicks travel as WM_COMMAND through WindowProc to the handlers. The button checks hold the
 * user's choices, and GetMatchRequest reads them back for both FillList and OnMatch. m_rows and
 * m_codes run in parallel, one entry for a ranked colour, and CurSel gives the index into both.
 */
#include "tessora/screens/FormulaChild.h"

#include "controls/host/RowPanel40.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/MatchLinks.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/core/ColorRanking.h"
#include "tessora/core/Spectre.h"
#include "tessora/screens/ColorChild.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/PicButton.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>
#include <fstream>

TESSORA_IMPLEMENT_PAGE(CFormulaChild)

namespace {

// Given as left, top, width and height, unlike the Rect() calls below: the chip covers x 10 to 294
// and y 120 to 189.
const QRect kChip(10, 120, 285, 70);

std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Takes the right and bottom edges instead of a size: Rect(5, 10, 80, 30) is 75 wide and 20 high.
QRect Rect(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

// A COLORREF keeps red in its low byte and blue in its third, so 0x0000FF comes out as pure red.
QColor Rgb(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Converts with the app's monitor and gamma data, so the sample and the listed colours are
// comparable on the same screen. Without an app the result is 0, which is black.
COLORREF LabScreen(const double lab[3])
{
    const CTessoraApp* app = TheApp();
    if (!app)
        return 0;
    LabValue v{lab[0], lab[1], lab[2]};
    return COLORREF(ovLabToRGB(&v, &app->m_Monitor, &app->m_Gamma, nullptr));
}

std::string TodayText()
{
    const std::tm t = plat::LocalNow();
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions. Nothing is padded: 5
    // March 2024 gives "5/3/2024".
    return std::to_string(t.tm_mday) + "/" + std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_year + 1900);
}

std::string ColGroupFile()
{
    CTessoraApp* app = TheApp();
    // The three parts are joined as they are, so the directory has to bring its own trailing
    // separator. The language is a prefix of the file name.
    return app ? app->m_strDatabaseDir + app->m_strLanguage + "COLGROUP.INI" : std::string();
}

} // namespace

CFormulaChild::CFormulaChild() = default;

CFormulaChild::~CFormulaChild()
{
    // The page owns the spectre it was given in SetMeasurement, so it is released here.
    SpectreFree(&m_pSpectre);
}

// Takes ownership of the spectre and frees the one held before, so the caller must not free it or
// pass in the pointer the page already holds. m_lab is worked out only in Create; a measurement
// set after that would leave the old Lab values in the ranking and the chip.
void CFormulaChild::SetMeasurement(SPECTRE* spectre, const std::string& description)
{
    SpectreFree(&m_pSpectre);
    m_pSpectre = spectre;
    m_strDescription = description;
}

// The page is the button's Qt parent and so deletes it. The id serves both as object name and as
// the command of the click, which reaches its handler through WindowProc; a new button therefore
// needs a branch there and, to be found by id, a case in Button().
CPicButton* CFormulaChild::MakeButton(int id, const QRect& rect, int text, bool toggle)
{
    auto* b = new CPicButton(this);
    b->setObjectName(QString::number(id));
    b->setGeometry(rect);
    b->SetWindowText(Text(text));
    b->SetFrameWidth(2);
    b->SetStyle(CPicButton::StyleVCenter);
    b->SetTextColor(0);
    if (toggle)
        b->SetButtonMode(CPicButton::ModeToggle);
    if (CTessoraShell* shell = TheShell(); shell && shell->m_pFontBold)
        b->SetFont(shell->m_pFontBold.get());
    connect(b, &QAbstractButton::clicked, this, [this, id] { SendMessage(WM_COMMAND, WPARAM(id), 0); });
    b->show();
    return b;
}

// Knows the five command buttons only. Colorant and can size ids give nullptr here; those buttons
// are reached through ColorantButton and SizeButton.
CPicButton* CFormulaChild::Button(int id) const
{
    switch (id) {
    case kCmdMatch:
        return m_pMatch;
    case kCmdChooseColor:
        return m_pChoose;
    case kCmdProducts:
        return m_pProducts;
    case kCmdManualSelection:
        return m_pManual;
    case kCmdAutoSelection:
        return m_pAuto;
    default:
        return nullptr;
    }
}

// Builds the controls but loads no product: the cans stay hidden and the list stays empty until
// OnNotify runs. The measurement must already be set, since its Lab values are derived here.
BOOL CFormulaChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    SetBackBitmap(background);
    CTessoraApp* app = TheApp();
    if (m_pSpectre) {
        LabValue xyz{0, 0, 0}, lab{0, 0, 0};
        // The conversion goes from spectrum to XYZ to Lab. If there is no spectre or the first
        // step fails, m_lab keeps its zeros.
        if (ovSpectreToXYZ(&xyz, m_pSpectre)) {
            ovXYZToLab(&lab, &xyz);
            m_lab[0] = lab.L, m_lab[1] = lab.a, m_lab[2] = lab.b;
        }
    }
    // In mode 3 an external program does the matching and OnMatch hands it no request, so the
    // controls that would shape a request are disabled throughout the page.
    const bool external = app && app->m_nColorMatching == 3;
    m_pProducts = MakeButton(kCmdProducts, Rect(5, 10, 80, 30), 147, false);
    m_pMatch = MakeButton(kCmdMatch, Rect(485, 445, 635, 475), 181, false);
    m_pChoose = MakeButton(kCmdChooseColor, Rect(5, 445, 155, 475), 185, false);
    m_pAuto = MakeButton(kCmdAutoSelection, Rect(310, 10, 467, 40), 186, true);
    m_pManual = MakeButton(kCmdManualSelection, Rect(472, 10, 630, 40), 187, true);
    m_pAuto->setEnabled(!external);
    m_pManual->setEnabled(!external);

    m_pProductText = new QLineEdit(this);
    m_pProductText->setObjectName("3606");
    m_pProductText->setGeometry(Rect(85, 10, 300, 30));
    m_pProductText->setReadOnly(true);
    m_pProductText->setStyleSheet("background: white;");
    m_pProductText->show();

    // Column widths from the client width less a scroll bar (the headings
    // are painted at them too).
    const int pezz = app ? GetProfileInt("Layout", "ListPezz", 1, app->m_strProfile) : 1;
    // 285 is the list's width, giving w = 265. With ListPezz on, the columns are 132, 39, 39 and
    // 55; with it off they are 172, 0, 39 and 54. The last column takes what truncation leaves
    // over, so the four add up to w.
    const int w = 285 - 4 - 16;
    const int c0 = pezz ? int(0.5 * w) : int(0.65 * w), c1 = pezz ? int(0.15 * w) : 0, c2 = int(0.15 * w);
    m_colWidth = {c0, c1, c2, w - c0 - c1 - c2};
    m_list = std::make_unique<CRowPanel40>();
    // If the control can't be created, m_list still exists but is not IsCreated, and CurSel falls
    // back on m_nSel.
    if (m_list->Create(this, Rect(10, 240, 295, 435), 3605)) {
        m_list->SetBorderStyle(1);
        m_list->SetThick(2);
        m_list->SetCelColor(0x7F7F7F);
        m_list->SetAdvData(true);
        m_list->SetColWidth(0, c0);
        m_list->SetColWidth(1, c1);
        m_list->SetColWidth(2, c2);
        m_list->SetColWidth(3, w - c0 - c1 - c2);
        m_list->SetColAlign(0, 0);
        m_list->SetColAlign(1, 0);
        m_list->SetColAlign(2, 2);
        connect(m_list.get(), &CRowPanel40::ClickCel, this, [this](long row) {
            m_nSel = int(row);
            // The 40 extra pixels take in the captions under the chip, which name the selected
            // colour and must be repainted with it.
            update(kChip.adjusted(0, 0, 0, 40));
            PublishRows();
        });
    }

    m_pBase = new QComboBox(this);
    m_pBase->setObjectName("3607");
    m_pBase->setGeometry(Rect(472, 44, 630, 68));
    m_pBase->setEnabled(!external);
    // activated comes only from a choice by the user. Refilling the box or setting its index in
    // OnNotify therefore does not start a ranking for each change.
    connect(m_pBase, QOverload<int>::of(&QComboBox::activated), this, [this] { FillList(); });
    m_pBase->show();
    m_pGroup = new QComboBox(this);
    m_pGroup->setObjectName("3608");
    m_pGroup->setGeometry(Rect(85, 44, 300, 68));
    connect(m_pGroup, QOverload<int>::of(&QComboBox::activated), this, [this] {
        // The colorant buttons have to follow the new group before FillList builds its request
        // from them.
        SelectGroupColorants();
        FillList();
    });
    // Each section of the file is a colorant group, named in the box as in the file, except the
    // section called COLGROUP. SelectGroupColorants later uses the shown text as the section name.
    for (const std::string& s : plat::ProfileSections(ColGroupFile()))
        if (!plat::EqualsNoCase(s, "COLGROUP"))
            m_pGroup->addItem(plat::ToQ(s));
    if (m_pGroup->count() > 0)
        m_pGroup->setCurrentIndex(0);
    else
        m_pGroup->setEnabled(false);
    m_pGroup->show();

    // Makes a hidden can that sends its id as a command. Scale and capacity of 100 make m_dLevel a
    // percentage, which suits the colorants; OnNotify replaces these figures for the can sizes.
    auto makeCan = [this, external](int id, const QRect& r) {
        auto* b = new CCanButton(this);
        b->setObjectName(QString::number(id));
        b->setGeometry(r);
        b->SetFrameWidth(2);
        b->SetButtonMode(CPicButton::ModeToggle);
        b->SetDrawRect(QRect(0, 46, 40, 20));
        if (CTessoraShell* shell = TheShell(); shell && shell->m_pFontNormal)
            b->SetFont(shell->m_pFontNormal.get());
        b->m_bCaptionArea = TRUE;
        b->m_dScale = 100;
        b->m_dCapacity = 100;
        b->m_dReserve = 0;
        b->m_dLevel = 100;
        b->setEnabled(!external);
        connect(b, &QAbstractButton::clicked, this, [this, id] { SendMessage(WM_COMMAND, WPARAM(id), 0); });
        b->hide();
        return b;
    };
    for (int i = 0; i < 8; ++i) {
        m_sizes[size_t(i)] = makeCan(kCmdCanSizeFirst + i, QRect(310 + 40 * i, 100, 40, 66));
        m_sizes[size_t(i)]->m_crFill = 0xEEE7BB;
    }
    // Four rows of eight: colorant 9 sits at x 350, y 237, and colorant 31 ends at y 435, just
    // inside the frame drawn by paintEvent. Ids and array indexes run in step, which is how
    // WindowProc turns an id back into n.
    for (int n = 0; n < 32; ++n)
        m_colorants[size_t(n)] = makeCan(kCmdColorantFirst + n, QRect(310 + 40 * (n % 8), 171 + 66 * (n / 8), 40, 66));
    return TRUE;
}

void CFormulaChild::OnActivate(BOOL)
{
    if (m_pHost)
        m_pHost->SetMenuState(FALSE, FALSE);
    if (m_bFirst) {
        // Cleared before the call, so an activation that arrives while the product is loading does
        // not load it again. Later activations leave the user's choices alone.
        m_bFirst = false;
        OnNotify(WM_USER + 4, 0);
    }
}

LRESULT CFormulaChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // The low 16 bits carry the control id. A command that matches no branch still returns 0
        // and does not reach the base class.
        const int id = int(wParam & 0xFFFF);
        if (id == kCmdMatch)
            OnMatch();
        else if (id == kCmdChooseColor)
            OnChooseColor();
        else if (id == kCmdProducts)
            OnProducts();
        else if (id == kCmdManualSelection)
            OnManualSelection();
        else if (id == kCmdAutoSelection)
            OnAutoSelection();
        else if (id >= kCmdColorantFirst && id <= kCmdColorantLast)
            OnColorant(id - kCmdColorantFirst);
        else if (id >= kCmdCanSizeFirst && id <= kCmdCanSizeLast)
            OnCanSize(id - kCmdCanSizeFirst);
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

// Keeps the check and the background colour in step. The fill level is left to the callers,
// because can sizes show their capacity whether pressed or not.
void CFormulaChild::SetPressed(CCanButton* b, bool pressed)
{
    b->SetCheck(pressed ? 1 : 0);
    b->SetBackColor(pressed ? 0xDCDCDC : 0xC0C0C0);
}

// Reloads the page for the app's current product: asks the link for its data, then fills the
// colorants, bases and can sizes, and ends with automatic selection and a fresh list. Returns
// FALSE for another code, for no product, and for a product without a calculator group unless the
// mode is 1.
BOOL CFormulaChild::OnNotify(WPARAM code, LPARAM)
{
    if (code != WM_USER + 4)
        return FALSE;
    // Closes the pages on top until this one is current. The loop also ends when no page is left
    // or when CloseChild refuses.
    if (m_pHost)
        while (m_pHost->CurrentPage() && m_pHost->CurrentPage() != this && m_pHost->CloseChild(TRUE, FALSE)) {
        }
    CTessoraApp* app = TheApp();
    m_pProduct = app ? app->GetProduct(app->m_nCurProduct) : nullptr;
    // A missing app also ends here, since the product is then null, so the lines below may use app
    // without a test.
    if (!m_pProduct)
        return FALSE;
    const int mode = app->m_nColorMatching;
    if (!m_pProduct->HasCalcGroup() && mode != 1)
        return FALSE;
    m_pProductText->setText(plat::ToQ(m_pProduct->m_strDescr));
    m_nError = 0;
    int result = 0;
    if (mode == 1) {
        CFormulaRec scratch;
        // The first argument is 0 here and 1 in OnMatch, where the formula is wanted. The scratch
        // formula is dropped.
        result = MatchSimulated(0, *m_pProduct, scratch);
    } else if (mode == 2) {
        result = GetCalculatorProductInfo(*m_pProduct);
    }
    // An unconnected link is no error: the product has no calculator
    // information then.
    if (result != 0 && result != MatchLinks::kNotAvailable) {
        plat::MessageBox(FormatText(Text(184), {(long long)result}), {}, MB_OK, this);
        // A stored error keeps the match button disabled further down. kNotAvailable leaves
        // m_nError at 0.
        m_nError = result;
    }
    const bool external = mode == 3;
    for (auto& b : m_colorants) {
        b->hide();
        // SelectGroupColorants and GetMatchRequest take a null m_pColorant to mean an unused
        // button, so colorants of the previous product must not linger.
        b->m_pColorant = nullptr;
    }
    int next = 0;
    const int group = m_pProduct->m_nGroup;
    const int count = app->CountColorantsOfGroup(group);
    for (int i = 0; i < count && next < 32; ++i) {
        CColorantRec* c = app->GetColorantOfGroup(group, i);
        if (!c)
            continue;
        // With calculator information, colorants it doesn't list get no button. Buttons are filled
        // without gaps: if the group holds A, B and C and B is not listed, A goes on button 0 and
        // C on button 1. The codes must match exactly, including case.
        if (m_pProduct->CalcInfoLoaded) {
            bool listed = false;
            for (int k = 0; k < m_pProduct->CalcColorantCount && k < 32; ++k)
                listed = listed || m_pProduct->CalcColorants[k] == c->m_strCode;
            if (!listed)
                continue;
        }
        CCanButton* b = m_colorants[size_t(next)];
        b->m_pColorant = c;
        b->m_crFill = c->m_crColor;
        b->setToolTip(plat::ToQ(c->m_strName));
        m_groupPos[size_t(next)] = i;
        b->SetWindowText(c->m_strCode);
        b->show();
        ++next;
    }
    m_pBase->clear();
    // The first entry stands for no particular base. Its data of -1 becomes BaseIndex in
    // GetMatchRequest, while the calculator's bases carry their index in CalcBases.
    m_pBase->addItem(plat::ToQ(Text(356)), -1);
    for (auto& b : m_sizes)
        b->hide();
    if (m_pProduct->CalcInfoLoaded) {
        for (int k = 0; k < m_pProduct->CalcBaseCount && k < 32; ++k)
            m_pBase->addItem(plat::ToQ(m_pProduct->CalcBases[k]), k);
        DWORD largest = 0;
        for (int i = 0; i < m_pProduct->CalcSizeCount && i < 8; ++i)
            largest = std::max(largest, m_pProduct->CalcSizes[i]);
        for (int i = 0; i < m_pProduct->CalcSizeCount && i < 8; ++i) {
            CCanButton* b = m_sizes[size_t(i)];
            // All cans share the largest size as scale, so sizes of 1000 and 5000 both get a scale
            // of 5000 with their own capacity. The caption divides by 1000: 2500 with the unit "l"
            // reads "2.5 l".
            b->m_dScale = largest;
            b->m_dCapacity = b->m_dLevel = m_pProduct->CalcSizes[i];
            b->SetWindowText(FormatDoubleC("%g", m_pProduct->CalcSizes[i] / 1000.0) + " " + m_pProduct->CalcSizeUnit);
            b->show();
        }
        // With the calculator data loaded, modes 1 and 2 can match, provided the link reported no
        // error.
        m_pMatch->setEnabled(m_nError == 0 && (mode == 1 || mode == 2));
    } else {
        std::string line, last;
        int added = 0;
        // BASES.DAT: product code, tab, base name a line.
        if (FILE* fp = std::fopen(plat::FindPath(app->m_strBasesFile).c_str(), "rb")) {
            while (added < 32 && ReadLine(fp, line)) {
                if (line.size() > 1024)
                    line.resize(1024);
                std::vector<std::string> fields;
                SplitFields(line, fields, 16, '\t', false);
                if (fields.size() < 2 || !plat::EqualsNoCase(fields[0], m_pProduct->m_strCode))
                    continue;
                // A name is compared only with the last one added, ignoring case, so repeats drop
                // out only when they follow each other: A, a, B, A gives A, B, A.
                if (!last.empty() && (IsBlank(fields[1]) || plat::EqualsNoCase(fields[1], last)))
                    continue;
                // The simulated link's base list holds the same names: its
                // index lets a base chosen by hand reach a new formula.
                int index = -1;
                for (int k = 0; k < m_pProduct->CalcBaseCount && k < 32 && index < 0; ++k)
                    if (m_pProduct->CalcBases[k] == fields[1])
                        index = k;
                m_pBase->addItem(plat::ToQ(fields[1]), index);
                last = fields[1];
                ++added;
            }
            std::fclose(fp);
        }
        long largest = 0;
        for (const std::string& s : m_pProduct->m_strSizes)
            if (!IsBlank(s))
                largest = std::max(largest, long(StrToDouble(s) * 1000));
        for (int i = 0; i < 5; ++i) {
            const std::string& s = m_pProduct->m_strSizes[i];
            // A blank size leaves its button hidden and moves no other one up, so a button's index
            // stays the index of the size in m_strSizes.
            if (IsBlank(s))
                continue;
            CCanButton* b = m_sizes[size_t(i)];
            b->m_dScale = double(largest);
            b->m_dCapacity = b->m_dLevel = double(long(StrToDouble(s) * 1000));
            b->SetWindowText(s);
            b->show();
        }
        // Mode 2 depends on the calculator information, which is absent in this branch, so it is
        // left out here.
        m_pMatch->setEnabled(m_nError == 0 && (mode == 1 || mode == 3));
    }
    m_pBase->setCurrentIndex(0);
    for (auto& b : m_sizes) {
        SetPressed(b, false);
        b->setEnabled(!external);
    }
    OnCanSize(0);
    // OnAutoSelection returns at once when its button is already checked. Clearing the check first
    // makes it run in full, which selects the colorants and fills the list for the new product.
    m_pAuto->SetCheck(0);
    m_pManual->SetCheck(0);
    OnAutoSelection();
    update();
    return TRUE;
}

bool CFormulaChild::IsManual() const
{
    return m_pManual && m_pManual->GetCheck();
}

// The checks must change before SelectGroupColorants and FillList are called: the first reads
// m_pAuto to decide which colorants can be clicked, the second reads it through GetMatchRequest to
// decide whether a base is fixed. The base box is locked, as automatic selection fixes none.
void CFormulaChild::OnAutoSelection()
{
    if (m_pAuto->GetCheck())
        return;
    CTessoraShell* shell = TheShell();
    m_pManual->SetCheck(0);
    m_pManual->SetBackColor(0xC0C0C0);
    m_pAuto->SetCheck(1);
    m_pAuto->SetBackColor(0xDCDCDC);
    if (shell) {
        m_pManual->SetFont(shell->m_pFontNormal.get());
        m_pAuto->SetFont(shell->m_pFontBold.get());
    }
    m_pManual->update();
    m_pAuto->update();
    SelectGroupColorants();
    m_pBase->setEnabled(false);
    update(kChip);
    FillList();
}

// Mirror of OnAutoSelection, with the same order of steps. Going manual also presses the group's
// colorants afresh, so earlier single changes are lost, and it opens the base box unless the
// matching is external.
void CFormulaChild::OnManualSelection()
{
    if (m_pManual->GetCheck())
        return;
    CTessoraShell* shell = TheShell();
    m_pAuto->SetCheck(0);
    m_pAuto->SetBackColor(0xC0C0C0);
    m_pManual->SetCheck(1);
    m_pManual->SetBackColor(0xDCDCDC);
    if (shell) {
        m_pAuto->SetFont(shell->m_pFontNormal.get());
        m_pManual->SetFont(shell->m_pFontBold.get());
    }
    m_pManual->update();
    m_pAuto->update();
    SelectGroupColorants();
    const bool external = TheApp() && TheApp()->m_nColorMatching == 3;
    m_pBase->setEnabled(!external);
    update(kChip);
    FillList();
}

// Presses the shown colorants named by the chosen group and releases the others. With no group, or
// an empty one, all shown colorants are pressed.
void CFormulaChild::SelectGroupColorants()
{
    std::vector<std::string> codes;
    if (m_pGroup->count() > 0) {
        const std::string section = plat::FromQ(m_pGroup->currentText());
        // Codes are stored under the keys 1, 2, 3 and so on, and the first blank value ends the
        // list: with keys 1, 2 and 4 only the first two are read.
        for (int k = 1;; ++k) {
            const std::string v =
                GetProfileString(section.c_str(), std::to_string(k).c_str(), "", ColGroupFile(), 1024);
            if (IsBlank(v))
                break;
            codes.push_back(TrimString(v));
        }
    }
    const bool autoSel = m_pAuto->GetCheck() != 0;
    const bool external = TheApp() && TheApp()->m_nColorMatching == 3;
    for (auto& b : m_colorants) {
        // isVisibleTo asks whether the button was hidden itself, so the test also works while the
        // page is not yet on screen.
        if (!b->isVisibleTo(this) || !b->m_pColorant)
            continue;
        bool selected = codes.empty();
        for (const std::string& c : codes)
            selected = selected || plat::EqualsNoCase(c, b->m_pColorant->m_strCode);
        if (selected) {
            SetPressed(b, true);
            b->m_dLevel = 100;
            // Only manual selection lets the user release a pressed colorant, and not one with
            // m_bFlagW set. Colorants outside the group are disabled in both modes.
            b->setEnabled(!autoSel && !external && !b->m_pColorant->m_bFlagW);
        } else {
            SetPressed(b, false);
            b->m_dLevel = 0;
            b->setEnabled(false);
        }
        b->m_crFill = b->m_pColorant->m_crColor;
        b->update();
    }
}

// Toggles one colorant, with its level following the check (100 pressed, 0 released). n indexes
// the array directly, so it must be 0 to 31; WindowProc checks the id range first.
void CFormulaChild::OnColorant(int n)
{
    CCanButton* b = m_colorants[size_t(n)];
    if (!b)
        return;
    const bool pressed = b->GetCheck() != 0;
    SetPressed(b, !pressed);
    b->m_dLevel = pressed ? 0 : 100;
    update(kChip);
    b->update();
    FillList();
}

// Works as a radio group: pressing a can releases the others, and pressing the current one again
// changes nothing. The list is not refilled, because the ranking takes no account of the size.
void CFormulaChild::OnCanSize(int i)
{
    CCanButton* b = m_sizes[size_t(i)];
    if (b && !b->GetCheck()) {
        SetPressed(b, true);
        b->update();
        for (auto& o : m_sizes)
            if (o != b && o->GetCheck()) {
                SetPressed(o, false);
                o->update();
            }
    }
    update(kChip);
}

// Turns the state of the controls into a request and fails only when there is no product.
// SizeIndex is the first pressed can, or -1 if none is pressed, and BaseIndex is the data of the
// chosen entry, not its row in the box.
BOOL CFormulaChild::GetMatchRequest(CMatchRequest& r) const
{
    if (!m_pProduct)
        return FALSE;
    r.BaseFixed = m_pAuto->GetCheck() ? 0 : 1;
    r.SizeIndex = -1;
    for (int i = 0; i < 8; ++i)
        if (m_sizes[size_t(i)]->GetCheck()) {
            r.SizeIndex = i;
            break;
        }
    r.BaseIndex = m_pBase->currentIndex() >= 0 ? m_pBase->currentData().toInt() : -1;
    for (DWORD& c : r.Colorants)
        c = 0;
    if (m_pProduct->CalcInfoLoaded) {
        // Colorants is indexed by the calculator's own order here, not by button: if
        // CalcColorants[3] sits on button 1, the check of button 1 goes into Colorants[3]. A
        // listed colorant without a button stays 0. Without calculator data, the button number is
        // the index.
        for (int j = 0; j < m_pProduct->CalcColorantCount && j < 32; ++j)
            for (const auto& b : m_colorants)
                if (b->m_pColorant && b->m_pColorant->m_strCode == m_pProduct->CalcColorants[j])
                    r.Colorants[j] = b->GetCheck() ? 1 : 0;
    } else {
        for (int n = 0; n < 32; ++n)
            r.Colorants[n] = m_colorants[size_t(n)]->GetCheck() ? 1 : 0;
    }
    return TRUE;
}

int CFormulaChild::CurSel() const
{
    // Without the list control (not registered) the page keeps the choice.
    if (m_list && m_list->IsCreated())
        return int(m_list->GetCurSel());
    return m_rows.empty() ? -1 : m_nSel;
}

// Ranks the product's archive against the sample and rebuilds m_rows, m_codes and the list control
// together. Override cursors stack in Qt, so each way out must restore the one set here.
void CFormulaChild::FillList()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_rows.clear();
    m_codes.clear();
    m_nSel = 0;
    if (m_list)
        m_list->ResetContent();
    CTessoraApp* app = TheApp();
    CMatchRequest request;
    if (!app || !GetMatchRequest(request)) {
        plat::Beep();
        PublishRows();
        QApplication::restoreOverrideCursor();
        return;
    }
    RankOptions o;
    o.colorSort = GetProfileInt("Options", "ColorSort", 0, app->m_strProfile);
    o.limitS = GetProfileDouble("Options", "LimitS", 1.0, app->m_strProfile);
    o.limitE = GetProfileDouble("Options", "LimitE", 5.0, app->m_strProfile);
    o.baseFixed = request.BaseFixed != 0;
    // The options hold pointers to these two, so they are declared out here to outlive the ranking
    // call.
    std::string base;
    std::vector<std::string> colorants;
    if (o.baseFixed) {
        if (m_pProduct->CalcInfoLoaded) {
            // An index of -1, from the first entry, leaves o.base unset, and the ranking then gets
            // no base name.
            if (request.BaseIndex >= 0 && request.BaseIndex < m_pProduct->CalcBaseCount && request.BaseIndex < 32) {
                base = m_pProduct->CalcBases[request.BaseIndex];
                o.base = &base;
            }
            for (int k = 0; k < m_pProduct->CalcColorantCount && k < 32; ++k)
                colorants.push_back(m_pProduct->CalcColorants[k]);
            o.colorants = &colorants;
        } else if (m_pBase->currentIndex() > 0) {
            // A base of BASES.DAT chosen by hand filters as well.
            base = plat::FromQ(m_pBase->currentText());
            o.base = &base;
        }
    }
    std::vector<COLORLISTENTRY> entries;
    // The archive is named after the product code. A code that does not make a plain file name
    // leaves entries empty, and the list comes up empty.
    if (plat::IsPlainFileName(m_pProduct->m_strCode + ".BIN"))
        RankArchiveColors(app->m_strBinDir + m_pProduct->m_strCode + ".BIN", m_pSpectre, m_lab, o, entries);
    if (m_list)
        m_list->SetRedraw(false);
    for (const COLORLISTENTRY& e : entries) {
        const std::string code = RecText(e.rec.Code), name = RecText(e.rec.Name);
        // A row is four fields split by tabs. Code A1, name Sand, quantity 2500, unit l and
        // difference 1.24 give "A1-Sand", "2.5 l", "1.2" and "$(COL)" with the colour as a decimal
        // number. paintEvent reads that last field back, so the mark and its place must agree with
        // it.
        std::string row = (IsBlank(name) || name == code) ? code : code + "-" + name;
        row += "\t" + FormatDoubleC("%g", e.rec.BaseQuantity / 1000.0) + " " + RecText(e.rec.BaseUnit);
        row += "\t" + FormatDoubleC("%.01f", e.dColorDifference);
        row += "\t$(COL)" + std::to_string(int(LabScreen(e.rec.Lab)));
        m_rows.push_back(row);
        m_codes.push_back(code);
        if (m_list)
            m_list->AddRow(row, code);
    }
    if (m_list) {
        m_list->SetRedraw(true);
        if (!entries.empty())
            m_list->SetCurSel(0);
    }
    ShellTrace("RANKED " + std::to_string(entries.size()) + (entries.empty() ? "" : " first " + m_codes.front()));
    // Also done when nothing was found, so the published property does not keep the rows of an
    // earlier ranking.
    PublishRows();
    update();
    QApplication::restoreOverrideCursor();
}

void CFormulaChild::PublishRows()
{
    QStringList rows;
    for (const std::string& r : m_rows)
        rows << plat::ToQ(r);
    setProperty("rows3605", rows);
}

// The list keeps only codes, so the full record is read again from the archive before a colour
// page is opened on it. Nothing happens without a valid selection or if the code is no longer
// found.
void CFormulaChild::OnChooseColor()
{
    const int sel = CurSel();
    CTessoraApp* app = TheApp();
    if (sel < 0 || size_t(sel) >= m_codes.size() || !app || !m_pProduct)
        return;
    ARCHIVE* ar = plat::IsPlainFileName(m_pProduct->m_strCode + ".BIN")
                      ? ArchiveOpen(app->m_strBinDir + m_pProduct->m_strCode + ".BIN")
                      : nullptr;
    COLORREC rec;
    const bool found = ar && ArchiveFind(ar, m_codes[size_t(sel)].c_str(), &rec);
    // Closed before the result is tested, so the archive is released on both paths. rec is a local
    // record and is used after this.
    ArchiveClose(ar);
    if (!found)
        return;
    auto* page = new CColorChild;
    page->m_bEditable = TRUE;
    page->m_bArchiveColor = FALSE;
    if (!page->SetColor(&rec) || !m_pHost) {
        plat::Beep();
        // The page has not been handed to the host yet, so it must be deleted here.
        delete page;
        return;
    }
    CFormulaRec* f = page->GetFormula();
    // Adds a line with the difference between sample and chosen colour after whatever note the
    // record brought along.
    f->m_strNote += Text(191) + ": " + FormatDoubleC("%.01f", ColorDifference(m_lab, rec.Lab)) + "\r\n";
    f->m_strDate = TodayText();
    if (!m_pHost->OpenChild(page, FALSE))
        plat::Beep();
}

// Asks the link chosen by m_nColorMatching for a formula and opens it on a new, already modified
// colour page. Modes 1 and 2 receive the choices made on this page; mode 3 gets only the product
// and the measurement.
void CFormulaChild::OnMatch()
{
    CTessoraApp* app = TheApp();
    if (!app || !m_pProduct)
        return;
    const int mode = app->m_nColorMatching;
    if (!m_pProduct->HasCalcGroup() && mode != 1)
        return;
    CFormulaRec formula;
    CMatchRequest request;
    int code = 0;
    if (mode == 1 || mode == 2) {
        if (!GetMatchRequest(request))
            code = 99;
        else if (mode == 1)
            code = MatchSimulated(1, request, m_lab, *m_pProduct, formula);
        else
            code = MatchWithCalculator(1, m_pProduct->CalcGroup(), m_pProduct->CalcProduct(), request, m_strDescription,
                                       m_pSpectre, m_lab, *m_pProduct, formula);
    } else if (mode == 3) {
        code = MatchWithExternalProgram(1, m_pProduct->CalcGroup(), m_strDescription, m_pSpectre, m_lab, *m_pProduct,
                                        formula);
    } else {
        code = 99;
    }
    // 99 is set here for a missing request or an unknown mode. An empty formula gets the same
    // general message, so a link's own code is shown only when it returned a formula as well: code
    // 5 with an empty formula shows text 207, not the number.
    if (formula.IsEmpty() || code == 99) {
        plat::MessageBox(Text(207), {}, MB_OK | MB_ICONEXCLAMATION, this);
        return;
    }
    if (code != 0) {
        plat::MessageBox(FormatText(Text(184), {(long long)code}), {}, MB_OK, this);
        return;
    }
    auto* page = new CColorChild;
    page->m_bEditable = TRUE;
    page->m_bArchiveColor = FALSE;
    page->m_bModified = TRUE;
    if (mode == 2)
        page->m_match.Clear();
    if (!page->SetFormula(&formula, m_pProduct->m_nGroup, 0) || !m_pHost) {
        plat::Beep();
        delete page;
        return;
    }
    CFormulaRec* f = page->GetFormula();
    f->m_strDate = TodayText();
    // At most 31 bytes of the sample's description become both code and name of the new colour.
    SetRecText(f->m_Color.Code, m_strDescription.substr(0, 31));
    SetRecText(f->m_Color.Name, m_strDescription.substr(0, 31));
    if (!m_pHost->OpenChild(page, FALSE))
        plat::Beep();
}

// Opens the product page in return mode, passing on the group this page was opened with, or -1 if
// it got none.
void CFormulaChild::OnProducts()
{
    if (CTessoraApp* app = TheApp())
        app->m_nColorReturn = 2;
    if (m_pHost)
        m_pHost->OpenNamedPage("CProdChild", PageArgs()
                                                 .Set("group", Args().GetInt("group", -1))
                                                 .Set("groupName", Args().Get("groupName"))
                                                 .Set("mode", "return"));
}

void CFormulaChild::paintEvent(QPaintEvent* e)
{
    CChildWnd::paintEvent(e);
    // Before Create the list and the column widths don't exist yet, so there is nothing to lay
    // out.
    if (!m_list)
        return;
    QPainter p(this);
    CTessoraShell* shell = TheShell();
    CTessoraApp* app = TheApp();
    // Dark top and left edges with light bottom and right ones make the frame look sunken.
    auto frame = [&](const QRect& r) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    frame(Rect(5, 90, 300, 440));
    frame(Rect(305, 5, 635, 440));
    if (shell && shell->m_pFontBold)
        p.setFont(*shell->m_pFontBold);
    p.setPen(Qt::black);
    p.drawText(QRect(kChip.left(), kChip.top() - 22, kChip.width(), 20), Qt::AlignHCenter | Qt::AlignBottom,
               plat::ToQ(Text(199)));
    if (shell && shell->m_pFontNormal)
        p.setFont(*shell->m_pFontNormal);
    const int pezz = app ? GetProfileInt("Layout", "ListPezz", 1, app->m_strProfile) : 1;
    const int sort = app ? GetProfileInt("Options", "ColorSort", 0, app->m_strProfile) : 0;
    p.drawText(QRect(10, 220, 150, 20), Qt::AlignLeft | Qt::AlignBottom, plat::ToQ(Text(64)));
    const long c0 = m_colWidth[0], c1 = m_colWidth[1], c2 = m_colWidth[2];
    if (pezz)
        p.drawText(QRect(10 + int(c0), 220, 100, 20), Qt::AlignLeft | Qt::AlignBottom, plat::ToQ(Text(198)));
    // Right-aligned at the end of the third column, where the differences stand. With widths 132,
    // 39 and 39 the heading ends 210 pixels into the list.
    p.drawText(QRect(10, 220, int(c0 + c1 + c2), 20), Qt::AlignRight | Qt::AlignBottom,
               sort == 0 ? QString::fromUtf8("\u0394E") : QString::fromUtf8("\u0394"));
    p.drawText(QRect(305, 48, 162, 20), Qt::AlignRight | Qt::AlignTop, plat::ToQ(Text(357)));
    p.drawText(QRect(5, 48, 75, 20), Qt::AlignRight | Qt::AlignTop, plat::ToQ(Text(239)));

    // The chips: the sample, and the selected colour on the right half.
    const int sel = CurSel();
    const std::string row = sel >= 0 && size_t(sel) < m_rows.size() ? m_rows[size_t(sel)] : std::string();
    const size_t col = row.find("$(COL)");
    const QColor measured = Rgb(LabScreen(m_lab));
    // With no selected row the sample fills the whole chip. Otherwise it gets the left 142 of the
    // 285 pixels and the chosen colour the remaining 143, so the odd pixel is not left unpainted.
    if (col == std::string::npos) {
        p.fillRect(kChip, measured);
    } else {
        p.fillRect(QRect(kChip.left(), kChip.top(), kChip.width() / 2, kChip.height()), measured);
        p.fillRect(
            QRect(kChip.left() + kChip.width() / 2, kChip.top(), kChip.width() - kChip.width() / 2, kChip.height()),
            Rgb(COLORREF(StrToInt(row.substr(col + 6)))));
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // Qt draws a rectangle's outline one pixel beyond its width and height, so it is shrunk by one
    // to stay on the chip.
    p.drawRect(kChip.adjusted(0, 0, -1, -1));
    const QRect captions(kChip.left(), kChip.bottom() + 1, kChip.width(), 40);
    p.drawText(captions, Qt::AlignLeft | Qt::AlignTop, plat::ToQ(Text(200)) + "\n" + plat::ToQ(m_strDescription));
    if (col != std::string::npos && size_t(sel) < m_codes.size())
        p.drawText(captions, Qt::AlignRight | Qt::AlignTop,
                   plat::ToQ(Text(201)) + "\n" + plat::ToQ(m_codes[size_t(sel)]));
}
