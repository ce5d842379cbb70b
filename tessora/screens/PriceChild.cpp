/*
 * Shows the prices of the current price list in a table and stores changes through the app and its
 * ini file. The buttons, a double-click on a row and the selector all end in OnCommand, which
 * opens a dialog or switches lists. A method that opens a dialog hands its result to an Apply
 * method after OK, and that one stores the values and refreshes the display. The table and m_Rows
 * are rebuilt together, because each item carries an index into m_Rows as its data. The selector's
 * position doubles as the number of the price list.
 */
#include "tessora/screens/PriceChild.h"

#include "tessora/core/PriceEngine.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/screens/PriceDialogs.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/PicButton.h"

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>

TESSORA_IMPLEMENT_PAGE(CPriceChild)

namespace {

std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

// Pages are drawn at fixed places: left, top, right, bottom.
QRect Rect(int l, int t, int r, int b)
{
    // QRect wants a width and a height, so the edges are subtracted: 10, 10, 630, 430 becomes a
    // box of 620 by 420.
    return QRect(l, t, r - l, b - t);
}

} // namespace

CPriceChild::CPriceChild() = default;
CPriceChild::~CPriceChild() = default;

BOOL CPriceChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    // Stays -1 when the page was opened without a group. The value goes unchanged to
    // BuildPriceRows and CopyPrices.
    m_nGroup = Args().GetInt("group", -1);
    SetBackBitmap(background);
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    CTessoraShell* shell = TheShell();

    m_pList = new CColorListCtrl(this);
    m_pList->setGeometry(Rect(10, 10, 630, 430));
    m_pList->setObjectName("3250");
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->header()->setSectionsClickable(false);
    m_pList->setAlternatingRowColors(false);
    m_pList->setStyleSheet("QTreeView::item { border-right: 1px solid #c0c0c0; border-bottom: 1px solid #c0c0c0; }"
                           "QTreeView::item:selected { background: #1971c2; color: white; }"
                           "QTreeView::item:selected:!active { background: #1971c2; color: white; }");
    {
        // The main window's palette has a white selection; the list keeps its own.
        QPalette pal = m_pList->palette();
        // The inactive colours matter while a dialog is open: the page's window is then not the
        // active one, and the selected row should look the same.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(group, QPalette::Highlight, QColor(0x19, 0x71, 0xc2));
            pal.setColor(group, QPalette::HighlightedText, Qt::white);
        }
        m_pList->setPalette(pal);
    }
    m_pList->show();

    m_pSelector = new QComboBox(this);
    m_pSelector->setObjectName("3254");
    m_pSelector->setGeometry(10, 446, 180, 24);
    if (shell && shell->m_pFontNormal)
        m_pSelector->setFont(*shell->m_pFontNormal);
    m_pSelector->show();

    // One line of the button table: the member to fill, the command id, the text number and the
    // left and right edges. Top and bottom are the same for the three buttons.
    struct B {
        CPicButton** button;
        int id, text, left, right;
    };
    for (const B& b : {B{&m_pMoney, kCmdMoney, 213, 200, 320}, B{&m_pCopy, kCmdCopyPrice, 211, 330, 450},
                       B{&m_pEdit, kCmdEditPrice, 87, 510, 630}}) {
        auto* pb = new CPicButton(this);
        pb->setObjectName(QString::number(b.id));
        pb->setGeometry(Rect(b.left, 446, b.right, 470));
        pb->SetWindowText(Text(b.text));
        pb->SetFrameWidth(2);
        if (shell && shell->m_pFontBold)
            pb->SetFont(shell->m_pFontBold.get());
        // Copied because the click comes long after the loop, when b no longer exists.
        int id = b.id;
        connect(pb, &QAbstractButton::clicked, this, [this, id] { OnCommand(UINT(id)); });
        pb->show();
        *b.button = pb;
    }

    // Kind 10 %, group 20 %, description 20 %, code 20 %, size 10 %, price
    // 15 % of the width left of the scroll bar.
    int width = m_pList->viewport()->width() > 0 ? 620 - 4 - m_pList->verticalScrollBar()->sizeHint().width() : 600;
    // The shares add up to 95 %, so the columns stay clear of the right edge. With the fallback
    // width of 600 they are 60, 120, 120, 120, 60 and 90, together 570.
    m_pList->InsertColumn(0, Text(89), LVCFMT_LEFT, width * 10 / 100);
    m_pList->InsertColumn(1, Text(239), LVCFMT_LEFT, width * 20 / 100);
    m_pList->InsertColumn(2, Text(91), LVCFMT_LEFT, width * 20 / 100);
    m_pList->InsertColumn(3, Text(64), LVCFMT_LEFT, width * 20 / 100);
    m_pList->InsertColumn(4, Text(159), LVCFMT_RIGHT, width * 10 / 100);
    m_pList->InsertColumn(5, Text(132), LVCFMT_RIGHT, width * 15 / 100);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnCommand(kCmdEditPrice); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // refilling the selector does not send this command.
    connect(m_pSelector, QOverload<int>::of(&QComboBox::activated), this, [this] { OnCommand(kCmdSelectList); });

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The selector must be filled first. OnSelectList stores the selector's position, and an empty
    // selector would make it store list 0 over the user's current list.
    UpdateSelector();
    OnSelectList();
    QApplication::restoreOverrideCursor();
    return TRUE;
}

void CPriceChild::OnActivate(BOOL)
{
    if (!m_pHost)
        return;
    m_pHost->SetMenuState(FALSE, FALSE);
    m_pHost->SetTitle(Text(323).c_str());
}

void CPriceChild::OnCommand(UINT id)
{
    switch (id) {
    case kCmdEditPrice:
        EditPrice();
        break;
    case kCmdMoney:
        OnMoney();
        break;
    case kCmdCopyPrice:
        CopyPrice();
        break;
    case kCmdSelectList:
        OnSelectList();
        break;
    default:
        break;
    }
}

// Rereads the twelve names and selects the list the ini file calls current. While m_bFilling is
// set OnSelectList returns at once, so a half-filled selector cannot overwrite the stored choice.
void CPriceChild::UpdateSelector()
{
    CTessoraApp* app = TheApp();
    m_bFilling = true;
    m_pSelector->clear();
    if (app) {
        auto names = pricelist::ReadListNames(*app, "PriceChild");
        for (int i = 0; i < 12; ++i)
            m_pSelector->addItem(plat::ToQ(pricelist::ShownListName(*app, names[size_t(i)], i)));
        m_pSelector->setCurrentIndex(prices::CurrentList(app->m_strIniFile));
    }
    m_bFilling = false;
}

// Finds the row through the item's data and gives null for an item or index out of range, which
// covers a missing selection. The pointer holds until FillList next rebuilds m_Rows.
const CPriceRow* CPriceChild::Row(int item) const
{
    if (item < 0 || item >= m_pList->GetItemCount())
        return nullptr;
    auto i = size_t(m_pList->GetItemData(item));
    return i < m_Rows.size() ? &m_Rows[i] : nullptr;
}

void CPriceChild::FillList()
{
    CTessoraApp* app = TheApp();
    m_pList->DeleteAllItems();
    m_Rows.clear();
    if (!app)
        return;
    m_Rows = pricelist::BuildPriceRows(*app, m_nGroup);
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        const CPriceRow& r = m_Rows[i];
        int item = m_pList->InsertItem(int(i), Text(r.kind == 0 ? 71 : 93));
        m_pList->SetItemText(item, 1, app->GetColorGroupName(r.group));
        m_pList->SetItemText(item, 2, r.description);
        m_pList->SetItemText(item, 3, r.shownCode);
        m_pList->SetItemText(item, 4, pricelist::SizeText(r));
        // Must come before ShowPrice, which finds the row through this index.
        m_pList->SetItemData(item, LPARAM(i));
        ShowPrice(item);
    }
}

void CPriceChild::ShowPrice(int item)
{
    // TheApp() is used unchecked here, so callers must have made sure that the app exists, as
    // FillList and ApplyPrice do.
    if (const CPriceRow* r = Row(item))
        m_pList->SetItemText(item, 5, pricelist::PriceText(*TheApp(), r->price));
}

void CPriceChild::OnSelectList()
{
    CTessoraApp* app = TheApp();
    if (!app || m_bFilling)
        return;
    int list = m_pSelector->currentIndex();
    if (list < 0)
        list = 0;
    // Stored before FillList, which is given no list number and so depends on the stored choice.
    WritePrivateProfileString("Options", "CurPricelist", std::to_string(list).c_str(), app->m_strIniFile.c_str());
    // Read before FillList deletes the items. The position is kept across lists: with row 40
    // selected, row 40 is selected again, or row 0 if the new table has only 30 rows.
    int pos = m_pList->GetSelectedItem();
    FillList();
    if (m_pList->GetItemCount() == 0)
        return;
    if (pos < 0 || pos >= m_pList->GetItemCount())
        pos = 0;
    m_pList->SelectItem(pos);
    if (QTreeWidgetItem* it = m_pList->topLevelItem(pos))
        m_pList->scrollToItem(it);
}

void CPriceChild::EditPrice()
{
    int item = m_pList->GetSelectedItem();
    const CPriceRow* r = Row(item);
    CTessoraApp* app = TheApp();
    if (!r || !app) {
        plat::Beep();
        return;
    }
    CPriceEditDlg dlg(this);
    char currency[64] = {};
    GetPrivateProfileString("Options", "Currency", "", currency, sizeof currency, app->m_strIniFile.c_str());
    dlg.m_strCurrency = currency;
    // The dialog starts from the price the app holds now, not from the copy in m_Rows.
    dlg.m_dPrice = app->GetPrice(r->productCode.c_str(), r->base.c_str(), r->size, nullptr, r->group);
    if (dlg.DoModal() == IDOK)
        ApplyPrice(item, dlg.m_dPrice);
}

// Keeps three places in step: the row in m_Rows, the app's stored price and the price cell. The
// table is not rebuilt, so selection and scroll position stay.
void CPriceChild::ApplyPrice(int item, double price)
{
    const CPriceRow* r = Row(item);
    CTessoraApp* app = TheApp();
    if (!r || !app)
        return;
    // Row has already checked this index. It is looked up again because Row returns a const
    // pointer and the price has to be written.
    CPriceRow& row = m_Rows[size_t(m_pList->GetItemData(item))];
    row.price = price;
    app->SetPrice(row.productCode.c_str(), row.base.c_str(), row.size, row.group, price, -1);
    ShowPrice(item);
}

void CPriceChild::OnMoney()
{
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    const char* ini = app->m_strIniFile.c_str();
    CPriceOptionsDlg dlg(this);
    char currency[64] = {};
    GetPrivateProfileString("Options", "Currency", "", currency, sizeof currency, ini);
    dlg.m_strCurrency = currency;
    // The ini file holds a yes or no, the dialog a number of decimals: nonzero becomes 2, zero
    // becomes 0. ApplyOptions turns it back.
    dlg.m_nDecimals = GetPrivateProfileInt("Options", "Cents", 0, ini) != 0 ? 2 : 0;
    dlg.m_bHidePrice = GetPrivateProfileInt("Options", "HidePrice", 0, ini) != 0;
    dlg.m_strListName = plat::FromQ(m_pSelector->currentText());
    if (dlg.DoModal() == IDOK)
        ApplyOptions(dlg.m_strCurrency, dlg.m_nDecimals, dlg.m_bHidePrice, dlg.m_strListName);
}

void CPriceChild::ApplyOptions(const std::string& currency, int decimals, bool hide, const std::string& name)
{
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    const char* ini = app->m_strIniFile.c_str();
    WritePrivateProfileString("Options", "Currency", currency.c_str(), ini);
    WritePrivateProfileString("Options", "Cents", decimals == 2 ? "1" : "0", ini);
    WritePrivateProfileString("Options", "HidePrice", hide ? "1" : "0", ini);
    // The name belongs to the current list alone, while the three settings above are stored once
    // for the whole "Options" section.
    pricelist::WriteListName(*app, prices::CurrentList(app->m_strIniFile), name);
    // The selector is refilled to show the new name, and the table because its price texts were
    // made under the old settings.
    UpdateSelector();
    FillList();
}

void CPriceChild::CopyPrice()
{
    CPriceCopyDlg dlg(this);
    // The dialog uses this number as an index into the names, so the -1 of an empty selector is
    // raised to 0.
    dlg.m_nDest = std::max(0, m_pSelector->currentIndex());
    if (dlg.DoModal() == IDOK)
        ApplyCopy(dlg.m_nSource, dlg.m_dPercent);
}

// Writes into the list shown in the selector, taking prices from source, and passes on the page's
// group. Names do not change, so refilling the table is enough.
void CPriceChild::ApplyCopy(int source, double percent)
{
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    pricelist::CopyPrices(*app, std::max(0, m_pSelector->currentIndex()), source, percent, m_nGroup);
    FillList();
}
