// The instrument choice offscreen: the configured key preselected, OK
// writes the chosen key, or NONE when nothing is chosen. And what the
// program hands the shell of the instruments through its hooks.
#include "tessora/measure/ui/InstrumentDlg.h"

#include "tessora/core/ProfileValues.h"
#include "tessora/core/tests/DbTestFolder.h"
#include "tessora/measure/SpectreTable.h"
#include "tessora/measure/ui/InstrumentHooks.h"
#include "tessora/shell/NamedDialogs.h"
#include "tessora/shell/ShellHooks.h"

#include "platform/profile.h"

#include <QApplication>
#include <QListWidget>
#include <QPixmap>

TEST_F(DbTestFolder, InstrumentChoiceWritesTheKey)
{
    static int argc = 1;
    static char name[] = "specmenu_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* qapp = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)qapp;
    const std::string ini = work + "TESSORA.INI";
    Write("TESSORA.INI", "[Options]\r\nInstrument=XRITESP68\r\n");
    plat::ProfileFlushCache();
    {
        CInstrumentDlg dlg(nullptr, ini);
        auto* list = dlg.findChild<QListWidget*>("1000");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->count(), 9);
        EXPECT_EQ(list->item(3)->text(), "X-Rite SP52 / SP60 / SP61 / SP62 / SP64");
        EXPECT_EQ(dlg.Selected(), 4);
        if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
            dlg.grab().save(QString::fromLocal8Bit(out) + "/instrument-dialog.png");
        dlg.Select(6);
        dlg.accept();
        EXPECT_EQ(dlg.m_strKey, "XRITECF57");
    }
    EXPECT_EQ(GetProfileString("Options", "Instrument", "", ini), "XRITECF57");
    {
        Write("TESSORA.INI", "[Options]\r\nInstrument=SOMETHING\r\n");
        plat::ProfileFlushCache();
        CInstrumentDlg dlg(nullptr, ini);
        EXPECT_EQ(dlg.Selected(), -1);
        dlg.accept();
    }
    EXPECT_EQ(GetProfileString("Options", "Instrument", "", ini), "NONE");
}

// The shell knows no instrument by itself: the measuring entry follows the
// installed hook (the keys that have a driver), and the configuration page
// finds the choice by its name.
TEST(InstrumentHooks, TheShellLearnsTheInstrumentsFromTheInstalledHooks)
{
    const ShellHooks saved = Hooks();
    Hooks() = ShellHooks();
    RegisterNamedDialog("CInstrumentDlg", {});
    InstallInstrumentHooks();
    ASSERT_TRUE(Hooks().instrumentExists);
    for (int i = 0; i < kSpectreTableSize; ++i)
        EXPECT_EQ(Hooks().instrumentExists(kSpectreTable[i].key), i < 7) << kSpectreTable[i].key;
    EXPECT_FALSE(Hooks().instrumentExists("NONE"));
    EXPECT_TRUE(IsNamedDialogRegistered("CInstrumentDlg"));
    Hooks() = saved;
}
