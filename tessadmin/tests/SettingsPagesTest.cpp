// The pages that write the main program's settings, checked the way the
// main program reads them: each page writes real files of a temporary work
// folder, the main program's own CSettings reads them back, and the page
// shows them again. Run once with a point and once with a comma locale.
#include "tessadmin/DataListPage.h"
#include "platform/testing/WaitFor.h"
#include "tessadmin/Installation.h"
#include "tessadmin/KitForm.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/KitSettings.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/frmConfigOpt.h"
#include "tessadmin/frmMaintenance.h"
#include "tessadmin/frmMisc.h"
#include "tessadmin/frmOptions.h"
#include "tessadmin/frmReport.h"
#include "tessadmin/frmSpectro.h"
#include "tessadmin/modMain.h"
#include "tessadmin/tests/KitTestSupport.h"

#include "tessora/core/Settings.h"

#include "platform/atomicfile.h"
#include "platform/password.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace modMain;
namespace key = settings::key;
namespace fs = std::filesystem;

namespace {

// Records messages and beeps; answers messages from a list (then OK).
class Prompts {
public:
    // Answers are used up from the front: with {IDYES, IDNO} the first message gets Yes, the
    // second No and any further one OK. The handler keeps a pointer to this object, so it must
    // stay where it was built until it is destroyed.
    explicit Prompts(std::vector<int> answers = {}) : m_answers(answers.begin(), answers.end())
    {
        m_previous = plat::SetPromptHandler([this](const plat::PromptRequest& r) {
            // A beep is counted but uses up no answer, so a list of answers covers messages alone.
            if (r.kind == plat::PromptRequest::Beep) {
                ++beeps;
                return 0;
            }
            // Dialogs are never run under this handler; they end as if cancelled and leave no
            // trace in the messages.
            if (r.kind == plat::PromptRequest::Dialog)
                return IDCANCEL;
            messages.push_back(r.text);
            if (m_answers.empty())
                return IDOK;
            int a = m_answers.front();
            m_answers.erase(m_answers.begin());
            return a;
        });
    }
    // Recorders may be nested. Each puts back the handler it found, so they have to end in the
    // reverse order of their creation, as local variables do.
    ~Prompts() { plat::SetPromptHandler(m_previous); }
    std::vector<std::string> messages;
    int beeps = 0;

private:
    std::vector<int> m_answers;
    plat::PromptHandler m_previous;
};

// A locale for the whole process: the C library's numbers and Qt's default.
class Locale {
public:
    explicit Locale(const char* name)
    {
        // The C library may overwrite the returned string at the next call, so it is kept as a
        // copy.
        m_saved = std::setlocale(LC_ALL, nullptr);
        // A locale the machine lacks gives null and leaves the old one in force; ok() lets a test
        // fail on that instead of passing without having tried the comma.
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
        // Qt wants the name without its encoding: "it_IT.UTF-8" becomes "it_IT".
        QLocale::setDefault(QLocale(QString(name).section('.', 0, 0)));
    }
    ~Locale()
    {
        std::setlocale(LC_ALL, m_saved.c_str());
        QLocale::setDefault(QLocale::c());
    }
    bool ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok = false;
};

// A name that gives no window of that class fails the test (an exception),
// not the program.
template <class Form> Form* Open(const char* name)
{
    // The page must read the files as they are on disk now, including what a test has just written
    // past the profile cache.
    plat::ProfileFlushCache();
    // The cast gives null both for a name nobody registered and for a form of another class, so
    // one check covers the two cases.
    auto* form = dynamic_cast<Form*>(KitForm::Create(name));
    if (!form)
        throw std::runtime_error(std::string("no window of class ") + name);
    return form;
}

// Each test runs once per locale name. The members are built in the order written here: the
// application before the fixture and the forms, the locale last.
class SettingsPages : public ::testing::TestWithParam<const char*> {
protected:
    // QApplication keeps a reference to argc and uses argv as long as it lives, so both are
    // members declared ahead of it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QApplication app{argc, argv};
    KitFixture f;
    // On Unix the application object sets the C locale from the environment when it is built, so
    // the test's own locale has to come after it or would be lost.
    Locale locale{GetParam()};

    // The main program's reader on the work folder.
    settings::CSettings Main() const
    {
        // Without the flush the reader could see values cached before the page wrote.
        plat::ProfileFlushCache();
        settings::CSettings s;
        s.SetWorkDir(f.Work());
        s.SetFile(settings::File::Profile, f.Work() + "TESSORA.CFG");
        s.SetFile(settings::File::Ini, f.Work() + "TESSORA.INI");
        return s;
    }
    std::string Ini(const char* section, const char* name, const char* file = "TESSORA.INI") const
    {
        plat::ProfileFlushCache();
        // Shows whether a key is there at all. CSettings can't tell that, as it gives the default
        // for an absent key; "<missing>" stands for absence here.
        return plat::ProfileGet(section, name, "<missing>", f.Work() + file);
    }
    // Makes the file unwritable: read-only, and for root (who writes
    // read-only files) a folder in its place.
    void ReadOnly(const char* file) const
    {
        const std::string path = f.Work() + file;
        ::chmod(path.c_str(), 0444);
        // Root ignores the read-only mode, but nobody can open a folder as a file to write. The
        // content moves to a .saved name beside it, so a page that needs it must be opened first.
        if (::geteuid() == 0) {
            fs::rename(path, path + ".saved");
            fs::create_directory(path);
        }
        // Cached content would hide that the file has just changed its nature.
        plat::ProfileFlushCache();
    }
};

} // namespace

// Every key the pages write is a row of the main program's table, in the
// file, type and default the main program reads it with.
TEST_P(SettingsPages, TheKitWritesOnlyKeysOfTheMainProgramsTable)
{
    // The expected values are written out by hand, so a changed default or type in the main
    // program's table shows up here as a difference.
    struct Row {
        settings::File file;
        const char* section;
        const char* name;
        settings::Type type;
        const char* def;
    };
    using settings::File;
    using settings::Type;
    const Row rows[] = {
        {File::Profile, "Options", "UnitW", Type::Int, "0"},
        {File::Profile, "Options", "UnitN", Type::Double, "31.2"},
        {File::Profile, "Options", "UnitD", Type::Double, "192"},
        {File::Profile, "Options", "DefCan", Type::Int, "1000"},
        {File::Profile, "Options", "DefCanUM", Type::String, "L"},
        {File::Profile, "Options", "ColorMatching", Type::String, "NONE"},
        {File::Ini, "LabelPrint", "LabelPrint", Type::Int, "0"},
        {File::Ini, "Options", "DelayDispenserInit", Type::Int, "3"},
        {File::Ini, "Options", "Instrument", Type::String, "NONE"},
        {File::Ini, "Serial", "Port", Type::String, "COM1"},
        {File::Ini, "Serial", "Parity", Type::Int, "0"},
        {File::Ini, "Serial", "Protocol", Type::String, ""},
        {File::Ini, "Options", "Quality_Lm", Type::Double, "-1"},
        {File::Ini, "Options", "Quality_E", Type::Double, "1"},
        {File::Ini, "Options", "MaxMeasures", Type::String, ""},
        {File::Ini, "Options", "Slide_Delay", Type::String, ""},
        {File::Ini, "Directories", "Merin", Type::String, "C:\\TINTAVO\\"},
        {File::Ini, "Directories", "Speedy3", Type::Folder, "SPEEDY3/"},
        {File::Ini, "GeCoTcp", "Directory", Type::String, "C:\\GeCoDosaTcp\\"},
        {File::Ini, "GeCoTcp", "Exe", Type::String, "GeCoDosaTcp.exe"},
        {File::Ini, "Nit", "TipoDosaggio", Type::Int, "0"},
        {File::Ini, "Lenteq", "Module", Type::String, "HLD.EXE"},
        {File::Ini, "Tecmec", "DispenseMode", Type::Int, "0"},
        {File::Ini, "GeCoDosa", "ExeName", Type::String, ""},
    };
    int count = 0;
    const settings::KeyInfo* all = settings::AllKeys(&count);
    for (const Row& r : rows) {
        // Section and name are compared without regard to case, and table entries that have no
        // name are passed over.
        const settings::KeyInfo* found = nullptr;
        for (int i = 0; i < count; ++i)
            if (strcasecmp(all[i].section, r.section) == 0 && all[i].name && strcasecmp(all[i].name, r.name) == 0)
                found = &all[i];
        // Must be the stopping kind of check, since the lines after it read through the pointer.
        ASSERT_NE(found, nullptr) << r.section << "/" << r.name;
        EXPECT_EQ(found->file, r.file) << r.name;
        EXPECT_EQ(found->type, r.type) << r.name;
        EXPECT_EQ(found->def, r.def) << r.name;
    }
    // The SORVIK edition keeps the profile keys in TESSORA.INI.
    EditionFlags = EF_SORVIK;
    EXPECT_EQ(fs::path(kitsettings::FilePath(settings::File::Profile)).filename(), "TESSORA.INI");
    // The same key goes to another file once the edition changes: it has to appear in TESSORA.INI
    // and leave TESSORA.CFG without it.
    ASSERT_TRUE(kitsettings::Write(key::OptionsColorMatching, std::string("DEMO")));
    EXPECT_EQ(Ini("Options", "ColorMatching"), "DEMO");
    EXPECT_EQ(Ini("Options", "ColorMatching", "TESSORA.CFG"), "<missing>");
    // The edition is a global that FilePath reads at each call, so setting it back is enough to
    // get the profile's own file again.
    EditionFlags = EF_TESSORA;
    EXPECT_EQ(fs::path(kitsettings::FilePath(settings::File::Profile)).filename(), "TESSORA.CFG");
}

TEST_P(SettingsPages, InstrumentPageRoundTrip)
{
    ASSERT_TRUE(locale.ok());
    // Known and unknown values are mixed: COM3 is in the page's list, parity 5 is not, and Keep is
    // a key the page knows nothing about. None of them may be lost by a save.
    f.WriteWork("TESSORA.INI", "[Options]\nInstrument=XRITESP62\n[Serial]\nPort=COM3\nParity=5\nProtocol=x\nKeep=1\n");
    auto* page = Open<frmSpectro>("frmSpectro");
    EXPECT_EQ(page->lstSpectro->currentItem()->text().toStdString(), "X-Rite SP52/SP60/SP61/SP62/SP64");
    EXPECT_EQ(page->lblPortData->text(), "COM3");
    EXPECT_EQ(page->lblParityData->text(), ""); // a code the list lacks
    EXPECT_EQ(page->lblProtocolData->text(), "Xon / Xoff");
    EXPECT_FALSE(page->cmdSave->isEnabled());
    // Other kinds keep their defaults; a click counts as a change.
    for (int r = 0; r < page->lstSpectro->count(); ++r)
        if (page->lstSpectro->item(r)->data(Qt::UserRole).toInt() == 9)
            page->lstSpectro->setCurrentRow(r);
    // Rows are looked up by the kind number kept with the item, because their order in the list is
    // not the order of the numbers. Kind 9 has no stored port, so its default COM1 shows instead
    // of the file's COM3.
    EXPECT_EQ(page->lblPortData->text(), "COM1");
    EXPECT_TRUE(page->cmdSave->isEnabled());
    // Back to XRITESP62, edited, saved.
    for (int r = 0; r < page->lstSpectro->count(); ++r)
        if (page->lstSpectro->item(r)->data(Qt::UserRole).toInt() == 8)
            page->lstSpectro->setCurrentRow(r);
    // Records count from 0 and kinds from 1, so kind 8 is record 7. The baud rate is set directly,
    // without going through the serial form.
    page->m_records[7].Baud = "19200";
    ASSERT_TRUE(page->Save());
    EXPECT_FALSE(page->cmdSave->isEnabled());

    settings::CSettings main = Main();
    EXPECT_EQ(main.Get(key::OptionsInstrument), "XRITESP62");
    EXPECT_EQ(main.Get(key::SerialPort), "COM3");
    EXPECT_EQ(main.Get(key::SerialBaud), 19200);
    EXPECT_EQ(main.Get(key::SerialParity), 5); // written back as read
    EXPECT_EQ(main.Get(key::SerialProtocol), "x");
    EXPECT_EQ(Ini("Serial", "Keep"), "1");
    // The kit's own reader has to agree with the main program's on what was written.
    TessoraSpectro back;
    back.LoadSpectro();
    EXPECT_EQ(back.Baud, "19200");

    // NONE deletes the serial keys, keeps the others.
    for (int r = 0; r < page->lstSpectro->count(); ++r)
        if (page->lstSpectro->item(r)->data(Qt::UserRole).toInt() == 1)
            page->lstSpectro->setCurrentRow(r);
    EXPECT_FALSE(page->cmdSerial->isEnabled());
    ASSERT_TRUE(page->Save());
    EXPECT_EQ(Main().Get(key::OptionsInstrument), "NONE");
    // NONE has no port, so the keys are removed rather than left with the old instrument's values,
    // while a foreign key in the same section survives.
    EXPECT_EQ(Ini("Serial", "Port"), "<missing>");
    EXPECT_EQ(Ini("Serial", "Keep"), "1");
    // With the flag off, closing asks neither about quitting nor about saving.
    page->bAskExit = false;
    page->close();
}

TEST_P(SettingsPages, InstrumentPageSaysAFailedWriteAndStaysChanged)
{
    f.WriteWork("TESSORA.INI", "[Options]\r\nInstrument=NONE\r\n");
    auto* page = Open<frmSpectro>("frmSpectro");
    // Only now, after the page has read the file: for root the file is moved away, and the page
    // would have found nothing to load.
    ReadOnly("TESSORA.INI");
    // An instrument the file does not name: a save that must write.
    for (int r = 0; r < page->lstSpectro->count(); ++r)
        if (page->lstSpectro->item(r)->data(Qt::UserRole).toInt() == 8)
            page->lstSpectro->setCurrentRow(r);
    Prompts prompts;
    EXPECT_FALSE(page->Save());
    // One failure gives one message, however many keys the save had to write.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], Text(260));
    EXPECT_TRUE(page->cmdSave->isEnabled());
    // Back with the changes: the save question, a save that fails again,
    // and the page stays.
    Prompts again({IDYES});
    // Yes answers the question whether to save. The list is then empty, so the message about the
    // failed write gets OK.
    page->cmdGoBack->click();
    EXPECT_EQ(f.ended, 0);
    EXPECT_EQ(again.messages.size(), 2u); // text 42, then text 260
    EXPECT_TRUE(page->bAskExit);
    // The page still has changes and would ask again on closing, so it is deleted instead.
    delete page;
}

TEST_P(SettingsPages, InstrumentPageCancelAndCloseByWindow)
{
    auto* page = Open<frmSpectro>("frmSpectro");
    EXPECT_FALSE(page->cmdSave->isEnabled()); // no instrument: the first row, nothing changed
    // The selected position is the instrument's kind number, not the row: the first row holds kind
    // 3.
    EXPECT_EQ(page->SelectedPosition(), 3);   // BYK-Gardner sorts first
    {
        Prompts cancelled; // the serial form closes without OK
        // The handler cancels the serial form, and a cancelled form must not count as a change.
        page->cmdSerial->click();
        EXPECT_FALSE(page->cmdSave->isEnabled());
    }
    page->lstSpectro->setCurrentRow(4);
    ASSERT_TRUE(page->cmdSave->isEnabled());
    const std::string before = f.ReadWork("TESSORA.INI");
    {
        Prompts no({IDNO});
        // The single No is spent on the question about quitting; the one about saving must not
        // come after it.
        page->close(); // quit? No: the page stays
        EXPECT_EQ(no.messages.size(), 1u);
        EXPECT_EQ(f.ended, 0);
    }
    Prompts yesNo({IDYES, IDNO});
    page->close(); // quit? Yes; save? No: nothing written, the kit ends
    // The order matters as much as the number: first the question about quitting, then the one
    // about saving.
    EXPECT_EQ(yesNo.messages, (std::vector<std::string>{Text(16), Text(42)}));
    EXPECT_EQ(f.ended, 1);
    EXPECT_EQ(f.ReadWork("TESSORA.INI"), before);
}

TEST(SerialCodes, AreShownAsTheListsShowThem)
{
    int argc = 1;
    char arg0[] = "t";
    char* argv[] = {arg0};
    QApplication app(argc, argv);
    KitFixture f;
    // A code without an entry in the list gives an empty text, not the code itself and not a
    // neighbour's text.
    const std::pair<const char*, std::string> parity[] = {{"0", Text(70)}, {"2", Text(72)}, {"4", Text(74)},
                                                          {"5", ""},       {"???", ""},     {"", ""}};
    for (const auto& [code, shown] : parity)
        EXPECT_EQ(ParityText(code), shown) << code;
    // The code is not the number of bits: 1 stands for 1.5 and 2 for 2, while 0 stands for 1.
    const std::pair<const char*, const char*> stop[] = {{"0", "1"}, {"1", "1.5"}, {"2", "2"}, {"3", ""}, {"???", ""}};
    for (const auto& [code, shown] : stop)
        EXPECT_EQ(StopText(code), shown) << code;
}

TEST_P(SettingsPages, OptionsPageRoundTrip)
{
    ASSERT_TRUE(locale.ok());
    // Each value is an edge case: P has no full entry in the language list, OLD is a password in
    // plain text, and 0.6 is no whole number of seconds.
    f.WriteWork("TESSORA.INI", "[Startup]\nLanguage=P\n[Options]\nPassword=OLD\nDelayDispenserInit=0.6\n");
    f.WriteWork("TESSORA.CFG", "[Options]\nColorMatching=merin\n");
    auto* page = Open<frmConfigOpt>("frmConfigOpt");
    EXPECT_EQ(page->cboLang->currentText(), "P");
    // The stored name is matched without regard to case; the save below then writes it in
    // capitals.
    EXPECT_EQ(page->cboCM->currentText(), "Merin Brenholt Tintavo");
    EXPECT_TRUE(page->txtPwd->text().isEmpty()); // never shown
    // As the stored password can't be seen here, an empty box has to mean "unchanged" and not "no
    // password".
    EXPECT_TRUE(page->optDispInit[1]->isChecked());
    EXPECT_EQ(page->txtDispInitDelay->text(), "0.6");
    EXPECT_FALSE(page->cmdSave->isEnabled());

    // A save without a typed password keeps the stored one; the delay is
    // written as the whole number the main program reads.
    page->cboLabelPrint->setCurrentIndex(1);
    ASSERT_TRUE(page->Save());
    settings::CSettings main = Main();
    EXPECT_EQ(main.Get(key::StartupLanguage), "P");
    EXPECT_EQ(main.Get(key::StartupLanguageId), 0u);
    EXPECT_EQ(Ini("Startup", "LanguageID"), "<missing>"); // the default the main program reads
    // An old password in plain text stays exactly as it was; saving the page doesn't turn it into
    // a hash.
    EXPECT_EQ(main.Get(key::OptionsPassword), "OLD");
    EXPECT_EQ(main.Get(key::OptionsColorMatching), "MERIN");
    EXPECT_EQ(main.Get(key::LabelPrint), 1);
    // The stored 0.6 rounds to 1, where cutting off the decimals would have given 0.
    EXPECT_EQ(main.Get(key::OptionsDelayDispenserInit), 1);

    // Italian, a password, DEMO, no labels, delay 10.
    page->cboLang->setCurrentIndex(0);
    page->txtPwd->setText("Secret");
    page->cboCM->setCurrentIndex(1);
    page->cboLabelPrint->setCurrentIndex(0);
    page->txtDispInitDelay->setText("10");
    ASSERT_TRUE(page->Save());
    main = Main();
    EXPECT_EQ(main.Get(key::StartupLanguage), "I");
    // 0x410 is the Windows language number for Italian; it is stored along with the letter, so the
    // two always have to change together.
    EXPECT_EQ(main.Get(key::StartupLanguageId), 0x410u);
    const std::string stored = main.Get(key::OptionsPassword);
    // The stored text can't be compared with an expected one, so its form is checked first and
    // then the password against it.
    EXPECT_TRUE(plat::IsPasswordHash(stored));
    // The main program's password dialog keeps what is typed in capitals.
    EXPECT_TRUE(plat::VerifyPassword("SECRET", stored));
    EXPECT_EQ(main.Get(key::OptionsColorMatching), "DEMO");
    // Choosing the default removes the key instead of writing a 0; the main program still reads 0
    // from its own table.
    EXPECT_EQ(Ini("LabelPrint", "LabelPrint"), "<missing>");
    EXPECT_EQ(main.Get(key::LabelPrint), 0);
    EXPECT_EQ(main.Get(key::OptionsDelayDispenserInit), 10);
    EXPECT_FALSE(page->cmdSave->isEnabled());
    page->bAskExit = false;
    page->close();

    // The page shows what the main program reads, the password as a hash it
    // never shows; the report only tells that one is set.
    page = Open<frmConfigOpt>("frmConfigOpt");
    EXPECT_EQ(page->cboLang->currentText().toStdString(), "I - Italiano");
    EXPECT_EQ(page->cboCM->currentText().toStdString(), Text(75));
    EXPECT_EQ(page->txtDispInitDelay->text(), "10");
    EXPECT_TRUE(page->txtPwd->text().isEmpty());
    // Removing the password, option 2.
    page->chkNoPwd->setChecked(true);
    // Since an empty box keeps the password, removal needs its own check box. Option 2 takes no
    // number and is stored as -1.
    page->optDispInit[2]->setChecked(true);
    ASSERT_TRUE(page->Save());
    EXPECT_EQ(Ini("Options", "Password"), "<missing>");
    EXPECT_EQ(Main().Get(key::OptionsDelayDispenserInit), -1);
    page->bAskExit = false;
    page->close();
}

TEST_P(SettingsPages, OptionsPageRefusesABadDelayAndSaysAFailedWrite)
{
    // Whatever is not a plain choice of the list falls back to its first entry: text, a number too
    // high, a negative one and a fraction.
    for (const char* stored : {"abc", "2", "-3", "0.5"}) {
        f.WriteWork("TESSORA.INI", std::string("[LabelPrint]\nLabelPrint=") + stored + "\n");
        auto* labels = Open<frmConfigOpt>("frmConfigOpt");
        EXPECT_EQ(labels->cboLabelPrint->currentIndex(), 0) << stored;
        labels->bAskExit = false;
        delete labels;
    }
    auto* page = Open<frmConfigOpt>("frmConfigOpt");
    page->optDispInit[1]->setChecked(true);
    const std::string before = f.ReadWork("TESSORA.INI");
    // Bad input is refused with a beep alone, before anything is written, and the page still
    // counts as changed. A stored -1 has a meaning of its own, so negative numbers can't be typed
    // as a delay.
    for (const char* typed : {"-2", "x", ""}) {
        page->txtDispInitDelay->setText(typed);
        Prompts prompts;
        EXPECT_FALSE(page->Save()) << typed;
        EXPECT_EQ(prompts.beeps, 1) << typed;
        EXPECT_TRUE(page->cmdSave->isEnabled());
    }
    EXPECT_EQ(f.ReadWork("TESSORA.INI"), before);
    // The delay is valid now, so the save gets past the check and only the writing can fail.
    page->txtDispInitDelay->setText("5");
    ReadOnly("TESSORA.INI");
    {
        Prompts prompts;
        EXPECT_FALSE(page->Save());
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0], Text(260));
        EXPECT_TRUE(page->cmdSave->isEnabled());
    }
    // A work folder that has gone: the same.
    WorkDir = f.Work() + "gone/";
    Prompts prompts;
    // The save has to report the failure and must not create the folder to get its way.
    EXPECT_FALSE(page->Save());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], Text(260));
    EXPECT_FALSE(fs::exists(f.Work() + "gone"));
    page->bAskExit = false;
    delete page;
}

TEST(DelayOptions, StoredAndTypedDelays)
{
    // Stored values are rounded to whole seconds first: 0.6 gives 1 and so option 1, 0.5 gives 0
    // and so option 0. Only -1 means option 2; other negatives, text and numbers too large for an
    // int count as 0.
    const std::pair<const char*, int> stored[] = {{"10", 1},  {"-1", 2},  {"0", 0},   {"-5", 0},          {"", 0},
                                                  {"0.6", 1}, {"0.5", 0}, {"1.5", 1}, {"99999999999", 0}, {"abc", 0}};
    for (const auto& [value, option] : stored)
        EXPECT_EQ(DelayOption(value), option) << value;
    // Halves go to the even neighbour: 2.5 becomes 2 and 3,5 becomes 4. Point and comma both work
    // whatever the locale, blanks around the number are dropped, and 3000000000 is refused because
    // it doesn't fit an int.
    const std::pair<const char*, std::optional<int>> typed[] = {
        {"10", 10},          {"0.6", 1},         {"2.5", 2},
        {"3,5", 4},          {" 7 ", 7},         {"-2", std::nullopt},
        {"x", std::nullopt}, {"", std::nullopt}, {"3000000000", std::nullopt}};
    for (const auto& [value, seconds] : typed)
        EXPECT_EQ(DelaySeconds(value), seconds) << value;
}

TEST_P(SettingsPages, SettingsPageRoundTripInWeightAndVolumeMode)
{
    ASSERT_TRUE(locale.ok());
    f.WriteWork("TESSORA.CFG", "[Options]\nUnitN=31.2\nUnitD=192\nKeep=1\n");
    // Method 7 is outside the list, so no entry is selected; the save has to tell "nothing chosen"
    // from a choice and keep the 7.
    f.WriteWork("TESSORA.INI", "[Tecmec]\nDispenseMode=7\n[Options]\nQuality_E=2\n");
    auto* page = Open<frmMisc>("frmMisc");
    EXPECT_FALSE(page->chkFormulaWeight->isChecked());
    // The list shows a point under the Italian locale too; a page that formatted with the process
    // locale would show 31,20 there.
    EXPECT_EQ(page->cboFormulaUnit->currentText(), "31.20");
    EXPECT_EQ(page->cboFormulaFraction->currentText(), "192");
    EXPECT_EQ(page->cboTecmecMethod->currentIndex(), -1);
    EXPECT_EQ(page->txtQualityLimit[6]->text(), "2");
    EXPECT_FALSE(page->cmdSave->isEnabled());

    // Weight mode with precision 0.01, a can, a limit, a folder chosen.
    page->chkFormulaWeight->setChecked(true);
    // The unit belongs to volume mode and the precision to weight mode, so the check box enables
    // one and disables the other.
    EXPECT_FALSE(page->cboFormulaUnit->isEnabled());
    EXPECT_TRUE(page->cboFormulaPrecision->isEnabled());
    page->cboFormulaPrecision->setCurrentIndex(page->cboFormulaPrecision->findText("0.01"));
    // The can size is a whole number for the main program, so 946.35 arrives there as 946.
    page->txtTinStandard->setText("946.35");
    page->txtQualityLimit[0]->setText("-0.5");
    // An emptied limit takes the key out of the file, and the main program goes back to its
    // default of 1.
    page->txtQualityLimit[6]->clear();
    SetFolderAnswer([] { return std::string("/opt/geco"); });
    page->findChild<QPushButton*>("cmdGeCoTcpBrowse0")->click();
    // The program lies in another folder on purpose: only its name goes into the field, while the
    // folder chosen before stays. The formula file below keeps its whole path.
    SetFileAnswer([] { return std::string("/somewhere/else/GeCo.exe"); });
    page->findChild<QPushButton*>("cmdGeCoTcpBrowse1")->click();
    SetFileAnswer([] { return std::string("/data/F.GEC"); });
    page->findChild<QPushButton*>("cmdGeCoTcpBrowse2")->click();
    // An empty function takes the prepared file answer away again.
    SetFileAnswer({});
    EXPECT_EQ(page->txtGeCoTcpPath->text(), "/opt/geco/");
    EXPECT_EQ(page->txtGeCoTcpExe->text(), "GeCo.exe");
    EXPECT_EQ(page->txtGeCoTcpFormula->text(), "/data/F.GEC");
    page->txtProgramsPath[1]->setText("/opt/speedy3/");
    // 206 characters in all, to show that neither the writing nor the reading cuts a long path
    // short.
    const std::string longPath = "/srv/" + std::string(200, 'n') + "/";
    page->txtNitPath->setText(QString::fromStdString(longPath));
    ASSERT_TRUE(page->SaveMiscSettings());
    EXPECT_FALSE(page->cmdSave->isEnabled());

    settings::CSettings main = Main();
    EXPECT_EQ(main.Get(key::OptionsUnitW), 1);
    EXPECT_DOUBLE_EQ(main.Get(key::OptionsUnitN), 1.0);
    EXPECT_DOUBLE_EQ(main.Get(key::OptionsUnitD), 100.0);
    EXPECT_EQ(main.Get(key::OptionsDefCan), 946);
    EXPECT_DOUBLE_EQ(main.Get(key::OptionsQualityLm), -0.5);
    EXPECT_DOUBLE_EQ(main.Get(key::OptionsQualityE), 1.0); // emptied: the main program's default
    // Folder and program name are joined with nothing between them, so this works only because the
    // page stored the folder with its final slash.
    EXPECT_EQ(main.Get(key::GeCoTcpDirectory) + main.Get(key::GeCoTcpExe), "/opt/geco/GeCo.exe");
    EXPECT_EQ(main.Get(key::DirectoriesSpeedy3), "/opt/speedy3/");
    EXPECT_EQ(main.Get(key::NitDataPath), longPath); // read whole
    EXPECT_EQ(Ini("Tecmec", "DispenseMode"), "7");   // no method chosen: kept
    EXPECT_EQ(Ini("Nit", "TipoDosaggio"), "<missing>"); // unchecked: the default the file means
    EXPECT_EQ(Ini("Nit", "Bilancia"), "<missing>");
    EXPECT_EQ(Ini("Nit", "Log"), "<missing>");
    EXPECT_EQ(Ini("Options", "Keep", "TESSORA.CFG"), "1");
    page->bAskExit = false;
    page->close();

    // Shown again as saved.
    page = Open<frmMisc>("frmMisc");
    // Weight mode and precision are worked out from the stored numbers, 1 / 100 giving 0.01; the
    // unit list has nothing to show in this mode.
    EXPECT_TRUE(page->chkFormulaWeight->isChecked());
    EXPECT_EQ(page->cboFormulaPrecision->currentText(), "0.01");
    EXPECT_EQ(page->cboFormulaUnit->currentText(), "");
    EXPECT_EQ(page->txtGeCoTcpPath->text(), "/opt/geco/");

    // Volume mode from the lists.
    page->chkFormulaWeight->setChecked(false);
    page->cboFormulaUnit->setCurrentIndex(page->cboFormulaUnit->findText("29.57"));
    page->cboFormulaFraction->setCurrentIndex(page->cboFormulaFraction->findText("96"));
    page->cboTecmecMethod->setCurrentIndex(2);
    ASSERT_TRUE(page->SaveMiscSettings());
    main = Main();
    // Volume mode is the default, so leaving weight mode deletes UnitW instead of setting it to 0.
    EXPECT_EQ(Ini("Options", "UnitW", "TESSORA.CFG"), "<missing>");
    EXPECT_DOUBLE_EQ(main.Get(key::OptionsUnitN), 29.57);
    EXPECT_DOUBLE_EQ(main.Get(key::OptionsUnitD), 96.0);
    EXPECT_EQ(main.Get(key::TecmecDispenseMode), 2);
    page->bAskExit = false;
    page->close();
}

// A save with nothing changed leaves both settings files byte for byte:
// no key the file lacks is added with its default, none is written again.
TEST_P(SettingsPages, SavingAPageWithNothingChangedLeavesTheFilesAsTheyWere)
{
    // The demo files are read from the source tree, so the test needs this variable and stops at
    // once without it.
    const char* source = std::getenv("TESSORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::string demoIni, demoCfg;
    ASSERT_TRUE(plat::ReadWholeFile(std::string(source) + "/data/demo/TESSORA.INI", demoIni));
    ASSERT_TRUE(plat::ReadWholeFile(std::string(source) + "/data/demo/TESSORA.CFG", demoCfg));
    // Each names the instrument and the language its page shows: a file
    // without them makes the page save the first of its lists.
    const std::pair<std::string, std::string> files[] = {
        {"[Options]\r\nKeep=1\r\nInstrument=NONE\r\n[Startup]\r\nLanguage=I\r\nLanguageId=0410\r\n",
         "[Options]\r\nUnitN=31.2\r\nUnitD=192\r\n"},
        {"[Options]\r\nInstrument=XRITESP62\r\n[Serial]\r\nPort = COM3\r\n[Nit]\r\nTipoDosaggio=1\r\nBilancia=1\r\n"
         "[Tecmec]\r\nDispenseMode=2\r\n[Startup]\r\nLanguage=I\r\nLanguageId=410\r\n",
         "[Options]\r\nUnitW=1\r\nUnitN=1\r\nUnitD=100\r\n"},
        {demoIni, demoCfg},
    };
    // The sets spell the same values differently: LanguageId as 0410 and as 410, Port with and
    // without blanks around the sign. A save that wrote back its own spelling would change the
    // bytes without changing a setting.
    for (const auto& [ini, cfg] : files) {
        f.WriteWork("TESSORA.INI", ini);
        f.WriteWork("TESSORA.CFG", cfg);
        auto* misc = Open<frmMisc>("frmMisc");
        // Having nothing to write is a success, not a failure.
        EXPECT_TRUE(misc->SaveMiscSettings());
        misc->bAskExit = false;
        misc->close();
        auto* options = Open<frmConfigOpt>("frmConfigOpt");
        EXPECT_TRUE(options->Save());
        options->bAskExit = false;
        options->close();
        auto* spectro = Open<frmSpectro>("frmSpectro");
        EXPECT_TRUE(spectro->Save());
        spectro->bAskExit = false;
        spectro->close();
        // The comparison comes after all three pages, since they share TESSORA.INI and any one of
        // them could have touched it.
        EXPECT_EQ(f.ReadWork("TESSORA.INI"), ini) << ini;
        EXPECT_EQ(f.ReadWork("TESSORA.CFG"), cfg) << cfg;
    }
}

TEST_P(SettingsPages, SettingsPageChecksNumbersBeforeWritingAnything)
{
    f.WriteWork("TESSORA.CFG", "[Options]\r\nUnitD=0\r\nUnitW=1\r\n");
    auto* page = Open<frmMisc>("frmMisc");
    // A denominator of 0 must not be divided by, so the precision falls back to 1.
    EXPECT_EQ(page->cboFormulaPrecision->currentText(), "1"); // 1 / 0 shows 1
    page->txtQualityLimit[3]->setText("abc");
    // A valid change next to the bad limit: it must not be written either, as the numbers are
    // checked before the first key goes out.
    page->txtTinUM->setText("gal");
    const std::string before = f.ReadWork("TESSORA.INI") + f.ReadWork("TESSORA.CFG");
    Prompts prompts;
    EXPECT_FALSE(page->SaveMiscSettings());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], Text(68));
    // The page was on row 0. The refusal turns to row 7, where the wrong limit can be seen and
    // corrected.
    EXPECT_EQ(page->lstMisc->currentRow(), 7);
    EXPECT_TRUE(page->fraMisc[7]->isVisibleTo(page));
    EXPECT_FALSE(page->fraMisc[0]->isVisibleTo(page));
    EXPECT_EQ(f.ReadWork("TESSORA.INI") + f.ReadWork("TESSORA.CFG"), before);
    EXPECT_TRUE(page->cmdSave->isEnabled());

    // Back with the bad limit: save asked, refused, the page stays.
    Prompts back({IDYES});
    page->cmdGoBack->click();
    // The question about saving and the complaint about the limit; after a refused save the page
    // may not close.
    EXPECT_EQ(back.messages.size(), 2u);
    EXPECT_TRUE(page->bAskExit);
    // The comma is taken as a decimal sign under both locales, so 1,5 is stored as 1.5.
    page->txtQualityLimit[3]->setText("1,5");
    EXPECT_TRUE(page->SaveMiscSettings());
    EXPECT_DOUBLE_EQ(Main().Get(key::OptionsQualityAp), 1.5);
    ReadOnly("TESSORA.INI");
    // Something has to differ from the file, because a save without changes writes nothing and
    // could not fail.
    page->txtTinUM->setText("ml");
    Prompts failed;
    EXPECT_FALSE(page->SaveMiscSettings());
    ASSERT_EQ(failed.messages.size(), 1u);
    EXPECT_EQ(failed.messages[0], Text(260));
    EXPECT_TRUE(page->cmdSave->isEnabled());
    page->bAskExit = false;
    delete page;
}

TEST_P(SettingsPages, AMissingUnitShowsEmptyAndTheMainProgramKeepsItsDefault)
{
    f.WriteWork("TESSORA.CFG", "[Options]\nUnitD=100\n");
    auto* page = Open<frmMisc>("frmMisc");
    // The page doesn't show the default for an absent unit. If it did, or if it saved the empty
    // text, the next save would put a value into the file that nobody chose.
    EXPECT_EQ(page->cboFormulaUnit->currentText(), "");
    EXPECT_EQ(page->cboFormulaFraction->currentText(), "100");
    ASSERT_TRUE(page->SaveMiscSettings());
    EXPECT_DOUBLE_EQ(Main().Get(key::OptionsUnitN), 31.2);
    EXPECT_DOUBLE_EQ(Main().Get(key::OptionsUnitD), 100.0);
    page->bAskExit = false;
    page->close();
}

// The locale names contain characters that test names can't have, so the runs are named by their
// position: 0 is Point, 1 is Comma.
INSTANTIATE_TEST_SUITE_P(Locales, SettingsPages, ::testing::Values("C.UTF-8", "it_IT.UTF-8"),
                         [](const auto& info) { return info.index == 0 ? "Point" : "Comma"; });

TEST(InstallationReport, ListsWhatWasLoadedAndOnlyAPasswordMask)
{
    int argc = 1;
    char arg0[] = "t";
    char* argv[] = {arg0};
    QApplication app(argc, argv);
    KitFixture f;
    // The language is a small f on purpose; the report has to find the entry for F all the same.
    f.WriteWork("TESSORA.INI", "[Startup]\r\nLanguage=f\r\n[Options]\r\nInstrument=XRITESP68\r\nPassword=$6$x$y\r\n");
    f.WriteWork("TESSORA.CFG",
                "[Directories]\r\nDatabase=" + f.Work() + "DATABASE\r\n[Options]\r\nColorMatching=DEMO\r\n");
    // The second machine names group 9 and is left out of the report. The third one comes after
    // the gap and still has to be listed.
    f.WriteWork("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\nDescr=First\r\nColGroup=2\r\n"
                                "[Machine 1]\r\nCod=DEMO\r\nDescr=Lost\r\nColGroup=9\r\n"
                                "[Machine 2]\r\nCod=DEMOBALANCE\r\nDescr=Second\r\nColGroup=2\r\n");
    ASSERT_TRUE(LoadInstallation());
    // Installation mode is added to the edition's flags and doesn't replace them; it is what makes
    // the configuration button appear.
    EditionFlags |= EF_INST;
    auto* report = Open<frmReport>("frmReport");
    // Eight blanks are one step of indentation; machines stand two steps in, below the groups. A
    // line of 30 underscores parts the sections.
    const std::string eight(8, ' '), sep = std::string(30, '_') + "\r\n\r\n";
    // The literal is split after \xE7 because a hexadecimal escape takes every hex digit that
    // follows, and the "a" of "ais" is one.
    const std::string expected = Text(21) + "\r\n" + eight + "Interior\r\n" + eight + "Exterior\r\n" + eight + eight +
                                 "First\r\n" + eight + eight + "Second\r\n" + sep + Text(24) + "\r\n" + eight +
                                 "X-Rite SP68/SP88\r\n" + sep + Text(26) + "\r\n" + eight + "F - Fran\xE7" + "ais\r\n" +
                                 sep + Text(27) + "\r\n" + eight + "********\r\n" + sep + Text(28) + "\r\n" + eight +
                                 Text(75) + "\r\n";
    EXPECT_EQ(BuildInstallationReport(), expected);
    EXPECT_EQ(report->txtReport->toPlainText().count("$6$"), 0);
    EXPECT_TRUE(report->cmdConfig->isVisibleTo(report));

    // Nothing configured: the "none" lines.
    f.WriteWork("TESSORA.INI", "");
    // The list of machines is not empty, but its only one is in group 9, so the report has to say
    // "none" just as it would for no machines at all.
    f.WriteWork("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\nDescr=Lost\r\nColGroup=9\r\n");
    f.WriteWork("TESSORA.CFG", "[Directories]\r\nDatabase=" + f.Work() + "DATABASE\r\n");
    plat::ProfileFlushCache();
    // Machines are kept in memory and must be loaded again, while the other sections follow the
    // files once the cache is flushed.
    LoadMachines();
    const std::string none = BuildInstallationReport();
    EXPECT_NE(none.find(Text(21) + "\r\n" + eight + "Interior\r\n" + eight + "Exterior\r\n" + eight + Text(25)),
              std::string::npos);
    EXPECT_NE(none.find(Text(27) + "\r\n" + eight + Text(25)), std::string::npos);
    EXPECT_NE(none.find(Text(28) + "\r\n" + eight + Text(25)), std::string::npos);

    // In installation mode the configuration follows; back from there
    // returns to the window the report came from.
    QWidget install;
    report->m_pCaller = &install;
    report->cmdConfig->click();
    // The report opens the configuration itself and hands out no pointer, so the window is
    // searched by name among the visible ones.
    KitForm* config = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmConfig" && w->isVisible())
            config = static_cast<KitForm*>(w);
    ASSERT_NE(config, nullptr);
    // The report passes on its own caller instead of itself; going back therefore skips the
    // report.
    EXPECT_EQ(config->m_pCaller, &install);
    config->bAskExit = false;
    config->close();
    // Closing leads to the caller's window, and the kit goes on running.
    EXPECT_TRUE(install.isVisible());
    EXPECT_EQ(f.ended, 0);
}

TEST(Launcher, StartsTheTerminalWithoutArgumentsAndNeverThroughAShell)
{
    int argc = 1;
    char arg0[] = "t";
    char* argv[] = {arg0};
    QApplication app(argc, argv);
    KitFixture f;
    const std::string bin = std::getenv("TESSORA_BIN_DIR") ? std::string(std::getenv("TESSORA_BIN_DIR")) + "/" : "";
    ASSERT_TRUE(fs::exists(bin + "sim_linktool"));
    const std::string log = f.Work() + "linktool.log";
    // The started program inherits this variable and writes its log there, which is how the test
    // sees what was started and with what.
    plat::test::ScopedEnv logEnv("SIM_LINKTOOL_LOG", log.c_str());
    // The program runs as a process of its own and may write later than the click returns, so the
    // log is read every 20 ms. The result is the whole log, or an empty string once the time is
    // up.
    const auto waitLog = [&](const std::string& part) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(10000)) {
            std::ifstream in(log);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (all.find(part) != std::string::npos)
                return all;
            QThread::msleep(20);
        }
        return std::string();
    };
    // A path with blanks and shell characters is a file name, nothing more.
    const std::string odd = f.Work() + "my tool; touch pwned";
    // The copy carries the odd name, so a start that split the path at its blanks would find no
    // program and leave no log line.
    fs::copy_file(bin + "sim_linktool", odd);
    fs::permissions(odd, fs::perms::owner_all);
    auto* page = Open<frmOptions>("frmOptions");
    EXPECT_EQ(page->txtLinkTool->text().toStdString(), f.Kit() + "ovLinkTool.exe");
    page->txtLinkTool->setText(QString::fromStdString(odd));
    Prompts prompts;
    page->cmdLinkToolRun->click();
    EXPECT_EQ(prompts.beeps, 0);
    EXPECT_NE(waitLog("started argc=0").find("started argc=0"), std::string::npos);
    EXPECT_FALSE(fs::exists(f.Work() + "pwned"));

    // A Windows program name resolves to our program of that name (beside
    // the kit, or on PATH as here).
    {
        const std::string withBin = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        plat::test::ScopedEnv binPath("PATH", withBin.c_str());
        // The folder "nowhere" doesn't exist, so only the name can lead to the program: without
        // .EXE and in small letters it is sim_linktool, found through PATH.
        EXPECT_TRUE(OpenProgramOrDocument(f.Work() + "nowhere/SIM_LINKTOOL.EXE"));
        EXPECT_NE(waitLog("started argc=0 pid").size(), 0u);
    }

    // A document goes to the desktop's handler, its path the one argument.
    const std::string fakeBin = f.Work() + "fakebin/";
    fs::create_directories(fakeBin);
    // The link stands first on PATH under the name xdg-open, so the test's own opener takes the
    // place of the desktop's.
    fs::create_symlink(bin + "sim_opener", fakeBin + "xdg-open");
    const std::string path = fakeBin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    plat::test::ScopedEnv pathEnv("PATH", path.c_str());
    const std::string openerLog = f.Work() + "opened.log";
    plat::test::ScopedEnv openerEnv("SIM_OPENER_LOG", openerLog.c_str());
    f.WriteWork("notes file.txt", "hello");
    EXPECT_TRUE(OpenProgramOrDocument(f.Work() + "notes file.txt"));
    QElapsedTimer t;
    t.start();
    std::string opened;
    // The opener writes "end" last, so waiting for that word avoids judging a log that is only
    // half written.
    while (opened.find("end") == std::string::npos && t.elapsed() < plat::test::Scaled(10000)) {
        std::ifstream in(openerLog);
        opened.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        QThread::msleep(20);
    }
    // The blank in the file name shows that the path arrives as one argument, and "end" right
    // behind it that there is no second one.
    EXPECT_NE(opened.find("arg=" + f.Work() + "notes file.txt\nend"), std::string::npos) << opened;

    // Empty, blank or missing: a beep only.
    for (const char* bad : {"", "   ", "/no/such/program"}) {
        page->txtLinkTool->setText(bad);
        // A new recorder for each round starts its count at 0, so every bad entry is seen to beep
        // exactly once.
        Prompts beeps;
        page->cmdLinkToolRun->click();
        EXPECT_EQ(beeps.beeps, 1) << bad;
    }
    // Each opening starts from the default again.
    page->bAskExit = false;
    page->close();
    page = Open<frmOptions>("frmOptions");
    EXPECT_EQ(page->txtLinkTool->text().toStdString(), f.Kit() + "ovLinkTool.exe");
    page->bAskExit = false;
    page->close();
}

TEST(Maintenance, OpensPagesByName)
{
    int argc = 1;
    char arg0[] = "t";
    char* argv[] = {arg0};
    QApplication app(argc, argv);
    KitFixture f;
    auto* menu = Open<frmMaintenance>("frmMaintenance");
    menu->show();
    {
        Prompts prompts;
        menu->cmdSpecific->click();
        EXPECT_EQ(prompts.beeps, 1);
        EXPECT_TRUE(menu->isVisible());
    }
    // A plain form under the page's name is enough to see that the button opens whatever is
    // registered as frmProd.
    struct StandIn : KitForm {
        StandIn() : KitForm("frmProd") {}
    };
    // The registry of window classes outlives the test: the real page comes
    // back for the tests after this one in the same program.
    struct Restore {
        // A destructor does this because a failing ASSERT leaves the test early, and the
        // registration must be undone then too.
        ~Restore() { KitForm::Register("frmProd", [] { return new frmProd(); }); }
    } restore;
    KitForm::Register("frmProd", [] { return new StandIn(); });
    menu->cmdProd->click();
    EXPECT_FALSE(menu->isVisible());

    // The settings page goes back to the menu without a question.
    menu->show();
    menu->cmdMisc->click();
    KitForm* misc = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmMisc" && w->isVisible())
            misc = static_cast<KitForm*>(w);
    ASSERT_NE(misc, nullptr);
    Prompts none;
    static_cast<frmMisc*>(misc)->cmdGoBack->click();
    // Nothing was changed on the page, so going back must not ask whether to save.
    EXPECT_TRUE(none.messages.empty());
    EXPECT_TRUE(menu->isVisible());
    // Closing the menu's window: No keeps it, Yes ends the kit.
    Prompts no({IDNO});
    menu->close();
    EXPECT_TRUE(menu->isVisible());
    // This recorder lies on top of the one that answered No, so the second attempt to close gets
    // its Yes from here.
    Prompts yes({IDYES});
    menu->close();
    EXPECT_EQ(f.ended, 1);
}

// The program file's "..." on a driver's page opens the live dialog in the
// installation folder the page names, and its own list shows the folders
// and the executable files there, whatever their name.
TEST_P(SettingsPages, ProgramFileDialogListsTheInstallationFolder)
{
    plat::test::TempDir dir;
    // The rights decide and not the name: geco may be executed and has to be listed, while
    // GeCo.exe lacks that right and has to be left out like the text file.
    dir.Write("geco", "#!/bin/sh\n");
    dir.Write("GeCo.exe", "MZ");
    dir.Write("notes.txt", "text");
    ASSERT_EQ(chmod((dir / "geco").c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "GeCo.exe").c_str(), 0644), 0);
    QDir().mkpath(QString::fromStdString(dir / "drivers"));
    // The temporary folder may be reached through a link, so both sides of the later comparison
    // use the canonical path.
    const QString folder = QDir(QString::fromStdString(dir.Path())).canonicalPath();
    auto* page = Open<frmMisc>("frmMisc");
    page->txtTecmecPath->setText(folder);

    // The dialog runs; once its list shows the folder's entries (or after
    // a bound, for a list that stays empty) it is looked at and cancelled.
    const plat::PromptHandler previous = plat::SetPromptHandler([](const plat::PromptRequest& r) {
        // Unlike the recorder above, this handler lets the dialog really run, and cancels only
        // what can't be run.
        return r.kind == plat::PromptRequest::Dialog && r.run ? r.run() : IDCANCEL;
    });
    QString opened;
    QStringList shown;
    bool seen = false;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    // The click below doesn't return while the dialog is open, so the look at it has to come from
    // a timer that the dialog's own event loop keeps serving.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            // "listView" is the name Qt's own file dialog gives its list, so the dialog has to be
            // Qt's and not one of the desktop.
            auto* view = dlg && dlg->isVisible() ? dlg->findChild<QListView*>("listView") : nullptr;
            if (!view || !view->model())
                continue;
            const QModelIndex root = view->rootIndex();
            // The list is filled in the background. Two entries are expected, drivers and geco, so
            // with fewer it tries again at the next tick until the time is up.
            if (view->model()->rowCount(root) < 2 && waited.elapsed() < plat::test::Scaled(10000))
                return;
            seen = true;
            poll.stop();
            opened = dlg->directory().canonicalPath();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                shown << view->model()->index(r, 0, root).data().toString();
            // Comes after everything has been copied out: rejecting ends the dialog and with it
            // the click that is still waiting.
            dlg->reject();
            return;
        }
    });
    poll.start(20);
    page->findChild<QPushButton*>("cmdTecmecBrowse1")->click();
    // Put back before the first check that can end the test, because the tests after this one use
    // the same global handler.
    plat::SetPromptHandler(previous);
    ASSERT_TRUE(seen);
    EXPECT_EQ(opened.toStdString(), folder.toStdString());
    // Sorted because only the set of entries matters here, not the order in which the dialog shows
    // them.
    shown.sort();
    EXPECT_EQ(shown.join(",").toStdString(), "drivers,geco");
    EXPECT_EQ(page->txtTecmecModule->text(), ""); // cancelled: nothing chosen
}
