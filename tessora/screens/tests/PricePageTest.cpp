// The price list page on a copy of the demo installation: its rows, an
// edited price, another list, options and a copy by percentage, and the
// dialogs driven through the prompt seam as an operator would.
#include "tessora/screens/PriceChild.h"
#include "tessora/screens/PriceDialogs.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/PageHost.h"
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/screens/tests/FormulasTestEnv.h"

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

class PricePageTest : public DemoInstallation {
protected:
    void TearDown() override
    {
        // The page was created on the host and works with the app, so it goes before the base
        // class closes the databases and destroys the app.
        page.reset();
        DemoInstallation::TearDown();
    }
    CPriceChild& Open(int group)
    {
        page = std::make_unique<CPriceChild>();
        page->SetArgs(PageArgs().Set("group", group));
        EXPECT_TRUE(page->Create(&host, 2000, nullptr));
        return *page;
    }
    // Row index of a code and size, or -1 when the page has no such row. Sizes count thousandths
    // of the listed unit: 750 finds the can shown as 0.75 KG, and colorants are looked up with 0.
    int Find(const std::string& code, long size)
    {
        for (int i = 0; i < page->List()->GetItemCount(); ++i)
            if (page->Row(i)->shownCode == code && page->Row(i)->size == size)
                return i;
        return -1;
    }
    // Asks the app instead of the page, so an edit that only changed the shown cell would not
    // pass. For a colorant, pass null as the code and its own code as the base.
    double Stored(const char* code, const char* base, long size, int group)
    {
        return app->GetPrice(code, base, size, nullptr, group);
    }
    std::unique_ptr<CPriceChild> page;
};

} // namespace

TEST_F(PricePageTest, RowsOfTheDemoInPageOrder)
{
    CPriceChild& p = Open(2);
    page->OnActivate(TRUE);
    EXPECT_EQ(host.title, app->GetText(323));
    int n = p.List()->GetItemCount();
    ASSERT_GT(n, 40);
    // The preselected group first, colorants before bases in each group.
    EXPECT_EQ(p.Row(0)->group, 2);
    EXPECT_EQ(p.Row(0)->kind, 0);
    EXPECT_EQ(p.Row(n - 1)->group, 1);
    EXPECT_EQ(p.Row(n - 1)->kind, 1);
    // ENAMEL's 0.75 kg can is listed with its size text.
    int enamel = Find("W", 750);
    ASSERT_GE(enamel, 0);
    EXPECT_EQ(p.List()->GetItemText(enamel, 4), "0.75 KG");
    EXPECT_EQ(p.Selector()->count(), 12);
}

TEST_F(PricePageTest, EditOtherListOptionsAndCopy)
{
    CPriceChild& p = Open(1);
    int bk = Find("BK", 0);
    ASSERT_GE(bk, 0);
    p.List()->SelectItem(bk);
    {
        // The driver must be in place before the command, which returns only after the dialog has
        // closed. The block ends its life, putting the previous handler back before the next
        // driver is installed.
        FillDialogDriver d([](QWidget* w) {
            auto* dlg = static_cast<CPriceEditDlg*>(w);
            dlg->m_pPrice->setText("12,5");
            if (dlg->OnOK())
                dlg->accept();
        });
        p.OnCommand(3251);
        EXPECT_EQ(d.asked, std::vector<std::string>{"CPriceEditDlg"});
    }
    EXPECT_DOUBLE_EQ(Stored(nullptr, "BK", 0, 1), 12.5);
    EXPECT_EQ(p.List()->GetItemText(bk, 5).substr(0, 5), "12.50"); // the demo shows cents

    // A text that is no number keeps the dialog open: cancelled, nothing stored.
    {
        FillDialogDriver d([](QWidget* w) {
            auto* dlg = static_cast<CPriceEditDlg*>(w);
            dlg->m_pPrice->setText("12x");
            EXPECT_FALSE(dlg->OnOK());
            // OnOK refused the text, so the dialog is still open; without this the modal loop
            // would not end and the command would not return.
            dlg->reject();
        });
        p.OnCommand(3251);
    }
    EXPECT_DOUBLE_EQ(Stored(nullptr, "BK", 0, 1), 12.5);

    // Another list: the row at the same place stays selected.
    p.Selector()->setCurrentIndex(2);
    p.OnCommand(3254);
    // The stored choice counts from zero, while the price columns count from one: index 2 is the
    // list kept in Price3.
    EXPECT_EQ(GetPrivateProfileInt("Options", "CurPricelist", 0, app->m_strIniFile.c_str()), 2u);
    EXPECT_EQ(p.List()->GetSelectedItem(), bk);

    // Reads a price straight from the table, past the page and the current list. The list number
    // counts from one, as the columns do, and Size=0 selects the colorant rows.
    auto price = [&](int list, const char* base, int group) {
        return app->m_pPriceDb
            ->QueryValue("SELECT Price" + std::to_string(list) + " FROM Prices WHERE Base=? AND \"Group\"=? AND Size=0",
                         {dao::COleVariant::FromText(base), dao::COleVariant::FromLong(group)})
            .m_d;
    };
    // Taken before the copy, to show afterwards that group 2 was left alone.
    const double otherGroup = price(3, "TW", 2);
    // Copy list 2 (the demo's "Trade") into list 3 plus 10 %, group 1 only.
    {
        FillDialogDriver d([](QWidget* w) {
            auto* dlg = static_cast<CPriceCopyDlg*>(w);
            // Twelve lists less the target itself, which is not offered as its own source.
            EXPECT_EQ(dlg->m_pSource->count(), 11);
            dlg->m_pSource->setCurrentIndex(1); // lists 1, 2, 4 ...: the second is list 2
            dlg->m_pPercent->setText("10");
            if (dlg->OnOK())
                dlg->accept();
        });
        p.OnCommand(3253);
    }
    // Ten percent more is a factor of 1.1: a source price of 20 would be stored as 22. The
    // tolerance absorbs binary rounding.
    EXPECT_NEAR(price(3, "TW", 1), price(2, "TW", 1) * 1.1, 1e-9);
    // A zero source price would let the check above pass on two empty prices.
    EXPECT_NE(price(2, "TW", 1), 0.0);
    EXPECT_DOUBLE_EQ(price(3, "TW", 2), otherGroup);

    // Options: currency, cents, hide, the list's name.
    p.ApplyOptions("EUR", 2, false, "Contract plus");
    EXPECT_EQ(plat::FromQ(p.Selector()->itemText(2)), "Contract plus");
    // The default of 1 makes a missing key fail here, so the zero has to have been written.
    EXPECT_EQ(GetPrivateProfileInt("Options", "HidePrice", 1, app->m_strIniFile.c_str()), 0u);
    int tw = Find("TW", 0);
    EXPECT_EQ(p.List()->GetItemText(tw, 5).find(" EUR") != std::string::npos, true);
    EXPECT_NE(p.List()->GetItemText(tw, 5).find('.'), std::string::npos);

    // The screenshot of the notes.
    if (const char* shot = std::getenv("TESSORA_PRICE_SHOT"))
        p.grab().save(QString::fromLocal8Bit(shot));
}

TEST_F(PricePageTest, ListChoiceStoresTheChosenList)
{
    FillDialogDriver d([](QWidget* w) {
        auto* dlg = static_cast<CPriceListDlg*>(w);
        EXPECT_EQ(dlg->m_pList->count(), 12);
        EXPECT_EQ(dlg->m_pList->item(1)->text(), "Trade");
        dlg->m_pList->setCurrentRow(1);
        if (dlg->OnOK())
            dlg->accept();
    });
    CPriceListDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(GetPrivateProfileInt("Options", "CurPricelist", 0, app->m_strIniFile.c_str()), 1u);
}

TEST(PriceText, NumbersWithPointOrComma)
{
    // Either separator, surrounding blanks and a leading plus are accepted: " 3,25 " gives 3.25.
    const std::pair<const char*, double> good[] = {{"12.5", 12.5}, {" 3,25 ", 3.25}, {"+7", 7}, {"0", 0}};
    for (auto [text, want] : good) {
        double v = -1;
        EXPECT_TRUE(ParsePriceText(text, &v)) << text;
        EXPECT_DOUBLE_EQ(v, want);
    }
    // The whole text must be one finite number: 12x has a tail, 1e999 overflows a double, and nan
    // and inf are refused although strtod would read them.
    for (const char* bad : {"", "abc", "1.2.3", "12x", "nan", "inf", "1e999"}) {
        double v = -1;
        EXPECT_FALSE(ParsePriceText(bad, &v)) << bad;
    }
}
