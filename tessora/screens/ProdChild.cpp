/*
 * Lets the operator choose a product, either on an HTML page or in a sortable table that a
 * character message swaps with it. Create fills the table and loads the page for the group or
 * trademark; once a marked page is complete, its body is rewritten with the product list. A link
 * on the page and a choice in the table both go through OnLink to ChooseProduct, which checks the
 * product, makes it the current one and leaves the page. The group and trademark decide which page
 * is loaded and are passed on to the building of its list.
 */
#include "tessora/screens/ProdChild.h"

#include "tessora/core/ProductRec.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/screens/ColorChoiceModel.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/PicButton.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QWebEngineView>

#include <fstream>

TESSORA_IMPLEMENT_PAGE(CProdChild)

namespace {

std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Takes edges, not sizes: 50, 40, 590, 420 gives a rectangle 540 wide and 380 high.
QRect Rect(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

// A JavaScript string literal of the text.
QString JsLiteral(const QString& s)
{
    // Each character is escaped once as it is read, so a backslash added for a quote is not
    // doubled later: a"b becomes "a\"b".
    QString out = "\"";
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        // Older JavaScript engines take these two separators as line ends, which would break the
        // literal.
        case 0x2028:
            out += "\\u2028";
            break;
        case 0x2029:
            out += "\\u2029";
            break;
        // Written as an escape so that no tag, such as a closing script tag, stands in the script
        // text; the string's value is the same.
        case '<':
            out += "\\x3c";
            break;
        default:
            out += c;
            break;
        }
    }
    return out + "\"";
}

// The page body is handled as UTF-8, so product texts must be converted before they are put into
// it.
std::string Utf8(const std::string& cp1252)
{
    return plat::ToQ(cp1252).toUtf8().toStdString();
}

} // namespace

CProdChild::CProdChild() = default;
CProdChild::~CProdChild() = default;

BOOL CProdChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    // A group passed in the arguments replaces the member's value; without one that value stays.
    m_nGroup = Args().GetInt("group", m_nGroup);
    if (Args().Has("groupName"))
        m_strTrademark = Args().Get("groupName");
    SetBackBitmap(background);
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    // The table and its button are made hidden below, so the flag must start as true for
    // ToggleView to work the right way round.
    m_bHtmlView = true;
    CTessoraApp* app = TheApp();
    CTessoraShell* shell = TheShell();
    const QFont* bold = shell && shell->m_pFontBold ? shell->m_pFontBold.get() : nullptr;

    m_pList = new CColorListCtrl(this);
    m_pList->setObjectName("3310");
    m_pList->setGeometry(Rect(50, 40, 590, 420));
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setWordWrap(false);
    // The column space is the table's width less 2 and the scroll bar: a bar of 16 leaves 522, and
    // each column gets int(0.33 * 522) = 172. The fixed 500 serves when the viewport has no width
    // yet.
    const int w = m_pList->viewport()->width() > 0 ? 540 - 2 - m_pList->verticalScrollBar()->sizeHint().width() : 500;
    for (int i = 0; i < 3; ++i)
        m_pList->InsertColumn(i, Text(i == 0 ? 239 : (i == 1 ? 147 : 387)), LVCFMT_LEFT, int(0.33 * w));
    m_pList->header()->setSectionsClickable(true);
    // The row data are product pointers, and the list itself supplies the column and direction to
    // sort by.
    auto compare = [](LPARAM a, LPARAM b, CColorListCtrl* list) {
        return choice::CompareListProducts(*reinterpret_cast<const CProductRec*>(a),
                                           *reinterpret_cast<const CProductRec*>(b), list->GetSortColumn(),
                                           list->IsSortAscending());
    };
    connect(m_pList->header(), &QHeaderView::sectionClicked, this,
            [this, compare](int col) { m_pList->SortByColumn(col, compare); });
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnSelect(); });
    const bool special = app && GetProfileInt("Options", "SpecialProd", 0, app->m_strProfile) == 1;
    for (int i = 0; app && i < app->GetProductCount(); ++i) {
        const CProductRec* p = app->GetProduct(i);
        // Products with an S among their flags are listed only when SpecialProd is 1.
        if (!p || (p->m_strFlags.find('S') != std::string::npos && !special))
            continue;
        const int row = m_pList->InsertItem(m_pList->GetItemCount(), app->GetColorGroupName(p->m_nGroup));
        m_pList->SetItemText(row, 1, p->m_strDescr);
        m_pList->SetItemText(row, 2, p->m_strCategory);
        // The row carries the product's address, so sorting does not separate the two. The
        // application must keep its products in place while the table is in use.
        m_pList->SetItemData(row, reinterpret_cast<LPARAM>(p));
    }
    // Set before the sort, because the comparison reads the direction from the list.
    m_pList->SetSortAscending(TRUE);
    m_pList->SortByColumn(0, compare);
    m_pList->hide();

    m_pSelect = new CPicButton(this);
    m_pSelect->setObjectName("3311");
    m_pSelect->setGeometry(Rect(50, 440, 190, 470));
    m_pSelect->SetWindowText(Text(147));
    m_pSelect->SetFrameWidth(2);
    m_pSelect->SetStyle(CPicButton::StyleVCenter);
    m_pSelect->SetTextColor(0);
    if (bold)
        m_pSelect->SetFont(bold);
    connect(m_pSelect, &QAbstractButton::clicked, this, [this] { OnSelect(); });
    m_pSelect->hide();

    if (app) {
        const std::string folder = app->m_strBacksDir + app->m_strLanguage;
        const std::string name = choice::ProductPageName(m_nGroup, m_strTrademark);
        // The name test avoids loading the general page a second time when that was the one that
        // failed.
        if (!LoadPage(folder + name, TRUE, FALSE, TRUE) && name != "PROD.HTM") {
            // The page of every product: its list is not cut to a group or
            // trademark that has no page of its own.
            m_nGroup = -1;
            m_strTrademark.clear();
            LoadPage(folder + "PROD.HTM", TRUE, FALSE, TRUE);
        }
    }
    return TRUE;
}

void CProdChild::OnActivate(BOOL)
{
    if (m_pHost)
        m_pHost->SetMenuState(FALSE, FALSE);
}

LRESULT CProdChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CHAR) {
        if ((lParam & 0xFFFF) == 115)
            ToggleView();
        // Character messages end here, whether or not they switched the view; other messages go to
        // the base class.
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

void CProdChild::ToggleView()
{
    if (m_bHtmlView) {
        // The web view is moved down out of the way instead of being hidden, and moved back to the
        // top when the page returns.
        if (View())
            View()->move(0, 601);
        m_pList->show();
        m_pSelect->show();
        m_pList->raise();
        m_pSelect->raise();
        update();
        m_pList->setFocus();
        m_bHtmlView = false;
    } else {
        m_pList->hide();
        m_pSelect->hide();
        if (View())
            View()->move(0, 0);
        m_bHtmlView = true;
    }
    ShellTrace(std::string("PRODVIEW ") + (m_bHtmlView ? "html" : "list"));
}

// In the table, going back first returns to the page; only from the page does the base class take
// over.
BOOL CProdChild::GoBack()
{
    if (!m_bHtmlView) {
        ToggleView();
        return TRUE;
    }
    return CChildWnd::GoBack();
}

const CProductRec* CProdChild::GetSelectedProduct() const
{
    const int row = m_pList ? m_pList->GetSelectedItem() : -1;
    if (row < 0)
        return nullptr;
    return reinterpret_cast<const CProductRec*>(m_pList->GetItemData(row));
}

// Builds the same kind of link as the page sends, so both ways meet in OnLink. The null source
// makes OnLink take this text as it stands.
void CProdChild::OnSelect()
{
    if (const CProductRec* p = GetSelectedProduct())
        OnLink(nullptr, ("EVENT:COD." + p->m_strCode).c_str());
}

BOOL CProdChild::OnLink(CWebWnd* source, const char* link)
{
    std::string text = link ? link : "";
    // Links from the page arrive upper-cased: the code is taken as written.
    if (source && !source->LinkAsWritten().empty())
        text = source->LinkAsWritten();
    // The search runs on an upper-case copy of equal length, so the position also fits the
    // original text: in event:cod.Ab12 it is 6, and the code from position 10 is Ab12, with its
    // case kept.
    std::string upper = text;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const size_t p = upper.find("COD.");
    if (p == std::string::npos)
        return CChildWnd::OnLink(source, link);
    ChooseProduct(text.substr(p + 4));
    return TRUE;
}

// Looks for an exact match of the code, case included, and takes the first. A refusal beeps,
// returns FALSE and leaves the current product alone.
BOOL CProdChild::ChooseProduct(const std::string& code)
{
    CTessoraApp* app = TheApp();
    CProductRec* product = nullptr;
    for (int i = 0; app && i < app->GetProductCount(); ++i)
        if (app->GetProduct(i)->m_strCode == code) {
            product = app->GetProduct(i);
            break;
        }
    if (!product) {
        plat::Beep();
        ShellTrace("BEEP no product " + code);
        return FALSE;
    }
    if (app->m_nColorReturn == 2 && !product->HasCalcGroup() && app->m_nColorMatching != 1) {
        plat::Beep();
        ShellTrace("BEEP no calculator group " + code);
        return FALSE;
    }
    app->m_nCurProduct = product->m_nIndex >= 0 ? product->m_nIndex : 0;
    // The place in the application's list is what GetProduct takes, so it replaces the product's
    // own index set above.
    for (int i = 0; i < app->GetProductCount(); ++i)
        if (app->GetProduct(i) == product)
            app->m_nCurProduct = i;
    ShellTrace("PRODUCT " + code);
    // The index is already stored in the application. A modal page also returns it as its result;
    // otherwise the page hides and notifies its host.
    if (IsModal()) {
        EndModal(app->m_nCurProduct);
    } else {
        hide();
        if (m_pHost)
            m_pHost->PostNotify(WM_USER + 4, 0);
    }
    return TRUE;
}

std::string CProdChild::BuildProductList(const std::string& body) const
{
    std::vector<choice::TemplateProduct> products;
    if (CTessoraApp* app = TheApp())
        for (int i = 0; i < app->GetProductCount(); ++i) {
            const CProductRec* p = app->GetProduct(i);
            // The trademark is left unconverted because it is passed on beside m_strTrademark,
            // which is not converted either.
            products.push_back(
                {Utf8(p->m_strCategory), Utf8(p->m_strDescr), Utf8(p->m_strCode), p->m_strTrademark, p->m_nGroup, i});
        }
    return choice::BuildProductList(body, products, m_nGroup, m_strTrademark);
}

void CProdChild::OnDocumentComplete(const std::string& address)
{
    std::string path = address;
    // The prefix is seven characters long; a bare prefix or any other kind of address is left
    // alone.
    if (path.size() > 7 && (path.rfind("FILE://", 0) == 0 || path.rfind("file://", 0) == 0))
        path = path.substr(7);
    else
        return;
    std::ifstream f(plat::FindPath(path), std::ios::binary);
    if (!f)
        return;
    // The marker is looked for in the file itself, above the body, and decides whether the loaded
    // page is touched at all.
    bool marked = false;
    std::string line;
    while (std::getline(f, line)) {
        // Only the first 2047 characters of a line are searched.
        if (line.size() > 2047)
            line.resize(2047);
        for (char& c : line)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // The search stops at the body's line before testing it, so a marker on that same line
        // does not count.
        if (line.find("<BODY") != std::string::npos)
            break;
        if (line.find("<!--OVPROD") != std::string::npos)
            marked = true;
    }
    if (!marked)
        return;
    // A page with frames is expanded frame by frame, on the strength of the marker in the outer
    // file; without frames it is the document itself.
    const int frames = RunScript("window.frames.length").toInt();
    if (frames <= 0) {
        ExpandDocument("document");
    } else {
        for (int i = 0; i < frames; ++i)
            ExpandDocument(QString("window.frames[%1].document").arg(i));
    }
}

void CProdChild::ExpandDocument(const QString& doc)
{
    // A document without a body gives null instead of a script error, and is then skipped.
    const QVariant html = RunScript(doc + ".body ? " + doc + ".body.innerHTML : null");
    if (!html.isValid() || html.isNull())
        return;
    const std::string body = html.toString().toUtf8().toStdString();
    const std::string expanded = BuildProductList(body);
    // An empty or unchanged result is not written back, so the page is not rebuilt for nothing.
    if (expanded.empty() || expanded == body)
        return;
    PostScript(doc + ".body.innerHTML = " + JsLiteral(QString::fromUtf8(expanded.c_str(), int(expanded.size()))) + ";");
    ShellTrace("PRODLIST written");
}
