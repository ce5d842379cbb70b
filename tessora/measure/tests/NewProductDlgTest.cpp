// Dialog 171 as the partner import shows it: the product's code and
// description proposed, the categories and trademarks in use, the colour
// groups that have colorants; OK only with a system chosen and both texts.
#include "tessora/measure/tests/MatchTestEnv.h"

#include "tessora/shell/NewProductDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

int argc = 1;
char arg0[] = "matchlinks_ui_tests";
char* argv[] = {arg0, nullptr};

class NewProductDlgTest : public MatchTestEnv {
protected:
    void SetUp() override
    {
        if (!QApplication::instance())
            new QApplication(argc, argv);
        MatchTestEnv::SetUp();
    }
};

} // namespace

TEST_F(NewProductDlgTest, ProposesAndChecks)
{
    NewProductValues v;
    v.code = "WOODSTAIN";
    v.description = "WOODSTAIN Wood stain";
    CNewProductDlg dlg(v);
    auto* list = dlg.findChild<QListWidget*>("1070");
    auto* ok = dlg.findChild<QPushButton*>("1");
    auto* code = dlg.findChild<QLineEdit*>("1004");
    auto* category = dlg.findChild<QComboBox*>("1077");
    ASSERT_TRUE(list && ok && code && category);
    EXPECT_EQ(code->text(), "WOODSTAIN");
    ASSERT_EQ(list->count(), 2); // the demo's colour groups 1 and 2
    EXPECT_TRUE(list->item(0)->text().startsWith(" 1  "));
    EXPECT_EQ(category->count(), 3); // Exterior, Interior, Wood and metal
    EXPECT_TRUE(ok->isEnabled());
    list->clearSelection();
    EXPECT_FALSE(ok->isEnabled());

    if (!qEnvironmentVariable("TESSORA_MATCH_PICTURES").isEmpty()) {
        list->setCurrentRow(0);
        dlg.adjustSize();
        dlg.grab().save(qEnvironmentVariable("TESSORA_MATCH_PICTURES") + "/new-product.png");
    }

    list->setCurrentRow(1);
    code->clear();
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0); // stays open without a code
    code->setText("WOODSTAIN");
    category->setCurrentText("Wood");
    dlg.accept();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(v.system, 2);
    EXPECT_EQ(v.category, "Wood");
}
