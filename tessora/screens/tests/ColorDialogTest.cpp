/*
 * Runs the colour dialogs through their real widgets and checks what each Run function gives back.
 * A test registers a lambda under a dialog's class name with a DialogDriver, then calls the Run
 * function; the lambda works the widgets while the dialog is up, so it must be registered before
 * the call. Results come back as a return value or through an argument changed in place. Where a
 * test later makes a ScriptedPrompts with IDCANCEL, that answers instead of the driver and stands
 * for the operator who cancels.
 */
#include "tessora/screens/ColorDialogs.h"
#include "tessora/screens/tests/DialogDriver.h"
#include "tessora/screens/tests/ScreensTestEnv.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Widgets carry their numeric control id, in decimal, as object name. findChild gives null when
// either the name or the widget type does not match, and the callers use the result unchecked.
template <class W> W* Find(QDialog& d, int id)
{
    return d.findChild<W*>(QString::number(id));
}

} // namespace

TEST(ColorDialogs, OtherSizeTakesACommaAndRefusesTooSmall)
{
    ScreensInstallation inst;
    DialogDriver drive;
    drive.On("COtherSizeDlg", [](QDialog& d) {
        EXPECT_EQ(Find<QListWidget>(d, 1003)->item(0)->text(), "0.5 kg");
        // 0.0001 is a tenth of a thousandth, which comes to size 0, and OK does not accept 0. The
        // comma counts as a decimal point.
        Find<QLineEdit>(d, 1004)->setText("0,0001");
        Find<QPushButton>(d, 1)->click(); // refused: stays open
        EXPECT_TRUE(d.isVisible());
        Find<QLineEdit>(d, 1004)->setText("1,5");
        Find<QPushButton>(d, 1)->click();
    });
    EXPECT_EQ(RunOtherSizeDlg(nullptr, "kg"), 1500u);
    // The single beep belongs to the refused 0,0001; accepting 1,5 is silent.
    EXPECT_EQ(drive.Beeps(), 1);

    plat::ScriptedPrompts cancel({IDCANCEL});
    // Cancel is reported as 0, which is why 0 can never be an accepted size.
    EXPECT_EQ(RunOtherSizeDlg(nullptr, "L"), 0u);
}

TEST(ColorDialogs, QuantityDialogComputesFromTheUnitEntry)
{
    ScreensInstallation inst;
    DialogDriver drive;
    drive.On("CQuantityDlg", [](QDialog& d) {
        auto* units = d.findChild<QComboBox*>("1150");
        // The unit is picked by its item data, not its row, so the order of the entries may
        // change. Data 48 means forty-eighths of a unit.
        units->setCurrentIndex(units->findData(48));
        Find<QLineEdit>(d, 1147)->setText("2");
        // The result label follows the typing before OK is pressed: 2 / 48 of a unit is 2 * 384 /
        // 48 = 16 parts of 1/384.
        EXPECT_EQ(Find<QLabel>(d, 1183)->text(), "16");
        Find<QPushButton>(d, 1)->click();
    });
    QuantityInput in;
    in.unit = 32;
    in.fraction = 384;
    in.density = 1;
    std::optional<double> r = RunQuantityDlg(nullptr, in, 5);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(*r, 16);

    // No number: OK beeps and the dialog stays.
    DialogDriver bad;
    bad.On("CQuantityDlg", [](QDialog& d) {
        Find<QLineEdit>(d, 1147)->setText("abc");
        Find<QPushButton>(d, 1)->click();
        EXPECT_TRUE(d.isVisible());
        Find<QPushButton>(d, 2)->click();
    });
    // Cancel gives an empty optional, which keeps it apart from a computed quantity of 0.
    EXPECT_FALSE(RunQuantityDlg(nullptr, in, 5));
    EXPECT_EQ(bad.Beeps(), 1);
}

TEST(ColorDialogs, SaveCorrectionListsAndAnswers)
{
    ScreensInstallation inst;
    CFormulaRec f;
    f.m_dFraction = 384;
    COLORREC corrected{};
    std::strcpy(corrected.Dye[0], "TW");
    corrected.Quantity[0] = 10;
    std::strcpy(corrected.Dye[1], "ZZ"); // unknown: no gap
    corrected.Quantity[1] = 3;
    std::strcpy(corrected.Dye[2], "BK");
    corrected.Quantity[2] = 4;
    // ZZ in the middle slot is skipped, so BK moves up to row 1 although it sits in slot 2 of the
    // record.
    auto rows = CorrectionRows(&f, &corrected);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].first.substr(0, 3), "BK ");

    DialogDriver drive;
    drive.On("CSaveCorrectionDlg", [](QDialog& d) {
        EXPECT_EQ(Find<QTreeWidget>(d, 1130)->topLevelItemCount(), 2);
        EXPECT_EQ(Find<QTreeWidget>(d, 1130)->headerItem()->text(1), "1/384");
        // The last argument of the Run call is null here, so this list has no rows and button 1135
        // is disabled.
        EXPECT_EQ(Find<QTreeWidget>(d, 1132)->topLevelItemCount(), 0);
        EXPECT_FALSE(Find<QPushButton>(d, 1135)->isEnabled());
        Find<QPushButton>(d, 1134)->click();
    });
    EXPECT_EQ(RunSaveCorrectionDlg(nullptr, &f, &corrected, nullptr), 1);

    DialogDriver esc;
    esc.On("CSaveCorrectionDlg", [](QDialog& d) { d.reject(); });
    EXPECT_EQ(RunSaveCorrectionDlg(nullptr, &f, &corrected, &corrected), 0);
    // Unanswered through the seam: nothing is stored.
    plat::ScriptedPrompts cancel({IDCANCEL});
    EXPECT_EQ(RunSaveCorrectionDlg(nullptr, &f, &corrected, &corrected), 0);
}

TEST(ColorDialogs, BasesFromTheBinFolder)
{
    ScreensInstallation inst;
    DialogDriver drive;
    drive.On("CBasesDlg", [](QDialog& d) {
        auto* list = Find<QListWidget>(d, 1029);
        EXPECT_EQ(list->count(), 4);
        // The current row comes from the string passed in, and OK writes the chosen row back into
        // that same string.
        EXPECT_EQ(list->currentItem()->text(), "M");
        list->setCurrentRow(2);
        Find<QPushButton>(d, 1)->click();
    });
    std::string base = "M";
    EXPECT_EQ(RunBasesDlg(nullptr, "intmatt", base), IDOK);
    EXPECT_EQ(base, "D");
}

TEST(ColorDialogs, OverfillShowsTheNumbersAndAnswers)
{
    ScreensInstallation inst;
    // The text is set here so that the label's three values can be read: actual size, unit, and
    // the excess 1100 - 1000 = 100.
    inst.App().m_Texts.SetText(383, "%g %s: %g too much");
    CMatchRequest m;
    m.MaxSize = 1000;
    m.ActSize = 1100;
    m.SizeUnit = "cc";
    DialogDriver drive;
    drive.On("COverfillDlg", [](QDialog& d) {
        EXPECT_EQ(Find<QLabel>(d, 1060)->text(), "1100 cc: 100 too much");
        Find<QPushButton>(d, 1126)->click();
    });
    EXPECT_EQ(RunOverfillDlg(nullptr, m), -1);
    plat::ScriptedPrompts cancel({IDCANCEL});
    EXPECT_EQ(RunOverfillDlg(nullptr, m), 2);
}

TEST(ColorDialogs, ReferenceColorKeepsWhatIsTypedAndComputesTheOther)
{
    ScreensInstallation inst;
    DialogDriver drive;
    drive.On("CReferenceColorDlg", [](QDialog& d) {
        // setText does not emit textEdited, so the signal is sent by hand to make the dialog
        // recompute. 1026 goes last because the check below is on the field edited most recently.
        for (int id : {1027, 1028, 1026}) {
            auto* f = Find<QLineEdit>(d, id);
            f->setText(id == 1026 ? "50,0" : "0");
            emit f->textEdited(f->text());
        }
        auto* l = Find<QLineEdit>(d, 1026);
        EXPECT_EQ(l->text(), "50,0"); // the field typed in is not rewritten
        int r = Find<QLineEdit>(d, 1029)->text().toInt();
        // With both other values at 0 the colour is neutral, so the three whole numbers must
        // agree; 2 leaves room for rounding.
        EXPECT_NEAR(Find<QLineEdit>(d, 1030)->text().toInt(), r, 2); // grey
        EXPECT_NEAR(Find<QLineEdit>(d, 1031)->text().toInt(), r, 2);
        EXPECT_GT(r, 30);
        EXPECT_LT(r, 220);
        Find<QPushButton>(d, 1)->click();
    });
    double lab[3] = {70, 10, -5};
    EXPECT_EQ(RunReferenceColorDlg(nullptr, lab), IDOK);
    EXPECT_DOUBLE_EQ(lab[0], 50);
    EXPECT_DOUBLE_EQ(lab[1], 0);

    plat::ScriptedPrompts cancel({IDCANCEL});
    double kept[3] = {1, 2, 3};
    EXPECT_EQ(RunReferenceColorDlg(nullptr, kept), IDCANCEL);
    // Cancel must leave the caller's array as it was.
    EXPECT_EQ(kept[0], 1);
}

TEST(ColorDialogs, RescaleBySlider)
{
    ScreensInstallation inst;
    CFormulaRec f;
    f.m_dFraction = 100;
    f.m_Color.BaseQuantity = 1000;
    std::strcpy(f.m_Color.Dye[0], "TW");
    f.m_Color.Quantity[0] = 100;
    std::strcpy(f.m_Color.Dye[1], "BK");
    f.m_Color.Quantity[1] = 50;
    DialogDriver drive;
    drive.On("CRescaleDlg", [](QDialog& d) {
        auto* list = Find<QTreeWidget>(d, 1154);
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(1)->text(2), "50"); // 100 %: as it was
        // Moving the slider recomputes the list at once: BK goes from 50 to 60, and TW drops from
        // 100 to 90 so that the sum stays 150.
        d.findChild<QSlider*>("1156")->setValue(120);
        EXPECT_EQ(Find<QLabel>(d, 1157)->text(), "120 %");
        EXPECT_EQ(list->topLevelItem(1)->text(2), "60");
        EXPECT_EQ(list->topLevelItem(0)->text(2), "90"); // the white keeps the total
        Find<QPushButton>(d, 1)->click();
    });
    // The formula is changed in place, so the checks below read the same object that was passed
    // in.
    ASSERT_EQ(RunRescaleDlg(nullptr, f, false), IDOK);
    EXPECT_EQ(f.m_Color.Quantity[0], 90u);
    EXPECT_EQ(f.m_Color.Quantity[1], 60u);
}
