// The update source dialog offscreen: removable media listed, the radio
// states, and what OK hands back and remembers.
#include "tessora/shell/UpdateSourceDlg.h"

#include "tessora/core/tests/DbTestFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>

TEST_F(DbTestFolder, UpdateSourceDialogChoices)
{
    // QApplication keeps a reference to argc and uses argv all its life, so these are static and
    // outlive the test.
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is reused.
    static QApplication* qapp = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)qapp;
    // One vfat stick and one iso9660 disc give the count of 2 expected below.
    Write("mounts", "/dev/sdb1 /media/shop/STICK vfat rw 0 0\n/dev/sr0 /media/shop/CD iso9660 ro 0 0\n");
    Write("TESSORA.INI", "[Directories]\r\nLastUpdateDir=/srv/updates/\r\n");
    // Drops cached settings, so the dialog sees the LastUpdateDir just written.
    plat::ProfileFlushCache();
    CUpdateSourceDlg dlg(nullptr, work + "mounts");
    auto* drives = dlg.findChild<QComboBox*>("1069");
    ASSERT_TRUE(drives);
    EXPECT_EQ(drives->count(), 2);
    EXPECT_TRUE(drives->isEnabled());
    auto* folder = dlg.findChild<QLineEdit*>("1066");
    EXPECT_FALSE(folder->isEnabled());
    EXPECT_EQ(folder->text(), "/srv/updates/");
    dlg.adjustSize();
    if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
        dlg.grab().save(QString::fromLocal8Bit(out) + "/update-source-dialog.png");

    // Source 1007 swaps the controls: the drive list goes off and the folder box comes on.
    dlg.SelectSource(1007);
    EXPECT_FALSE(drives->isEnabled());
    EXPECT_TRUE(folder->isEnabled());
    folder->setText("/srv/other/");
    dlg.accept();
    EXPECT_EQ(dlg.m_nChoice, 0);
    EXPECT_EQ(dlg.m_strPath, "/srv/other/");
    EXPECT_TRUE(dlg.m_bOnlyNewer);
    // Flushed again so the check reads the file, not a cached value.
    plat::ProfileFlushCache();
    EXPECT_EQ(plat::ProfileGet("Directories", "LastUpdateDir", "", work + "TESSORA.INI"), "/srv/other/");
}
