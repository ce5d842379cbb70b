// MACHINES.INI as the kit reads and writes it, and as the main program then
// reads it; installation data; configuration disks.
#include "tessadmin/ConfigDisk.h"
#include "tessadmin/Installation.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/TessoraSpectro.h"
#include "tessadmin/modMain.h"
#include "tessadmin/tests/KitTestSupport.h"

#include "tessora/core/TessoraApp.h"

#include "platform/dao.h"
#include "platform/profile.h"
#include "platform/testing/JetFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace modMain;

namespace {

// The save order that keeps the machines as they stand: slot 0 first, then 1, and so on up to the
// last slot, empty ones included.
std::vector<int> AllSlots()
{
    std::vector<int> order;
    for (int i = 0; i < kMaxMachines; ++i)
        order.push_back(i);
    return order;
}

// The main program's reading of the machines of a work folder.
std::vector<ConfiguredMachine> MainProgramMachines(const std::string& work)
{
    // The profile cache is dropped first, so that the settings are read from the file as it now is
    // on disk and not from an earlier read.
    plat::ProfileFlushCache();
    CTessoraApp app;
    app.SetWorkDir(work);
    CMachineList list;
    list.Load(app.Settings());
    // The entries are copied out, because the application object and its list both end with this
    // function.
    return {list.begin(), list.end()};
}

} // namespace

// Of the five sections only 0, 3 and 5 come through, and they move up to slots 0, 1 and 2. Section
// 2 has a kind the kit does not know, and section 32 fills no slot. A caller therefore can't take
// a slot number for the section number it was read from.
TEST(KitMachines, LoadClosesGapsAndDropsUnknownKinds)
{
    KitFixture f;
    f.WriteWork("Machines.ini", "[Machine 0]\r\nCod=corob \r\nDescr=" + std::string(200, 'd') +
                                    "\r\nCanisters=2,5\r\n1=A\r\n2=B\r\n3=C\r\n"
                                    "[Machine 2]\r\nCod=XYZ\r\n"
                                    "[Machine 3]\r\nCod=METTLER\r\nCanisters=-4\r\n"
                                    "[Machine 5]\r\nCod=DEMO\r\nCanisters=3,5\r\n"
                                    "[Machine 32]\r\nCod=DEMO\r\n");
    LoadMachines();
    // The blank after "corob" is cut but its small letters stay; the kind is still found, so the
    // lookup of the index ignores case.
    EXPECT_EQ(Machines[0].cod, "corob");
    EXPECT_EQ(Machines[0].GetDespenserIndex(), 2);
    EXPECT_EQ(Machines[0].Descr.size(), 200u); // read whole
    // The comma is read as a decimal sign and a half goes to the even neighbour: "2,5" gives 2
    // canisters here, while "3,5" in the last section gives 4. A plain round-half-up would give 3
    // here and break this line.
    EXPECT_EQ(Machines[0].GetCanConfigSize(), 2);
    EXPECT_EQ(Machines[1].cod, "METTLER");
    // A negative count is read as no canisters.
    EXPECT_EQ(Machines[1].GetCanConfigSize(), 0);
    EXPECT_EQ(Machines[2].GetCanConfigSize(), 4);
    EXPECT_EQ(Machines[2].GetCanConfig(4), "???");
    EXPECT_TRUE(Machines[3].IsEmpty());
    EXPECT_EQ(CompactMachineArray(), 3);
    // Emptying slot 0 leaves a gap in front of two machines. Compacting moves METTLER from slot 1
    // to slot 0 and returns the number of machines left, here 2.
    Machines[0].SetEmpty();
    EXPECT_EQ(CompactMachineArray(), 2);
    EXPECT_EQ(Machines[0].cod, "METTLER");
}

// Loading puts DEMO in slot 0, NONE in slot 1 and FAST, from section 7, in slot 2. The save order
// {2, 0} then does two things at once: it writes FAST as section 0 and DEMO as section 1, and it
// drops slot 1 because the order doesn't name it.
TEST(KitMachines, SaveKeepsWhatTheKitDoesNotManage)
{
    KitFixture f;
    f.WriteWork("Machines.ini", "; shop machines\r\n[General]\r\nLast=1\r\n"
                                "[Machine 0]\r\nCod=DEMO\r\nDescr=Old\r\nCanisters=2\r\n1=W1;10;500\r\n2=K2;4;250\r\n"
                                "Special=3\r\nDispID=77\r\n"
                                "[Machine 1]\r\nCod=NONE\r\n"
                                "[Machine 7]\r\nCod=FAST\r\n"
                                "[Levels]\r\nW1=400\r\n");
    LoadMachines();
    Machines[0].Descr = "New";
    Machines[0].Flags = "YI";
    std::string backup;
    // The question callback may be left empty here, as it is needed only when no backup name is
    // free. The first free name is the one ending in .000, and it comes back through `backup`.
    ASSERT_EQ(SaveMachinesFile({2, 0}, {}, &backup), MachinesSave::Written);
    EXPECT_EQ(backup, f.Work() + "Machines.000");
    const std::string text = f.ReadWork("Machines.ini");
    // Text outside the machine sections, such as the leading comment, [General] and [Levels], has
    // to come through byte for byte.
    EXPECT_NE(text.find("; shop machines\r\n[General]\r\nLast=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Levels]\r\nW1=400\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Machine 0]\r\nCod=FAST\r\n"), std::string::npos);
    // The moved section takes its canister lines and the keys the kit has no field for along with
    // it. The new Flags key stands after Descr here, ahead of Canisters.
    EXPECT_NE(text.find("[Machine 1]\r\nCod=DEMO\r\nDescr=New\r\nFlags=YI\r\nCanisters=2\r\n1=W1;10;500\r\n"
                        "2=K2;4;250\r\nSpecial=3\r\nDispID=77\r\n"),
              std::string::npos);
    // FAST was renumbered from 7 to 0, so its old section header must not remain beside the new
    // one.
    EXPECT_EQ(text.find("Machine 7"), std::string::npos);
    EXPECT_EQ(text.find("Cod=NONE"), std::string::npos); // not in the list: deleted for good
    EXPECT_EQ(text.find("Descr=Old"), std::string::npos);

    // The main program reads what the kit wrote.
    const auto list = MainProgramMachines(f.Work());
    // Reading the file back with the main program's own loader checks that both programs agree on
    // the format, which comparing text alone would not show.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, "FAST");
    EXPECT_EQ(list[1].kind, "DEMO");
    EXPECT_EQ(list[1].descr, "New");
    EXPECT_EQ(list[1].flags, "YI");
    EXPECT_EQ(list[1].canisters, 2);
    // The kit carries Special only as an unmanaged key, yet the main program uses it; losing it in
    // a save would change how that machine is set up.
    EXPECT_EQ(list[1].special, 3);

    // And the kit reads it back the same.
    LoadMachines();
    EXPECT_EQ(Machines[0].cod, "FAST");
    EXPECT_EQ(Machines[1].GetCanConfig(2), "K2;4;250");
    // Special and DispID are kept as other keys in the order of the file, so DispID is the second.
    ASSERT_EQ(Machines[1].OtherKeys().size(), 2u);
    EXPECT_EQ(Machines[1].OtherKeys()[1].first, "DispID");
}

// A save changes the keys it edits and nothing else: a changed value keeps
// its line's spacing, comments inside machine sections stay (also those of a
// machine removed), a new key follows the section's last key.
TEST(KitMachines, SaveChangesOnlyTheKeysItEdits)
{
    KitFixture f;
    f.WriteWork("MACHINES.INI",
                "[Machine 0]\r\n; the shop's first\r\nCod = DEMO\r\nDescr = Old  \r\nUnit=031.20\r\n"
                "; DispID from the maker\r\nDispID=7\r\n\r\n"
                "[Machine 1]\r\nCod=NONE\r\nDescr=Hand\r\n; try FAST below\r\n;[Machine 2]\r\n;Cod=FAST\r\n");
    LoadMachines();
    Machines[0].Descr = "New";
    Machines[0].Flags = "Y";
    // The emptied slot is still named by the save order below. An empty slot writes no section, so
    // the header, Cod and Descr of the second machine go away.
    Machines[1].SetEmpty();
    ASSERT_EQ(SaveMachinesFile(AllSlots(), {}), MachinesSave::Written);
    // "New" replaces "Old" between the blank after the equals sign and the two blanks at the end
    // of the line. Flags is new and goes behind DispID, ahead of the blank line that ends the
    // section. The removed machine's comments stay where they were, including the commented-out
    // header, which must not be taken for a real section.
    EXPECT_EQ(f.ReadWork("MACHINES.INI"),
              "[Machine 0]\r\n; the shop's first\r\nCod = DEMO\r\nDescr = New  \r\nUnit=031.20\r\n"
              "; DispID from the maker\r\nDispID=7\r\nFlags=Y\r\n\r\n"
              "; try FAST below\r\n;[Machine 2]\r\n;Cod=FAST\r\n");
}

// The kit keeps these values as text, and the main program turns them into numbers. The three
// machines cover a dispenser, a balance with weight and precision, and a dispenser with cut
// limits, so that each group of keys makes the trip through the file once.
TEST(KitMachines, WizardValuesReachTheMainProgram)
{
    KitFixture f;
    TessoraMachine dispenser;
    dispenser.cod = "DEMO";
    dispenser.Descr = "Demo dispenser";
    dispenser.ColGroup = "2";
    dispenser.Unit = "31.24";
    dispenser.Fraction = "384";
    dispenser.Flags = "Y";
    dispenser.Canisters = "16";
    TessoraMachine balance;
    balance.cod = "DEMOBALANCE";
    balance.Descr = "Scale";
    balance.ColGroup = "2";
    balance.Unit = "1";
    balance.Fraction = "100";
    balance.Weight = "1";
    balance.Precision = "0.01";
    // A copy of the first dispenser, so colorant group, unit and canister count are taken over and
    // only the values set below differ.
    TessoraMachine roundings = dispenser;
    roundings.cod = "COROB";
    roundings.Flags = "YD";
    roundings.Fraction = "48";
    roundings.CutL = "25";
    roundings.CutH = "75";
    roundings.Port = "COM3";
    Machines[0] = dispenser;
    Machines[1] = balance;
    Machines[2] = roundings;
    // The fixture writes no machines file, so this save also covers the case where the file must
    // first be created.
    ASSERT_EQ(SaveMachinesFile({0, 1, 2}, {}), MachinesSave::Written);
    const auto list = MainProgramMachines(f.Work());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, "DEMO");
    EXPECT_DOUBLE_EQ(list[0].unit, 31.24);
    EXPECT_DOUBLE_EQ(list[0].fraction, 384);
    EXPECT_EQ(list[0].canisters, 16);
    EXPECT_EQ(list[0].colGroup, 2);
    // No flag in the file marks a balance; the main program has to tell it from the saved values,
    // among them the kind.
    EXPECT_TRUE(list[1].balance);
    EXPECT_EQ(list[1].weight, 1);
    EXPECT_DOUBLE_EQ(list[1].fraction, 100);
    EXPECT_EQ(list[2].flags, "YD");
    EXPECT_EQ(list[2].cutL, 25);
    EXPECT_EQ(list[2].cutH, 75);
    // The port is checked in the file itself and not in the main program's list. The section is
    // number 2 because the save order put slot 2 third.
    EXPECT_EQ(plat::ProfileGet("Machine 2", "Port", "", f.Work() + "MACHINES.INI"), "COM3");
    EXPECT_TRUE(fs::exists(f.Work() + "MACHINES.INI")); // a new file gets the upper-case name
}

TEST(KitMachines, FailedSaveLeavesTheFileAndAllNamesTakenAsks)
{
    KitFixture f;
    f.WriteWork("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\n");
    LoadMachines();
    // Takes every backup name from .000 to .999, so the save can't find a free one and has to ask
    // before it goes on.
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "MACHINES.%03d", i);
        f.WriteWork(name, "");
    }
    int asked = 0;
    // The callback counts the question and answers no. The save must then report Declined, which
    // is a different result from a failure, after asking exactly once.
    EXPECT_EQ(SaveMachinesFile(AllSlots(), [&] { return ++asked, false; }), MachinesSave::Declined);
    EXPECT_EQ(asked, 1);
    // A read-only file (as the Windows attribute is) is not replaced.
    chmod((f.Work() + "MACHINES.INI").c_str(), 0444);
    Machines[0].Descr = "changed";
    // The answer is yes this time, so the save gets past the question and fails on the read-only
    // file. The old content must still be there whole, without the changed description.
    EXPECT_EQ(SaveMachinesFile(AllSlots(), [] { return true; }), MachinesSave::Failed);
    EXPECT_EQ(f.ReadWork("MACHINES.INI"), "[Machine 0]\r\nCod=DEMO\r\n");
}

// A group's number is also its index: group 5 lands in Groups[5], and the numbers the file leaves
// out stay as slots with an empty Id. Trademarks are instead packed one after the other.
TEST(KitInstallation, GroupsTrademarksAndFolders)
{
    KitFixture f;
    f.WriteWork("DATABASE/En/COLGROUP.INI", "[Colgroup]\r\n0=Interior\r\n1=Wood\r\n5=Exterior\r\n32=Never\r\n");
    f.WriteWork("DATABASE/MARCHI.INI", "[Descr]\r\nOLV=Olvaro\r\nnoequals\r\nA=B=C\r\n");
    Put(f.dir, "work/TessAdmin/Conversion.ini", "[OLV]\r\nPrefix=OV\r\n");
    ASSERT_TRUE(LoadInstallation());
    EXPECT_EQ(DatabaseDir, f.Work() + "DATABASE/");
    EXPECT_EQ(ColorantGroupDir, f.Work() + "DATABASE/En/");
    EXPECT_EQ(Groups[0].Id, "0");
    EXPECT_EQ(Groups[5].Id, "5");
    EXPECT_EQ(Groups[5].Name, "Exterior");
    EXPECT_EQ(Groups[3].Id, "");
    EXPECT_EQ(Groups[3].Name, "");
    // Three lines give two trademarks, since the one without an equals sign is skipped. "A=B=C" is
    // split at its first equals sign, which makes the code "A" and the description "B=C".
    ASSERT_EQ(Trademarks.size(), 2u);
    // The prefix comes from the section of Conversion.ini that is named after the trademark's
    // code, not from MARCHI.INI.
    EXPECT_EQ(Trademarks[0].Prefix, "OV");
    EXPECT_EQ(Trademarks[1].Code, "A");
    EXPECT_EQ(Trademarks[1].Descr, "B=C");
    EXPECT_TRUE(IsKnownTrademark("olv"));

    // No group: text 12, and nothing opens.
    plat::ScriptedPrompts prompts;
    fs::remove(f.Work() + "DATABASE/En/COLGROUP.INI");
    fs::remove(f.Work() + "DATABASE/MARCHI.INI");
    // Both files were already read above, so without this flush the next load could still be
    // answered from the cache.
    plat::ProfileFlushCache();
    EXPECT_FALSE(LoadInstallation());
    EXPECT_FALSE(HasTrademarks);
    // Missing trademarks only clear HasTrademarks; the single message is for the missing groups,
    // and they alone make the load fail.
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, "E12");
    EXPECT_EQ(prompts.Asked()[0].caption, "E1");

    // With this other language id the groups are still looked for under En. The result of the load
    // is left unchecked, as the group file is gone by now.
    LanguageId = 3082;
    LoadInstallation();
    EXPECT_EQ(ColorantGroupDir, f.Work() + "DATABASE/En/");
}

// In this edition the groups come from a database table instead of COLGROUP.INI. The rows cover a
// number given twice, a number beyond the slots and a null number.
TEST(KitInstallation, GroupsFromTheDatabaseInThePelvoraEdition)
{
    KitFixture f;
    EditionFlags = EF_PELVORA;
    dao::CDaoTableDefInfo groups{"Groups", {}};
    dao::CDaoFieldInfo id, name;
    id.m_strName = "IdGroup";
    name.m_strName = "Name";
    name.m_nType = dao::FieldType::Text;
    name.m_lSize = 50;
    groups.m_Fields = {id, name};
    dao::CDaoDatabase::Create(f.Work() + "DATABASE/GROUPS.MDB", {groups});
    {
        // The inner block closes the database before LoadInstallation opens the same file.
        dao::CDaoDatabase db;
        db.Open(f.Work() + "DATABASE/GROUPS.MDB");
        for (auto [id, name] : {std::pair{3L, "Walls"}, std::pair{40L, "Too far"}, std::pair{3L, "Walls again"}})
            db.Execute("INSERT INTO Groups (IdGroup, Name) VALUES (?, ?)",
                       {dao::COleVariant::FromLong(id), dao::COleVariant::FromText(name)});
        db.Execute("INSERT INTO Groups (IdGroup, Name) VALUES (NULL, 'none')");
    }
    ASSERT_TRUE(LoadInstallation());
    EXPECT_EQ(Groups[3].Id, "3");
    // Rows are applied in turn, so the second row for number 3 overwrites "Walls".
    EXPECT_EQ(Groups[3].Name, "Walls again");
    // The row with a null number must be passed over and not end up as group 0.
    EXPECT_EQ(Groups[0].Id, "");
    EXPECT_EQ(Groups[0].Name, "E167"); // free slots keep the default name

    // A damaged database: no group, text 12, no crash.
    Put(f.dir, "work/DATABASE/GROUPS.MDB", "not a database");
    plat::ScriptedPrompts prompts;
    // The file exists but can't be read as a database. That has to end like a missing group file,
    // with false and one message.
    EXPECT_FALSE(LoadInstallation());
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, "E12");
}

// The same reading, but from a generated Jet file. Its rows are not in number order, and one has a
// number without a name.
TEST(KitInstallation, GroupsFromACustomersJetFileInThePelvoraEdition)
{
    KitFixture f;
    EditionFlags = EF_PELVORA;
    ASSERT_TRUE(plat::test::MakeJetFile(f.Work() + "DATABASE/GROUPS.MDB", R"({"tables":[
        {"name":"Groups","columns":[["IdGroup","long"],["Name","text",50]],
         "rows":[[7,"Floors"],[3,"Walls"],[40,"Too far"],[null,"none"],[5,null],[3,"Walls \u00e9t\u00e9"]]}]})"));
    plat::ScriptedPrompts prompts;
    ASSERT_TRUE(LoadInstallation());
    // An empty prompt list shows that the rows with number 40 and with no number are skipped
    // silently.
    EXPECT_TRUE(prompts.Asked().empty());
    EXPECT_EQ(Groups[3].Id, "3");
    EXPECT_EQ(Groups[3].Name, "Walls \xe9t\xe9"); // the last row of a number wins, in Windows-1252
    EXPECT_EQ(Groups[7].Name, "Floors");
    EXPECT_EQ(Groups[5].Id, "5");
    // A group with a null name still counts as present: its Id is set and its name is empty, not
    // the default text a free slot would show.
    EXPECT_EQ(Groups[5].Name, "");
    EXPECT_EQ(Groups[0].Id, "");
}

namespace {
// The smallest record class the data file loader and CompactArray can work with here. A
// description of "bad" stands for a line the record refuses: it clears the code, and an empty code
// makes the record empty.
struct FakeLine {
    std::string code, descr;
    void ReadFromLine(const std::string& line)
    {
        size_t tab = line.find('\t');
        // Without a tab `tab` is npos, and substr then takes the whole line as the code.
        code = line.substr(0, tab);
        descr = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (descr == "bad")
            code.clear();
    }
    bool IsEmpty() const { return code.empty(); }
    std::string Code() const { return code; }
    std::string Description() const { return descr; }
};
} // namespace

TEST(KitInstallation, DataFilesTakeTheirRecordClass)
{
    KitFixture f;
    ASSERT_TRUE(LoadInstallation());
    std::vector<FakeLine> records;
    std::string header, errors;
    // With no PROD.DAT there are no records, but the header is still filled with the standard
    // column names, so a new file can be started from it.
    EXPECT_EQ(LoadProdFile(records, header, errors), 0);
    EXPECT_EQ(header.substr(0, 11), "COD\tCOD_VC\t");
    f.WriteWork("DATABASE/PROD.DAT", "H1\tH2\r\nP1\tone\r\nX\tbad\r\nP2\ttwo\r\n");
    // The first line is the header and is not counted. Of the three records "X" is refused, which
    // leaves P1 and P2.
    EXPECT_EQ(LoadProdFile(records, header, errors), 2);
    EXPECT_EQ(header, "H1\tH2");
    // The code between the dashes is empty because the record had already cleared it when the
    // message was put together.
    EXPECT_EQ(errors, "Prod -  - bad");
    EXPECT_EQ(records[1].code, "P2");
    // Clearing the code makes the first record empty, so compacting removes it and returns 1.
    records[0].code.clear();
    EXPECT_EQ(CompactArray(records), 1);
}

TEST(KitConfigDisk, SaveAndLoadThroughAFolder)
{
    KitFixture f;
    plat::ScriptedPrompts prompts({IDYES});
    f.WriteWork("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\n");
    const std::string disk = f.dir.Path() + "disk/";
    // A file left by an earlier save makes the kit folder on the disk non-empty, which brings up
    // question 182. The scripted Yes allows it to be emptied.
    Put(f.dir, "disk/TESSADMIN/old.txt", "stale");
    Put(f.dir, "disk/other.txt", "mine");
    SetFolderAnswer([&] { return disk; });
    ASSERT_TRUE(SaveConfigToDisk(nullptr));
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_EQ(prompts.Asked()[0].text, "E182");
    EXPECT_EQ(prompts.Asked()[1].text, "E19");
    EXPECT_FALSE(fs::exists(disk + "TESSADMIN/old.txt"));
    EXPECT_EQ(f.dir.Read("disk/other.txt"), "mine"); // only our folder is emptied
    // This marker file is what a later load looks for before it accepts the disk.
    EXPECT_TRUE(fs::exists(disk + "TESSADMIN/CONFIG.TESSADMIN"));
    EXPECT_EQ(f.dir.Read("disk/TESSADMIN/CONFIG/MACHINES.INI"), "[Machine 0]\r\nCod=DEMO\r\n");

    // Load into a work folder: both files come over.
    f.WriteWork("MACHINES.INI", "changed");
    // Both work files are changed after the save, so the checks below can pass only if the load
    // really put the saved ones back.
    f.WriteWork("TESSORA.INI", "changed");
    prompts.SetAnswers({IDOK});
    ASSERT_TRUE(LoadConfigFromDisk(nullptr));
    EXPECT_EQ(f.ReadWork("MACHINES.INI"), "[Machine 0]\r\nCod=DEMO\r\n");
    EXPECT_EQ(f.ReadWork("TESSORA.INI"), "[Options]\r\nLanguage=En\r\n");

    // A disk without Machines.ini replaces neither file.
    fs::remove(disk + "TESSADMIN/CONFIG/MACHINES.INI");
    // The disk still holds a good TESSORA.INI, but the two files belong together: one missing
    // means that neither is copied.
    f.WriteWork("TESSORA.INI", "mine");
    EXPECT_FALSE(LoadConfigFromDisk(nullptr));
    EXPECT_EQ(f.ReadWork("TESSORA.INI"), "mine");
    EXPECT_EQ(prompts.Asked().back().text, "E11");

    // No marker: Retry/Cancel, nothing copied.
    fs::remove(disk + "TESSADMIN/CONFIG.TESSADMIN");
    // Retry looks for the marker again and repeats the question, Cancel gives up, and OK closes
    // the final message. That makes the three prompts counted below.
    prompts.SetAnswers({IDRETRY, IDCANCEL, IDOK});
    size_t before = prompts.Asked().size();
    EXPECT_FALSE(LoadConfigFromDisk(nullptr));
    ASSERT_EQ(prompts.Asked().size(), before + 3);
    EXPECT_EQ(prompts.Asked()[before].text, "E9 (" + disk + ")");
    EXPECT_EQ(prompts.Asked()[before].style, UINT(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
}

TEST(KitConfigDisk, RemovableMediaAndProtectedFolders)
{
    KitFixture f;
    const std::string stick = f.dir.Path() + "media/STICK/";
    fs::create_directories(stick);
    uint64_t free = 10;
    int measured = 0;
    // The first function lists the removable media and the second gives the free space of one.
    // Both are replaced so that the test needs no real stick and can count how often the space is
    // measured.
    SetMediaSeams({[&] { return std::vector<std::string>{stick}; },
                   [&](const std::string&) -> std::optional<uint64_t> {
                       ++measured;
                       return free;
                   }});
    SetFolderAnswer([&] { return stick; });
    // The path is given without its final slash and must still match the medium, which is listed
    // with one.
    EXPECT_TRUE(IsRemovableMedium(stick.substr(0, stick.size() - 1)));
    EXPECT_FALSE(IsRemovableMedium(f.Work()));

    // Too small: OK measures again (no format dialog here), Cancel fails.
    plat::ScriptedPrompts prompts({IDOK, IDCANCEL, IDOK});
    // Ten bytes are too few. The first measuring leads to text 17, OK measures again with the same
    // result, Cancel ends the attempt, and the last OK answers the failure message, text 20.
    EXPECT_FALSE(SaveConfigToDisk(nullptr));
    EXPECT_EQ(measured, 2);
    EXPECT_EQ(prompts.Asked()[0].text, "E17");
    EXPECT_EQ(prompts.Asked().back().text, "E20");

    // Without a machines file there is nothing complete to carry.
    free = 1 << 20;
    prompts.SetAnswers({IDOK});
    EXPECT_FALSE(SaveConfigToDisk(nullptr));
    EXPECT_EQ(prompts.Asked().back().text, "E20");
    f.WriteWork("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\n");
    size_t before = prompts.Asked().size();
    EXPECT_TRUE(SaveConfigToDisk(nullptr));
    EXPECT_EQ(prompts.Asked().size(), before + 1); // nothing asked, then text 19
    EXPECT_TRUE(fs::exists(stick + "TESSADMIN/CONFIG.TESSADMIN"));

    // The work folder's own TESSADMIN is the kit folder: never emptied, and
    // refused with its reason before any question.
    Put(f.dir, "work/TessAdmin/TESSADMIN.DAT", TextTable(300));
    // The fixture's table ends at text 230, and the refusal below is text 270. Setting the
    // language again loads the longer table.
    SetLanguage(1033);
    // The folder is tried with and without its final slash. TESSADMIN and TessAdmin differ only in
    // case, so the target would be the kit's own folder in both forms.
    for (const std::string& target : {f.Work(), f.Work().substr(0, f.Work().size() - 1)}) {
        SetFolderAnswer([&] { return target; });
        // The script would agree to emptying the folder. The kit's files survive only if the save
        // refuses before it asks.
        prompts.SetAnswers({IDYES});
        before = prompts.Asked().size();
        EXPECT_FALSE(SaveConfigToDisk(nullptr));
        EXPECT_TRUE(fs::exists(f.Kit() + "TESSADMIN.DAT"));
        ASSERT_EQ(prompts.Asked().size(), before + 1) << target;
        EXPECT_EQ(prompts.Asked().back().text, "E270");
        EXPECT_EQ(prompts.Asked().back().style, UINT(MB_OK | MB_ICONSTOP));
    }
}

TEST(KitInstrument, ReadAndWrittenAsTheMainProgramKeepsIt)
{
    KitFixture f;
    // The file below is written in other letters: it is the only one.
    std::filesystem::remove(f.Work() + "TESSORA.INI");
    // Nothing set: no kind, and the key is no kind.
    TessoraSpectro s;
    s.LoadSpectro();
    EXPECT_EQ(s.cod, "???");
    EXPECT_FALSE(s.UseSerialPort());

    // A port of its own, the rest the kind's defaults; the key in small
    // letters is no kind and reads no serial key.
    f.WriteWork("Tessora.ini", "[Options]\r\nInstrument=XRITESP68\r\n[Serial]\r\nPort=COM3\r\nKeep=1\r\n");
    // The file is written directly and not through the profile functions, so the cache must be
    // dropped before each new load.
    plat::ProfileFlushCache();
    s.LoadSpectro();
    EXPECT_EQ(s.Port, "COM3");
    // The file sets only the port; speed and stop bits are filled in from the defaults of the
    // kind.
    EXPECT_EQ(s.Baud, "9600");
    EXPECT_EQ(s.StopBit, "0");
    EXPECT_TRUE(s.UseSerialPort());
    EXPECT_EQ(s.Descr, "X-Rite SP68/SP88");
    f.WriteWork("Tessora.ini", "[Options]\r\nInstrument=xritesp68\r\n[Serial]\r\nPort=COM3\r\n");
    plat::ProfileFlushCache();
    s.LoadSpectro();
    EXPECT_EQ(s.cod, "xritesp68");
    // COM3 is in the file, but serial keys are read only for a known kind, so the port goes back
    // to the placeholder. The object is reused on purpose, to show what a second load replaces and
    // what it leaves.
    EXPECT_EQ(s.Port, "???");
    EXPECT_EQ(s.Descr, "X-Rite SP68/SP88"); // the name stays

    // Saving: defaults written as they are, an empty protocol kept empty,
    // "???" fields deleted, other keys left alone.
    f.WriteWork("Tessora.ini", "[Options]\r\nInstrument=NONE\r\n[Serial]\r\nKeep=1\r\n");
    plat::ProfileFlushCache();
    const std::string ini = f.Work() + "Tessora.ini";
    ASSERT_TRUE(s.SetType("MINOLTACM508C"));
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(plat::ProfileGet("Serial", "Stop", "", ini), "1");
    EXPECT_EQ(plat::ProfileGet("Serial", "Protocol", "", ini), "H");
    ASSERT_TRUE(s.SetType("BYKCOLORGUIDE"));
    ASSERT_TRUE(s.Save());
    bool found = false;
    // The default "x" and `found` together tell an empty value from a missing key: a missing one
    // would return "x" and leave `found` false.
    EXPECT_EQ(plat::ProfileGet("Serial", "Protocol", "x", ini, &found), "");
    EXPECT_TRUE(found);
    ASSERT_TRUE(s.SetType("RANDOM"));
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(plat::ProfileGet("Options", "Instrument", "", ini), "RANDOM");
    // This kind has no serial values, so saving it removes the port key that the previous kind
    // wrote, while Keep, which the kit doesn't manage, stays.
    plat::ProfileGet("Serial", "Port", "", ini, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(plat::ProfileGet("Serial", "Keep", "", ini), "1");
    s.SetEmpty();
    EXPECT_FALSE(s.Descr.empty()); // the name is not cleared
    ASSERT_TRUE(s.Save());
    // The default coming back shows that the Instrument key was deleted, not written empty.
    EXPECT_EQ(plat::ProfileGet("Options", "Instrument", "gone", ini), "gone");
    EXPECT_EQ(plat::ProfileSections(ini), std::vector<std::string>{"Options"}); // [Serial] gone whole
}
