/*
 * Shows the colours of the current product, or in picker mode those of the import folder, as a
 * searchable list or as chips around a chosen hue, and hands the chosen one on. Create reads the
 * options, builds the controls and loads the first colours. LoadColors fills m_colors, and
 * FilterColors then builds the list rows, which refer back to m_colors by index, so a load has to
 * be followed by a filter run. m_strArchive names the archive the chips are drawn from. List and
 * chips both end in HandOn, which copies the record into the application before passing it on.
 */
#include "tessora/screens/ChoiseChild.h"

#include "tessora/core/Bitmaps.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/screens/ColorChild.h"
#include "tessora/screens/ColorChipPanel.h"
#include "tessora/shell/NamedDialogs.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellCommands.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/PicButton.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

TESSORA_IMPLEMENT_PAGE(CChoiseChild)

namespace {

std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Takes edges rather than a size, with right and bottom exclusive: Rect(10, 10, 180, 40) is 170
// wide and 30 high.
QRect Rect(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The archives of a folder (names ending ".BIN" in any case), in name order.
std::vector<std::string> CardArchives(const std::string& folder)
{
    std::vector<std::string> out;
    QDir dir(QString::fromStdString(plat::FindPath(folder)));
    // The suffix is what follows the last dot, so "A.OLD.bin" is taken and "A.bin.bak" is not. The
    // name order also decides how cards of equal rank are listed later.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name))
        if (fi.suffix().compare("BIN", Qt::CaseInsensitive) == 0)
            out.push_back(fi.filePath().toStdString());
    return out;
}

// A small arrow for the hue buttons, from the pictures folder when the
// installation has one, else drawn.
QPixmap ArrowPicture(int resource, bool right)
{
    if (CTessoraApp* app = TheApp()) {
        // The number forms the file name, so 131 looks for BMP131.BMP. A file that is missing or
        // cannot be read gives a null image, and the drawn triangle is used.
        QImage img = LoadBitmapFile(app->m_strBacksDir + "BMP" + std::to_string(resource) + ".BMP");
        if (!img.isNull())
            return QPixmap::fromImage(img);
    }
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    QPolygon tri;
    if (right)
        tri << QPoint(4, 2) << QPoint(13, 8) << QPoint(4, 14);
    else
        tri << QPoint(12, 2) << QPoint(3, 8) << QPoint(12, 14);
    p.drawPolygon(tri);
    return pm;
}

} // namespace

CChoiseChild::CChoiseChild() = default;
CChoiseChild::~CChoiseChild() = default;

// An empty result means there is no application, no current product or no usable code;
// CheckProductArchive turns that into a refusal to open.
std::string CChoiseChild::ProductArchive() const
{
    CTessoraApp* app = TheApp();
    const CProductRec* p = app ? app->GetProduct(app->m_nCurProduct) : nullptr;
    // A product code names its archive only as a plain file name.
    if (!p || !plat::IsPlainFileName(p->m_strCode + ".BIN"))
        return {};
    return app->m_strBinDir + p->m_strCode + ".BIN";
}

bool CChoiseChild::CheckProductArchive()
{
    const std::string path = ProductArchive();
    if (path.empty())
        return false;
    DWORD count = 0;
    ARCHIVE* ar = ArchiveOpen(path, &count);
    if (!ar)
        return false;
    COLORREC rec;
    // Reading one record is enough to tell an empty archive from a usable one. Only a usable one
    // is stored in m_strArchive; a failed check leaves the member as it was.
    const bool any = ArchiveReadNext(ar, &rec);
    ArchiveClose(ar);
    if (any)
        m_strArchive = path;
    return any;
}

BOOL CChoiseChild::CanOpen()
{
    // The argument is tested as well as the member because Create is where the argument gets
    // copied into m_bPicker, and this question can come earlier. A picker needs no product
    // archive.
    if (m_bPicker || Args().Get("mode") == "picker")
        return TRUE;
    return CheckProductArchive() ? TRUE : FALSE;
}

// The id becomes both the object name and the command sent to OnCommand on a click. Buttons start
// hidden, and Create or OnSelectTab shows the ones that are wanted. Without a shell the button
// keeps its own font.
CPicButton* CChoiseChild::MakeButton(int id, const QRect& rect, const std::string& text, bool boldFont)
{
    CTessoraShell* shell = TheShell();
    const QFont* font = nullptr;
    if (shell)
        font = boldFont ? shell->m_pFontBold.get() : shell->m_pFontNormal.get();
    auto* b = new CPicButton(this);
    b->setObjectName(QString::number(id));
    b->setGeometry(rect);
    b->SetWindowText(text);
    b->SetFrameWidth(2);
    b->SetStyle(CPicButton::StyleVCenter);
    b->SetTextColor(0);
    if (font)
        b->SetFont(font);
    connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    b->hide();
    return b;
}

BOOL CChoiseChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    if (Args().Get("mode") == "picker")
        m_bPicker = TRUE;
    CTessoraApp* app = TheApp();
    const std::string profile = app ? app->m_strProfile : std::string();
    const int folders = GetProfileInt("Options", "Folders", 0, profile);
    m_bHideCode = GetProfileInt("Options", "HideColorCode", 0, profile) != 0;
    const int foldersImport = GetProfileInt("Options", "FoldersImport", 0, profile);
    // Needs m_bPicker to be settled already, since FoldersImport counts only for the picker. With
    // Folders=0 and FoldersImport=1 the picker shows the card column and the product page does
    // not.
    m_bCards = folders != 0 || (m_bPicker && foldersImport != 0);

    // Checked before the window is created, so a product without colours builds no controls.
    if (!m_bPicker && !CheckProductArchive()) {
        plat::Beep();
        ShellTrace("BEEP no colours for the product");
        return FALSE;
    }
    SetBackBitmap(background);
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    // Width taken by the card column. With cards, the left edge of the colour list moves from 10
    // to 190 and its width shrinks from 620 to 440; the search controls shift by the same amount.
    const int C = m_bCards ? 180 : 0;
    const CProductRec* product = app ? app->GetProduct(app->m_nCurProduct) : nullptr;

    m_pTitle =
        MakeButton(2060, Rect(10, 10, 180, 40), m_bPicker ? Text(373) : (product ? product->m_strDescr : ""), true);
    m_pTitle->SetButtonMode(CPicButton::ModePlain);
    m_pTitle->SetFrameWidth(0);
    m_pTitle->show();
    m_pTabList = MakeButton(kCmdListTab, Rect(320, 10, 470, 40), Text(367), true);
    m_pTabList->SetButtonMode(CPicButton::ModeToggle);
    m_pTabList->SetCheck(1);
    m_pTabChips = MakeButton(kCmdChipsTab, Rect(480, 10, 630, 40), Text(368), true);
    m_pTabChips->SetButtonMode(CPicButton::ModeToggle);
    // False only for a picker without cards. Its colours are gathered from several archives, while
    // the chip panel is refreshed from a single archive path. The hue controls and the panel are
    // then never created, so later code has to test those pointers.
    const bool chipsToo = !(m_bPicker && !m_bCards);
    m_pTabList->setVisible(chipsToo);
    m_pTabChips->setVisible(chipsToo);

    auto makeList = [this](int id, const QRect& r) {
        auto* l = new CColorListCtrl(this);
        l->setObjectName(QString::number(id));
        l->setGeometry(r);
        l->setRootIsDecorated(false);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->hide();
        return l;
    };
    if (m_bCards) {
        m_pCards = makeList(2063, Rect(10, 50, 180, 390));
        const int w = 170 - 2 - m_pCards->verticalScrollBar()->sizeHint().width();
        m_pCards->InsertColumn(0, Text(465), LVCFMT_LEFT, w * 99 / 100);
        connect(m_pCards, &QTreeWidget::itemSelectionChanged, this, [this] { OnCardChanged(); });
    }
    m_pList = makeList(2050, Rect(10 + C, 50, 630, 390));
    {
        // Room for the vertical scroll bar is set aside so that the columns fit beside it. Without
        // cards and with a bar 16 wide, w is 602 and the columns get 210, 210 and 174, which is
        // 594 in all.
        const int w = 620 - C - 2 - m_pList->verticalScrollBar()->sizeHint().width();
        m_pList->InsertColumn(0, Text(526), LVCFMT_LEFT, w * 35 / 100);
        m_pList->InsertColumn(1, Text(155), LVCFMT_LEFT, w * 35 / 100);
        m_pList->InsertColumn(2, Text(150), LVCFMT_LEFT, w * 29 / 100);
        m_pList->SetColorColumn(2);
    }
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnOpenSelected(); });
    m_pCount = MakeButton(2059, Rect(470, 400, 630, 420), "", false);
    m_pCount->SetButtonMode(CPicButton::ModePlain);
    m_pCount->SetFrameWidth(0);
    m_pCount->SetBackColor(0xFFFFFF);
    m_pSearchLabel = MakeButton(2051, Rect(10 + C, 400, 160 + C, 420), Text(44), true);
    m_pSearchLabel->SetButtonMode(CPicButton::ModePlain);
    m_pSearchLabel->SetFrameWidth(0);
    m_pSearchBox = new QLineEdit(this);
    m_pSearchBox->setObjectName("2052");
    m_pSearchBox->setGeometry(Rect(10 + C, 420, 160 + C, 440));
    connect(m_pSearchBox, &QLineEdit::textEdited, this, [this](const QString& t) {
        // setText moves the cursor to the end, so the position is saved and restored to let the
        // user type in the middle of a word. It does not emit textEdited, so this handler is not
        // entered again.
        const int at = m_pSearchBox->cursorPosition();
        m_pSearchBox->setText(t.toUpper());
        m_pSearchBox->setCursorPosition(at);
    });
    m_pSearchBox->installEventFilter(this);
    m_pSearchBox->hide();
    m_pSearch = MakeButton(kCmdSearch, Rect(10 + C, 440, 160 + C, 470), Text(364), true);
    m_pOpen = MakeButton(kCmdOpen, Rect(470, 440, 630, 470), Text(37), true);

    if (chipsToo) {
        m_pHueDown = MakeButton(kCmdHueDown, Rect(10, 60, 45, 90), "", true);
        m_pHueDown->SetBitmap(ArrowPicture(131, false));
        m_pHueDown->SetImagePos(10, 7);
        m_pHueBar = new CHueButton(this);
        m_pHueBar->setObjectName("2055");
        m_pHueBar->setGeometry(Rect(55, 60, 425, 90));
        m_pHueBar->SetButtonMode(CPicButton::ModePlain);
        m_pHueBar->SetFrameWidth(1);
        m_pHueBar->m_dHalfWidth = m_half[2];
        m_pHueBar->m_dHue = m_lch[2];
        MakeHueBar();
        m_pHueBar->hide();
        m_pHueUp = MakeButton(kCmdHueUp, Rect(435, 60, 470, 90), "", true);
        m_pHueUp->SetBitmap(ArrowPicture(130, true));
        m_pHueUp->SetImagePos(10, 7);
        m_pShowAll = MakeButton(kCmdShowAll, Rect(480, 60, 630, 90), Text(30), true);
        m_pShowAll->setEnabled(false);
        m_pChips = new CColorChipPanel(this);
        m_pChips->m_pShowAll = m_pShowAll.data();
        m_pChips->Create(Rect(10, 100, 630, 470), this, 2054, Text(30));
    }

    // The cards.
    const std::string binDir = app ? app->m_strBinDir : std::string();
    const std::vector<std::string> candidates = CardArchives(binDir + (m_bPicker ? "IMPORT/" : "COLORS/"));
    if (m_bPicker) {
        for (const std::string& path : candidates) {
            ARCHIVE* ar = ArchiveOpen(path);
            if (!ar)
                continue;
            COLORREC rec;
            bool any = false;
            while (ArchiveReadNext(ar, &rec)) {
                // The picker offers only records with this flag. With cards, one such record is
                // enough to list the archive, hence the break; without cards, all of them from
                // every archive are collected.
                if (!(rec.Flags & COLORREC_FLAG_EXTRA))
                    continue;
                any = true;
                if (m_bCards)
                    break;
                m_colors.push_back(std::make_unique<COLORREC>(rec));
            }
            if (any && m_bCards)
                m_cards.push_back({path, ar->name, 0});
            ArchiveClose(ar);
        }
        if (!m_bCards) {
            std::vector<COLORREC*> list;
            for (auto& c : m_colors)
                list.push_back(c.get());
            // Only the pointers are sorted, and m_colors still owns the records. They are
            // therefore copied in the new order before the old vector is replaced.
            SortColorList(list.data(), int(list.size()));
            std::vector<std::unique_ptr<COLORREC>> sorted;
            for (COLORREC* c : list)
                sorted.push_back(std::make_unique<COLORREC>(*c));
            m_colors = std::move(sorted);
            FilterColors("");
        }
    } else if (m_bCards) {
        // Puts a row for the whole product above the cards, so row numbers run one ahead of
        // m_cards. OnCardChanged takes that back off.
        m_bWholeRow = true;
        ARCHIVE* productAr = ArchiveOpen(ProductArchive());
        const std::string cfg = app ? plat::WithTrailingSlash(app->m_strWorkDir) + "ColorCards.cfg" : std::string();
        for (const std::string& path : candidates) {
            if (!productAr)
                break;
            ARCHIVE* ar = ArchiveOpen(path);
            if (!ar)
                continue;
            COLORREC rec;
            bool shared = false;
            // A card is listed when at least one of its colour codes is also in the product's
            // archive, so the search stops at the first match.
            while (!shared && ArchiveReadNext(ar, &rec))
                shared = ArchiveFind(productAr, rec.Code) != 0;
            if (shared)
                m_cards.push_back({path, ar->name, choice::CardPriority(cfg, path)});
            ArchiveClose(ar);
        }
        ArchiveClose(productAr);
    } else {
        // LoadColors fills only m_colors; OnSearch is what puts the rows into the list.
        LoadColors("");
        OnSearch();
    }
    if (m_bCards) {
        // A stable sort keeps cards that compare equal in the file name order CardArchives gave
        // them.
        std::stable_sort(m_cards.begin(), m_cards.end(), [](const choice::ColorCard& a, const choice::ColorCard& b) {
            return choice::CompareCards(a, b) < 0;
        });
        // Keeps OnCardChanged from running while the rows are still being added. The block ends
        // with this scope, before the first row is selected.
        QSignalBlocker block(m_pCards);
        if (m_bWholeRow)
            m_pCards->InsertItem(0, Text(466));
        for (const choice::ColorCard& c : m_cards)
            m_pCards->InsertItem(m_pCards->GetItemCount(), c.name);
        m_pCards->show();
    }
    if (m_bCards && m_pCards->GetItemCount() > 0) {
        m_pCards->SelectItem(0);
        OnCardChanged();
    }
    OnSelectTab(kCmdListTab);
    m_pSearchBox->setFocus();
    return TRUE;
}

void CChoiseChild::MakeHueBar()
{
    if (!m_pHueBar)
        return;
    const int W = m_pHueBar->width(), H = m_pHueBar->height();
    QImage img(W, H, QImage::Format_RGB32);
    CTessoraApp* app = TheApp();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Hue runs from left to right and lightness falls from 100 at the top towards 40, at a
            // fixed chroma of 70. The bar is 370 by 30, so the pixel at x 185, y 15 has hue 180
            // and lightness 70.
            LabValue lch{100.0 - 60.0 * y / H, 70.0, 360.0 * x / W}, lab{};
            ovLCHToLab(&lab, &lch);
            int out = 0;
            const uint32_t c = app ? ovLabToRGB(&lab, &app->m_Monitor, &app->m_Gamma, &out) : 0x808080;
            // The converted colour has red in its lowest byte, while qRgb takes red first, so the
            // bytes are picked out one by one: 0x0000FF becomes pure red.
            img.setPixel(x, y, qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        }
    m_pHueBar->SetBitmap(QPixmap::fromImage(img));
    m_pHueBar->SetImagePos(0, 0);
}

void CChoiseChild::OnActivate(BOOL)
{
    if (!m_pHost)
        return;
    m_pHost->SetMenuState(FALSE, FALSE);
    // The picker leaves printing and product information alone; OnPrintFormulaSheet also refuses
    // to run there.
    if (!m_bPicker) {
        m_pHost->SetCommandState(kCmdPrint, TRUE);
        m_pHost->SetCommandState(kCmdProductInfo, TRUE);
    }
}

// Button clicks come here directly with their id, and menu commands through WM_COMMAND. Ids of
// plain labels, such as the title, fall through to the default and do nothing.
void CChoiseChild::OnCommand(int id)
{
    switch (id) {
    case kCmdOpen:
        OnOpenSelected();
        break;
    case kCmdHueUp:
        OnHueStep(1);
        break;
    case kCmdHueDown:
        OnHueStep(-1);
        break;
    case kCmdShowAll:
        OnShowAllChips();
        break;
    case kCmdListTab:
    case kCmdChipsTab:
        OnSelectTab(id);
        break;
    case kCmdSearch:
        OnSearch();
        break;
    case kCmdPrint:
        OnPrintFormulaSheet();
        break;
    default:
        break;
    }
}

LRESULT CChoiseChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // The low word of wParam is the command id; the high word can carry a notification code
        // and has to be masked off.
        OnCommand(int(wParam & 0xFFFF));
        return 0;
    }
    // lParam points to the code of a colour, and the sender gets the result of OnOpenColor back,
    // or 0 for a null pointer.
    if (msg == WM_USER + 1)
        return lParam ? OnOpenColor(reinterpret_cast<const char*>(lParam)) : 0;
    if (msg == WM_USER + 2) {
        // wParam is an integer, so a hue sent this way has no fraction.
        OnHue(double(wParam));
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

bool CChoiseChild::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_pSearchBox && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            OnSearch();
            // Returning true consumes the key, so Enter starts the search and goes no further.
            // Other keys reach the search box as usual.
            return true;
        }
    }
    return CChildWnd::eventFilter(watched, e);
}

// Loads one card, or the whole product when the path is empty. The rows in m_pList still hold
// indexes into the former m_colors afterwards, so the caller must run OnSearch before the list is
// used.
void CChoiseChild::LoadColors(const std::string& archive)
{
    m_strArchive = archive.empty() ? ProductArchive() : archive;
    m_colors.clear();
    // Three cases read an archive from end to end: a page without cards, the picker, and the row
    // for the whole product. Otherwise the list is the overlap of card and product.
    const bool whole = !m_bCards || m_bPicker || archive.empty();
    if (whole) {
        if (ARCHIVE* ar = ArchiveOpen(m_strArchive)) {
            COLORREC rec;
            while (ArchiveReadNext(ar, &rec))
                if (!m_bPicker || (rec.Flags & COLORREC_FLAG_EXTRA))
                    m_colors.push_back(std::make_unique<COLORREC>(rec));
            ArchiveClose(ar);
        }
    } else {
        ARCHIVE* card = ArchiveOpen(m_strArchive);
        ARCHIVE* product = ArchiveOpen(ProductArchive());
        if (card && product) {
            COLORREC rec, own;
            while (ArchiveReadNext(card, &rec))
                if (ArchiveFind(product, rec.Code, &own))
                    m_colors.push_back(std::make_unique<COLORREC>(own));
        }
        ArchiveClose(card);
        ArchiveClose(product);
    }
    {
        std::vector<COLORREC*> list;
        for (auto& c : m_colors)
            list.push_back(c.release());
        SortColorList(list.data(), int(list.size()));
        m_colors.clear();
        for (COLORREC* c : list)
            m_colors.emplace_back(c);
    }
    const bool chipsToo = !(m_bPicker && !m_bCards);
    if (m_colors.empty()) {
        m_pTabList->hide();
        m_pTabChips->hide();
    } else if (chipsToo) {
        m_pTabList->show();
        m_pTabChips->show();
        DWORD count = 0;
        if (ARCHIVE* ar = ArchiveOpen(m_strArchive, &count))
            ArchiveClose(ar);
        // Counts the records of the archive itself, which for a card can be more than the shared
        // colours in the list. With 64 records the hue controls stay off, with 65 they come on; an
        // archive that does not open leaves the count at 0.
        m_bHueEnabled = count > 64;
        if (m_pChips) {
            if (m_bHueEnabled) {
                m_pChips->setGeometry(Rect(10, 100, 630, 470));
                m_pChips->m_pShowAll = m_pShowAll.data();
                m_pChips->Refresh(m_strArchive, m_lch, m_half, TRUE);
            } else {
                // Without the hue controls the panel also takes over their row, starting at 60
                // instead of 100, and it gets no hue centre to select by.
                m_pChips->setGeometry(Rect(10, 60, 630, 470));
                m_pChips->Refresh(m_strArchive, nullptr, m_half, TRUE);
            }
        }
        for (QWidget* w : {static_cast<QWidget*>(m_pHueDown), static_cast<QWidget*>(m_pHueBar),
                           static_cast<QWidget*>(m_pHueUp), static_cast<QWidget*>(m_pShowAll)})
            if (w && w != m_pShowAll)
                w->setEnabled(m_bHueEnabled);
        // This button is only ever switched off here, and Create starts it disabled; the panel
        // holds a pointer to it.
        if (m_pShowAll && !m_bHueEnabled)
            m_pShowAll->setEnabled(false);
    }
    // Goes back to the list, which also updates the visibility of the hue controls now that
    // m_bHueEnabled may have changed.
    OnSelectTab(kCmdListTab);
}

void CChoiseChild::FilterColors(const std::string& text)
{
    const std::string upper = Upper(text);
    CTessoraApp* app = TheApp();
    // Holds back repainting while the rows are replaced, so a long list is drawn once and not row
    // by row.
    m_pList->setUpdatesEnabled(false);
    m_pList->DeleteAllItems();
    int count = 0;
    for (size_t i = 0; i < m_colors.size(); ++i) {
        const COLORREC& rec = *m_colors[i];
        if (!choice::SearchMatches(rec, upper, m_bHideCode))
            continue;
        ++count;
        const int row = m_pList->InsertItem(m_pList->GetItemCount(), choice::ColorTitle(rec));
        m_pList->SetItemText(row, 1, app ? app->GetProductFlagsText(&rec) : std::string());
        // A record with Quality 0 gets a text in the colour column and no Lab value to draw.
        if (rec.Quality == 0) {
            m_pList->SetItemText(row, 2, Text(189));
            m_pList->SetItemLab(row, nullptr);
        } else {
            LabValue lab{rec.Lab[0], rec.Lab[1], rec.Lab[2]};
            m_pList->SetItemLab(row, &lab);
        }
        // Rows and records part ways as soon as the search drops one: if records 0 and 1 do not
        // match, row 0 stands for record 2. OnOpenSelected relies on this index.
        m_pList->SetItemData(row, LPARAM(i));
    }
    m_pList->setUpdatesEnabled(true);
    m_pList->update();
    m_pCount->SetWindowText(Text(237) + " " + std::to_string(count));
    m_pCount->update();
}

void CChoiseChild::OnSearch()
{
    FilterColors(m_pSearchBox ? plat::FromQ(m_pSearchBox->text()) : std::string());
}

// Any id other than kCmdListTab selects the chips. The card column belongs to the list and is
// hidden along with it.
void CChoiseChild::OnSelectTab(int id)
{
    const bool list = id == kCmdListTab;
    m_pTabList->SetCheck(list ? 1 : 0);
    m_pTabChips->SetCheck(list ? 0 : 1);
    m_pTabList->update();
    m_pTabChips->update();
    for (QWidget* w :
         {static_cast<QWidget*>(m_pList), static_cast<QWidget*>(m_pSearchLabel), static_cast<QWidget*>(m_pCount),
          static_cast<QWidget*>(m_pSearchBox), static_cast<QWidget*>(m_pSearch), static_cast<QWidget*>(m_pOpen)})
        if (w)
            w->setVisible(list);
    if (m_pCards)
        m_pCards->setVisible(list);
    // This kind of picker has no chips or hue controls to switch.
    if (m_bPicker && !m_bCards)
        return;
    if (m_pChips)
        m_pChips->setVisible(!list);
    for (QWidget* w : {static_cast<QWidget*>(m_pHueDown), static_cast<QWidget*>(m_pHueBar),
                       static_cast<QWidget*>(m_pHueUp), static_cast<QWidget*>(m_pShowAll)})
        if (w)
            w->setVisible(!list && m_bHueEnabled);
    ShellTrace(std::string("TAB ") + (list ? "list" : "chips"));
}

void CChoiseChild::OnCardChanged()
{
    if (!m_pCards)
        return;
    const int row = m_pCards->GetSelectedItem();
    if (row < 0)
        return;
    // With the extra first row, row 0 becomes -1 and leaves the path empty, which LoadColors takes
    // as the whole product, while row 3 becomes m_cards[2]. Without it, row and card number are
    // the same.
    const int card = m_bWholeRow ? row - 1 : row;
    const std::string path = card >= 0 && size_t(card) < m_cards.size() ? m_cards[size_t(card)].path : std::string();
    // Only -1 may go on with an empty path; a row without a card would otherwise load the whole
    // product.
    if (card >= 0 && path.empty())
        return;
    LoadColors(path);
    OnSearch();
    ShellTrace("CARD " + (path.empty() ? std::string("product") : path.substr(path.find_last_of('/') + 1)));
}

void CChoiseChild::RedrawChips()
{
    if (m_pHueBar) {
        m_pHueBar->m_dHue = m_lch[2];
        m_pHueBar->update();
    }
    if (m_pChips)
        m_pChips->Refresh(m_strArchive, m_lch, m_half, TRUE);
}

void CChoiseChild::OnHue(double hue)
{
    // The upper end is 359 because 360 would be the same hue as 0; a value of 400 becomes 359.
    m_lch[2] = std::clamp(hue, 0.0, 359.0);
    RedrawChips();
}

void CChoiseChild::OnHueStep(int direction)
{
    m_lch[2] = choice::StepHue(m_lch[2], direction);
    RedrawChips();
}

void CChoiseChild::OnShowAllChips()
{
    RedrawChips();
}

void CChoiseChild::OnOpenSelected()
{
    // Reached from a double click and from the open button, so there may be no selected row, which
    // gives -1.
    const int row = m_pList ? m_pList->GetSelectedItem() : -1;
    if (row < 0)
        return;
    const size_t i = size_t(m_pList->GetItemData(row));
    if (i < m_colors.size())
        HandOn(*m_colors[i]);
}

int CChoiseChild::OnOpenColor(const std::string& code)
{
    // A chip is known only by its code, so the record is looked up again. The product page
    // searches the product's archive even when a card is selected; the picker searches the
    // selected card.
    ARCHIVE* ar = ArchiveOpen(m_bPicker ? m_strArchive : ProductArchive());
    if (!ar)
        return 0;
    COLORREC rec;
    const BOOL found = ArchiveFind(ar, code.c_str(), &rec);
    ArchiveClose(ar);
    if (!found)
        return 0;
    return HandOn(rec);
}

int CChoiseChild::HandOn(const COLORREC& rec)
{
    CTessoraApp* app = TheApp();
    if (!app)
        return 0;
    // Copied first because the caller's record may be a local variable or an entry of m_colors.
    // All the steps below use the application's copy, which does not depend on this page's list.
    app->m_ChosenColor = rec;
    ShellTrace("CHOSEN " + RecText(rec.Code));
    // The record goes one of three ways: a modal run ends and its caller reads m_ChosenColor, a
    // waiting colour request is notified, or a read-only colour page opens. Only the last two
    // return 1.
    if (IsModal()) {
        EndModal(0);
        return 0;
    }
    if (app->m_nColorReturn != 0) {
        hide();
        // The notification carries a pointer, so it has to refer to the application's copy and not
        // to rec, which may be gone when the message is handled.
        if (m_pHost)
            m_pHost->PostNotify(WM_USER + 5, reinterpret_cast<LPARAM>(&app->m_ChosenColor));
        return 1;
    }
    auto* page = new CColorChild;
    page->m_bEditable = FALSE;
    page->m_bArchiveColor = TRUE;
    page->m_bFromColorCard = TRUE;
    if (!page->SetColor(&app->m_ChosenColor) || !m_pHost) {
        plat::Beep();
        ShellTrace("BEEP colour page not opened");
        // The page has not been given to the host yet, so it must be deleted here. After the
        // OpenChild call below, deleting it here would free it twice.
        delete page;
        return 0;
    }
    // A page the stack refuses is deleted by the stack.
    if (!m_pHost->OpenChild(page, FALSE)) {
        plat::Beep();
        ShellTrace("BEEP colour page not opened");
        return 0;
    }
    return 1;
}

void CChoiseChild::OnPrintFormulaSheet()
{
    // The command can still arrive through WM_COMMAND when the picker has not enabled it, so the
    // mode is tested here too.
    if (m_bPicker)
        return;
    RunNamedDialog("CFormulaBookDlg", nullptr);
}
