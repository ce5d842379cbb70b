/*
 * Ranks the colours of one product's archive by their difference from a reference colour, lists
 * the nearest and paints the reference beside the selected row. The first activation calls
 * OnNotify, which reads the current product and its archive path and starts Search. Search ranks
 * once into m_candidates, and FillList shows the first part of that list, so a new count needs no
 * new ranking. Each row carries its index into m_candidates, through which painting and opening
 * find the record; whoever changes the candidates must therefore refill the list.
 */
#include "tessora/screens/ColorSearchChild.h"

#include "tessora/core/ColorArchive.h"
#include "tessora/core/ColorRanking.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/screens/ChoiseChild.h"
#include "tessora/screens/ColorChild.h"
#include "tessora/screens/ColorChipPanel.h"
#include "tessora/screens/ColorChoiceModel.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellCommands.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/PicButton.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QComboBox>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>

TESSORA_IMPLEMENT_PAGE(CColorSearchChild)

namespace {

// Holds a 20-pixel title strip and 135 pixels of colour below it. It is also the region repainted
// on a selection change, so anything drawn for the selection has to stay inside it.
const QRect kSwatch(10, 80, 620, 155);
// The position here is the count box's index. Create and ResultCount both rely on there being four
// entries.
const int kCounts[4] = {10, 25, 50, 100};

std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Takes edges, not sizes, with right and bottom outside the rectangle: Rect(10, 10, 110, 35) is
// 100 wide and 25 high.
QRect Rect(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

// The packed colour has red in its lowest byte, so 0x204080 gives red 128, green 64 and blue 32.
// Without the application there is no monitor data to convert with, and black is returned.
QColor Screen(const double lab[3])
{
    const CTessoraApp* app = TheApp();
    if (!app)
        return Qt::black;
    LabValue v{lab[0], lab[1], lab[2]};
    int out = 0;
    const uint32_t c = ovLabToRGB(&v, &app->m_Monitor, &app->m_Gamma, &out);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

CColorSearchChild::CColorSearchChild()
{
    m_reference.Size = COLORREC_SIZE;
}

CColorSearchChild::~CColorSearchChild() = default;

// Makes either a command button or a flat, left-aligned label. A label gets no click connection,
// so its id serves just as object name. The page is the Qt parent and deletes the button.
CPicButton* CColorSearchChild::MakeButton(int id, const QRect& rect, const std::string& text, bool label)
{
    CTessoraShell* shell = TheShell();
    auto* b = new CPicButton(this);
    b->setObjectName(QString::number(id));
    b->setGeometry(rect);
    b->SetWindowText(text);
    b->SetTextColor(0);
    if (shell && shell->m_pFontBold)
        b->SetFont(shell->m_pFontBold.get());
    if (label) {
        b->SetButtonMode(CPicButton::ModePlain);
        b->SetFrameWidth(0);
        b->SetBackColor(0xFFFFFF);
        b->SetStyle(CPicButton::StyleVCenter | CPicButton::StyleLeft);
        b->SetDrawRect(QRect(5, 0, rect.width() - 10, rect.height()));
    } else {
        b->SetFrameWidth(2);
        b->SetStyle(CPicButton::StyleVCenter);
        // Clicks take the same road as any other command message: the id travels in wParam and
        // WindowProc picks the handler.
        connect(b, &QAbstractButton::clicked, this, [this, id] { SendMessage(WM_COMMAND, WPARAM(id), 0); });
    }
    b->show();
    return b;
}

BOOL CColorSearchChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    SetBackBitmap(background);
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    MakeButton(kCmdReference, Rect(10, 10, 110, 35), Text(490), false);
    m_pReference = MakeButton(4001, Rect(120, 10, 630, 35), "", true);
    MakeButton(kCmdProduct, Rect(10, 45, 110, 70), Text(147), false);
    m_pProductLabel = MakeButton(4003, Rect(120, 45, 630, 70), "", true);

    m_pList = new CColorListCtrl(this);
    m_pList->setObjectName("4004");
    m_pList->setGeometry(Rect(10, 245, 630, 430));
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Leaves room for the vertical scroll bar, so that no horizontal one is needed. With a
    // 16-pixel bar w is 602 and the columns get 120, 180, 60 and 240; rounding down keeps their
    // sum within w.
    const int w = 620 - m_pList->verticalScrollBar()->sizeHint().width() - 2;
    m_pList->InsertColumn(0, Text(90), LVCFMT_LEFT, w * 20 / 100);
    m_pList->InsertColumn(1, Text(91), LVCFMT_LEFT, w * 30 / 100);
    m_pList->InsertColumn(2, Text(191), LVCFMT_RIGHT, w * 10 / 100);
    m_pList->InsertColumn(3, Text(490), LVCFMT_CENTER, w * 40 / 100);
    m_pList->SetColorColumn(3);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { update(kSwatch); });
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnChooseColor(); });
    m_pList->show();

    m_pCount = new QComboBox(this);
    m_pCount->setObjectName("4005");
    m_pCount->setGeometry(Rect(10, 440, 210, 466));
    if (CTessoraShell* shell = TheShell(); shell && shell->m_pFontNormal)
        m_pCount->setFont(*shell->m_pFontNormal);
    CTessoraApp* app = TheApp();
    // A stored value that is not among kCounts leaves index 0 selected: 30 in the file shows 10
    // results, while a missing entry gives 25.
    const int stored = app ? GetProfileInt("ColorSearch", "Results", 25, app->m_strIniFile) : 25;
    int selected = 0;
    for (int i = 0; i < 4; ++i) {
        m_pCount->addItem(plat::ToQ(FormatText(Text(520), {(long long)kCounts[i]})), kCounts[i]);
        if (kCounts[i] == stored)
            selected = i;
    }
    m_pCount->setCurrentIndex(selected);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so restoring
    // the stored count writes nothing back and does not fill the list before a search.
    connect(m_pCount, QOverload<int>::of(&QComboBox::activated), this, [this] { OnResultCount(); });
    m_pCount->show();
    MakeButton(kCmdChooseColor, Rect(470, 440, 630, 470), Text(37), false);
    return TRUE;
}

// Looks at the low 16 bits of wParam alone. A WM_COMMAND with an unknown id is also answered with
// 0 and does not reach the base class.
LRESULT CColorSearchChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        switch (int(wParam & 0xFFFF)) {
        case kCmdReference:
            OnChooseReference();
            break;
        case kCmdProduct:
            OnChooseProduct();
            break;
        case kCmdChooseColor:
            OnChooseColor();
            break;
        default:
            break;
        }
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

// Runs the first search once; later activations just reset the menu state. The flag is set before
// OnNotify because that call closes other pages and could bring this one to activation again.
void CColorSearchChild::OnActivate(BOOL)
{
    if (m_pHost)
        m_pHost->SetMenuState(FALSE, FALSE);
    if (!m_bActivated) {
        m_bActivated = true;
        OnNotify(WM_USER + 4, 0);
    }
}

// Takes up the current product and searches again; codes other than WM_USER + 4 are refused. With
// no current product it returns FALSE and leaves the earlier product and results as they were.
BOOL CColorSearchChild::OnNotify(WPARAM code, LPARAM)
{
    if (code != WM_USER + 4)
        return FALSE;
    // Closes the pages lying over this one until it is current. The loop also ends when a page
    // refuses to close, and the search goes on regardless.
    if (m_pHost)
        while (m_pHost->CurrentPage() && m_pHost->CurrentPage() != this && m_pHost->CloseChild(TRUE, FALSE)) {
        }
    CTessoraApp* app = TheApp();
    const CProductRec* product = app ? app->GetProduct(app->m_nCurProduct) : nullptr;
    if (!product)
        return FALSE;
    m_pProduct = product;
    // Cleared first, so that a product whose code is no plain file name ends with an empty list
    // and not with the previous product's colours.
    m_strArchive.clear();
    if (plat::IsPlainFileName(product->m_strCode + ".BIN"))
        m_strArchive = app->m_strBinDir + product->m_strCode + ".BIN";
    Search();
    return TRUE;
}

// Needs the widgets made by Create. With no archive, or when ranking fails, the candidates stay
// empty, and FillList still runs to remove the old rows.
void CColorSearchChild::Search()
{
    m_pReference->SetWindowText(choice::ColorTitle(m_reference));
    m_pReference->update();
    m_pProductLabel->SetWindowText(m_pProduct ? m_pProduct->m_strDescr : std::string());
    m_pProductLabel->update();
    // Every colour of the archive but those of quality 0, nearest first,
    // however far: the count box cuts the list, so no more are kept than
    // its largest count; the others are counted.
    RankOptions o;
    o.anyQuality = true;
    o.limitE = o.limitS = std::numeric_limits<double>::infinity();
    // Gives 100, which lets the user go from 10 to 100 results without reading the archive again.
    o.keep = size_t(*std::max_element(std::begin(kCounts), std::end(kCounts)));
    std::vector<COLORLISTENTRY> ranked;
    m_candidates.clear();
    m_nRanked = 0;
    if (!m_strArchive.empty() && RankArchiveColors(m_strArchive, nullptr, m_reference.Lab, o, ranked, &m_nRanked))
        for (const COLORLISTENTRY& e : ranked)
            m_candidates.push_back({e.rec, e.dColorDifference});
    FillList();
}

// Falls back to 10 when there is no count box or nothing is selected in it.
int CColorSearchChild::ResultCount() const
{
    const int i = m_pCount ? m_pCount->currentIndex() : -1;
    return i >= 0 && i < 4 ? kCounts[i] : kCounts[0];
}

// Shows the smaller of the candidate count and the chosen count: 37 candidates with 50 asked give
// 37 rows, with 25 asked 25 rows.
void CColorSearchChild::FillList()
{
    m_pList->DeleteAllItems();
    const size_t n = std::min(m_candidates.size(), size_t(ResultCount()));
    for (size_t i = 0; i < n; ++i) {
        const COLORREC& rec = m_candidates[i].rec;
        const int row = m_pList->InsertItem(int(i), RecText(rec.Code));
        m_pList->SetItemText(row, 1, RecText(rec.Name));
        m_pList->SetItemText(row, 2, FormatDoubleC("%.02f", m_candidates[i].dE));
        LabValue lab{rec.Lab[0], rec.Lab[1], rec.Lab[2]};
        m_pList->SetItemLab(row, &lab);
        // The index into m_candidates, read back by paintEvent and OnChooseColor.
        m_pList->SetItemData(row, LPARAM(i));
    }
    ShellTrace("SEARCH " + std::to_string(n) + " of " + std::to_string(m_nRanked));
    update(kSwatch);
}

void CColorSearchChild::OnResultCount()
{
    if (CTessoraApp* app = TheApp())
        WriteProfileInt("ColorSearch", "Results", ResultCount(), app->m_strIniFile);
    FillList();
}

// The picker lives on the stack for the modal run and leaves its choice in the application's
// m_ChosenColor, which is read when the run returns 0. Any other result keeps the present
// reference and list.
void CColorSearchChild::OnChooseReference()
{
    if (!m_pHost)
        return;
    CChoiseChild picker;
    picker.m_bPicker = TRUE;
    picker.SetArgs(PageArgs().Set("mode", "picker"));
    try {
        if (m_pHost->RunChildModal(&picker) == 0 && TheApp()) {
            m_reference = TheApp()->m_ChosenColor;
            Search();
        }
    } catch (const CNavException& e) {
        // Code -2 leads to the home command. It is posted, not sent, so that this handler and the
        // picker are finished before the main window acts on it.
        if (e.m_nCode == -2)
            if (auto* main = dynamic_cast<CWnd*>(m_pHost->PageParent()))
                main->PostMessage(WM_COMMAND, kCmdHome, 0);
    }
}

// Starts no search itself: the product is read when OnNotify receives WM_USER + 4. The return mark
// is set before the product page opens.
void CColorSearchChild::OnChooseProduct()
{
    if (CTessoraApp* app = TheApp())
        app->m_nColorReturn = 1;
    if (m_pHost)
        m_pHost->OpenNamedPage("CProdChild", PageArgs()
                                                 .Set("group", Args().GetInt("group", -1))
                                                 .Set("groupName", Args().Get("groupName"))
                                                 .Set("mode", "return"));
}

// Serves both the button and a double click. Without a selected row, or with an index beyond the
// candidates, nothing happens.
void CColorSearchChild::OnChooseColor()
{
    const int row = m_pList->GetSelectedItem();
    if (row < 0)
        return;
    const size_t i = size_t(m_pList->GetItemData(row));
    if (i >= m_candidates.size() || !m_pHost)
        return;
    auto* page = new CColorChild;
    page->m_bEditable = FALSE;
    page->m_bArchiveColor = TRUE;
    page->m_bFromColorCard = TRUE;
    // The colour is set before the page goes to the host. If it is refused, the page still belongs
    // to this method and is deleted here.
    if (!page->SetColor(&m_candidates[i].rec)) {
        plat::Beep();
        delete page;
        return;
    }
    if (!m_pHost->OpenChild(page, FALSE))
        plat::Beep();
}

// Draws over what the base class painted. The selection is looked up afresh through the row's
// index and checked against the candidates, so an empty list shows the reference alone.
void CColorSearchChild::paintEvent(QPaintEvent* e)
{
    CChildWnd::paintEvent(e);
    QPainter p(this);
    if (CTessoraShell* shell = TheShell(); shell && shell->m_pFontNormal)
        p.setFont(*shell->m_pFontNormal);
    const int row = m_pList ? m_pList->GetSelectedItem() : -1;
    const Candidate* selected = nullptr;
    if (row >= 0) {
        const size_t i = size_t(m_pList->GetItemData(row));
        if (i < m_candidates.size())
            selected = &m_candidates[i];
    }
    const QRect top(kSwatch.left(), kSwatch.top(), kSwatch.width(), 20);
    p.setPen(Qt::black);
    p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, plat::ToQ(choice::ColorTitle(m_reference)));
    if (selected)
        p.drawText(top, Qt::AlignRight | Qt::AlignVCenter, plat::ToQ(choice::ColorTitle(selected->rec)));
    const QRect area(kSwatch.left(), kSwatch.top() + 20, kSwatch.width(), kSwatch.height() - 20);
    p.fillRect(area, Screen(m_reference.Lab));
    // Covers the right half of the reference colour: with a width of 620 it starts at x 320 and is
    // 310 wide. Taking the width by subtraction leaves no gap when the width is odd.
    if (selected)
        p.fillRect(QRect(area.left() + area.width() / 2, area.top(), area.width() - area.width() / 2, area.height()),
                   Screen(selected->rec.Lab));
    p.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height, hence the reduction.
    p.drawRect(area.adjusted(0, 0, -1, -1));
}
