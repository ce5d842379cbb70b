// The purge dialog: its controls, the range of the quantity, the prompt
// seam and the answer in a machine's units.
#include "tessora/machines/ui/PurgeDlg.h"
#include "tessora/core/TessoraApp.h"

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The demo's texts in a temporary folder, with an application object over
// them (the dialog's captions and message come from the texts).
class PurgeInstallation {
public:
    PurgeInstallation()
    {
        // TESSORA_SOURCE_DIR has to name the source tree when these tests run, since the demo data
        // is found through it.
        QString demo = QString::fromLocal8Bit(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo";
        QString dir = m_tmp.path();
        QDir().mkpath(dir + "/DATABASE/En");
        for (const char* f : {"TESSORA.DAT", "MESSAGES.DAT"})
            QFile::copy(demo + "/DATABASE/En/" + f, dir + "/DATABASE/En/" + f);
        QFile::copy(demo + "/TESSORA.INI", dir + "/TESSORA.INI");
        QFile::copy(demo + "/TESSORA.CFG", dir + "/TESSORA.CFG");
        // QFile::copy carries the permissions over, so files from a read-only tree would arrive
        // read-only. Only the INI and CFG files lie directly in this folder; the texts below it
        // are left as they came.
        for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files))
            QFile(fi.filePath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        plat::ProfileFlushCache();
        m_app = std::make_unique<CTessoraApp>();
        m_app->SetWorkDir(dir.toStdString() + "/");
        m_app->LoadFolders();
        m_app->LoadLanguage();
        m_app->LoadFolders();
        m_app->LoadTexts();
    }
    ~PurgeInstallation()
    {
        // The application goes before the cache is flushed, and the folder, declared first, is
        // removed last.
        m_app.reset();
        plat::ProfileFlushCache();
    }
    CTessoraApp& App() { return *m_app; }

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<CTessoraApp> m_app;
};

} // namespace

TEST(PurgeDlgTest, OpensWithOneInTheSecondUnit)
{
    PurgeInstallation inst;
    CTessoraApp& app = inst.App();
    CPurgeDlg dlg;
    dlg.InitDialog();
    EXPECT_EQ(dlg.QuantityEdit()->text(), "1");
    EXPECT_TRUE(dlg.UnitButton()->isChecked());
    EXPECT_FALSE(dlg.CcButton()->isChecked());
    EXPECT_EQ(plat::FromQ(dlg.windowTitle()), app.GetText(152));
    EXPECT_EQ(plat::FromQ(dlg.CcButton()->text()), app.GetText(99));
    EXPECT_EQ(plat::FromQ(dlg.UnitButton()->text()), app.GetText(111));
    ASSERT_TRUE(dlg.OnOK());
    // The result tells the unit chosen: 2 for the second unit, 1 for cc, and 0 when cancelled.
    EXPECT_EQ(dlg.m_nResult, 2);
    EXPECT_DOUBLE_EQ(dlg.m_dQuantity, 1.0);

    CPurgeDlg named;
    // Values set before InitDialog replace the default caption and the default quantity of 1.
    named.m_strUnit2 = "shots";
    named.m_dQuantity = 2.5;
    named.InitDialog();
    EXPECT_EQ(named.UnitButton()->text(), "shots");
    EXPECT_EQ(named.QuantityEdit()->text(), "2.5");
    named.CcButton()->setChecked(true);
    ASSERT_TRUE(named.OnOK());
    EXPECT_EQ(named.m_nResult, 1);
}

TEST(PurgeDlgTest, QuantityRange)
{
    PurgeInstallation inst;
    // Both ends of the range, 0 and 100000, are allowed. A comma serves as the decimal point and
    // blanks around the number are ignored, but an exponent, "nan" or a trailing letter is
    // refused, although usual number parsers accept some of these.
    struct Case {
        const char* typed;
        bool ok;
        double value;
    } cases[] = {{"0", true, 0},     {"100000", true, 100000}, {"100000.5", false, 0}, {"-1", false, 0},
                 {"2,5", true, 2.5}, {" 3 ", true, 3},         {"abc", false, 0},      {"", false, 0},
                 {"1e3", false, 0},  {"nan", false, 0},        {"5x", false, 0}};
    for (const Case& c : cases) {
        // A new script for each case, so Asked() counts only the prompts of that case.
        plat::ScriptedPrompts prompts;
        CPurgeDlg dlg;
        dlg.InitDialog();
        dlg.QuantityEdit()->setText(c.typed);
        EXPECT_EQ(dlg.OnOK(), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(dlg.m_dQuantity, c.value) << c.typed;
            EXPECT_TRUE(prompts.Asked().empty());
        } else {
            // Told, and the dialog stays with its old quantity.
            ASSERT_EQ(prompts.Asked().size(), 1u) << c.typed;
            EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Message);
            EXPECT_DOUBLE_EQ(dlg.m_dQuantity, 1.0);
            // Still 0 because a refused OnOK does not finish the dialog.
            EXPECT_EQ(dlg.result(), 0);
        }
    }
}

TEST(PurgeDlgTest, RunsThroughTheModalSeam)
{
    PurgeInstallation inst;
    struct Case {
        // DoModal returns the unit, not the button: IDOK with untouched controls gives 2, the unit
        // checked at the start.
        int answer, result;
    } cases[] = {{IDOK, 2}, {IDCANCEL, 0}};
    for (const Case& c : cases) {
        plat::ScriptedPrompts prompts({c.answer});
        CPurgeDlg dlg;
        EXPECT_EQ(dlg.DoModal(), c.result);
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].dialog, "CPurgeDlg");
    }
}

TEST(PurgeDlgTest, AnswerInMachineUnits)
{
    // In cc the fraction counts: with 4 units to the cc, 2.5 gives 10, while 0.1 gives 0.4 and is
    // raised to 1, as is 0. In the second unit the quantity is already in units, so 2.4 is rounded
    // to 2 and 0 stays 0. A unit or fraction of 0 gives 0 for cc instead of a division by zero or
    // a forced single unit.
    struct Case {
        int result;
        double quantity, unit, fraction;
        int units;
    } cases[] = {
        {1, 2.5, 1, 4, 10}, {1, 0.1, 1, 4, 1},         {1, 0, 1, 4, 1}, // cc: at least one unit
        {2, 2.4, 1, 4, 2},  {2, 100000, 1, 4, 100000}, {2, 0, 1, 1, 0},
        {0, 5, 1, 4, 0},    {1, 5, 0, 4, 0},           {1, 5, 1, 0, 0}, // cancelled, bad units
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPurgeDlg::ToMachineUnits(c.result, c.quantity, c.unit, c.fraction), c.units)
            << c.result << " " << c.quantity << " " << c.unit << "/" << c.fraction;
}
