// The fields as the layout and text files give them, and as they are written back.
#include "etiq/tests/EtiqFixture.h"

#include "etiq/LabelField.h"

#include <filesystem>

namespace etiq::test {
namespace {

// One layout and text file pair, with what field 1 must hold after loading and the files it must
// be saved to. The table fills the members by position, so a new member has to go into the rows at
// the same place.
struct FileCase {
    const char* name;
    const char* layoutArg; // relative to the test folder; "" passes an empty path
    const char* textArg;
    const char* layoutBody; // written to layout.cfg when not null
    const char* textBody;   // written to text.ini when not null
    // Field 1 as loaded.
    int print, x, y, alignment;
    uint32_t color;
    int fontHeight;
    const char* face;
    int weight, italic;
    const char* text;
    // Where field 1 is written back.
    const char* savedLayout;
    const char* savedText;
};

// Null and empty bodies differ: null writes no file, so a path to it falls back to own.ini, while
// an empty body leaves a usable file that gives the defaults and takes the save. Values are loaded
// without a range check: Alignment=7 stays 7, Color=-1 becomes 0xFFFFFFFF, and FontHeight=abc
// reads as 0, not as the default 480.
const FileCase kFileCases[] = {
    {"empty layout gives the defaults", "layout.cfg", "text.ini", "", "", 1, 0, 0, 0, 0, 480, "Arial", 400, 0, "",
     "layout.cfg", "text.ini"},
    {"blank paths use the own settings file", "   ", "", nullptr, nullptr, 1, 0, 0, 0, 0, 480, "Arial", 400, 0, "",
     "own.ini", "own.ini"},
    {"missing files use the own settings file", "nofile.cfg", "nofile.ini", nullptr, nullptr, 1, 0, 0, 0, 0, 480,
     "Arial", 400, 0, "", "own.ini", "own.ini"},
    {"a folder is no layout file", "sub", "text.ini", nullptr, "[Text]\r\nItem1=Prodotto\r\n", 1, 0, 0, 0, 0, 480,
     "Arial", 400, 0, "Prodotto", "own.ini", "text.ini"},
    {"every key read", "layout.cfg", "text.ini",
     "[Item1]\r\nPrint=0\r\nX=12\r\nY=-3\r\nAlignment=2\r\nColor=255\r\nFontHeight=240\r\nFontFaceName=Courier New\r\n"
     "FontWeight=700\r\nFontItalic=1\r\n",
     "[Text]\r\nItem1=Smalto\r\n", 0, 12, -3, 2, 255, 240, "Courier New", 700, 1, "Smalto", "layout.cfg", "text.ini"},
    {"text of the library's own form", "layout.cfg", "text.ini", "", "[Item1]\r\nText=Vecchio\r\n", 1, 0, 0, 0, 0, 480,
     "Arial", 400, 0, "Vecchio", "layout.cfg", "text.ini"},
    {"the main program's [Text] wins", "layout.cfg", "text.ini", "",
     "[Item1]\r\nText=Vecchio\r\n[Text]\r\nItem1=Nuovo\r\n", 1, 0, 0, 0, 0, 480, "Arial", 400, 0, "Nuovo", "layout.cfg",
     "text.ini"},
    {"layout and text in one file", "layout.cfg", "layout.cfg", "[item1]\r\nx=5\r\ntext=Insieme\r\n", nullptr, 1, 5, 0,
     0, 0, 480, "Arial", 400, 0, "Insieme", "layout.cfg", "layout.cfg"},
    {"names found without regard to case", "LAYOUT.CFG", "Text.INI", "[Item1]\r\nY=9\r\n", "[Text]\r\nItem1=Base\r\n",
     1, 0, 9, 0, 0, 480, "Arial", 400, 0, "Base", "layout.cfg", "text.ini"},
    {"odd values kept as read", "layout.cfg", "text.ini",
     "[Item1]\r\nAlignment=7\r\nColor=-1\r\nFontHeight=abc\r\nX=99999\r\nFontFaceName=No Such Face\r\n", "", 1, 99999,
     0, 7, 0xFFFFFFFF, 0, "No Such Face", 400, 0, "", "layout.cfg", "text.ini"},
    {"accented text stays Windows-1252", "layout.cfg", "text.ini", "", "[Text]\r\nItem1=Qualit\xE0 \xA3\r\n", 1, 0, 0,
     0, 0, 480, "Arial", 400, 0, "Qualit\xE0 \xA3", "layout.cfg", "text.ini"},
};

class FileCaseTest : public EtiqTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileCaseTest, LoadsAndSavesField)
{
    const FileCase& c = GetParam();
    // A folder for the row whose layout path names one; that layout has to be saved in own.ini.
    std::filesystem::create_directory(dir / "sub");
    if (c.layoutBody)
        dir.Write("layout.cfg", c.layoutBody);
    if (c.textBody)
        dir.Write("text.ini", c.textBody);
    // Empty and blank arguments must reach Initialize as they are; joined to the folder they would
    // no longer be blank.
    auto arg = [&](const char* a) { return *a && a[0] != ' ' ? dir / a : std::string(a); };

    ASSERT_EQ(App().Initialize(0x410, arg(c.layoutArg).c_str(), arg(c.textArg).c_str()), 8);
    const CLabelField* f = App().GetField(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Print, c.print);
    EXPECT_EQ(f->X, c.x);
    EXPECT_EQ(f->Y, c.y);
    EXPECT_EQ(f->Alignment, c.alignment);
    EXPECT_EQ(f->Color, c.color);
    EXPECT_EQ(f->FontHeight, c.fontHeight);
    EXPECT_EQ(f->font.faceName, c.face);
    EXPECT_EQ(f->font.weight, c.weight);
    EXPECT_EQ(f->font.italic, c.italic);
    EXPECT_EQ(f->Text, c.text);

    ASSERT_TRUE(f->Save(1, App().Files()));
    plat::ProfileFlushCache();
    // The default "-" tells a missing key from an empty one: a row with empty text must find an
    // empty Text key.
    EXPECT_EQ(plat::ProfileGet("Item1", "X", "-", dir / c.savedLayout), std::to_string(c.x));
    EXPECT_EQ(plat::ProfileGet("Item1", "FontFaceName", "-", dir / c.savedLayout), c.face);
    EXPECT_EQ(plat::ProfileGet("Item1", "Text", "-", dir / c.savedText), c.text);
}

INSTANTIATE_TEST_SUITE_P(Files, FileCaseTest, ::testing::ValuesIn(kFileCases), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, so other characters are replaced:
    // "every key read" becomes every_key_read. The rows' names must still differ after that.
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST_F(EtiqTest, WritesKeysInOrder)
{
    // Both files have to exist, even empty, or the paths would be unusable and the save would go
    // to own.ini.
    dir.Write("layout.cfg", "");
    dir.Write("text.ini", "");
    App().Initialize(0x410, (dir / "layout.cfg").c_str(), (dir / "text.ini").c_str());
    CLabelField* f = App().GetField(0);
    f->X = 12;
    f->Color = 0x00FF00;
    f->Text = "Marca";
    ASSERT_TRUE(f->Save(0, App().Files()));
    // The whole file is compared, so key order, CRLF line ends and the decimal form of the colour,
    // 0x00FF00 as 65280, are fixed here.
    EXPECT_EQ(dir.Read("layout.cfg"), "[Item0]\r\nPrint=1\r\nX=12\r\nY=0\r\nAlignment=0\r\nColor=65280\r\n"
                                      "FontHeight=480\r\nFontWeight=400\r\nFontItalic=0\r\nFontUnderline=0\r\n"
                                      "FontStrikeOut=0\r\nFontFaceName=Arial\r\n");
    // There was no [Text] section, so only the [Item0] form is written.
    EXPECT_EQ(dir.Read("text.ini"), "[Item0]\r\nText=Marca\r\n");
}

// The main program writes [Text] "Item<n>": what the operator confirms must
// be what the next label reads.
TEST_F(EtiqTest, ConfirmedTextReachesTheMainProgramsKeys)
{
    dir.Write("text.ini", "[Text]\r\nItem6=Cliente\r\n");
    App().Initialize(0x409, "", (dir / "text.ini").c_str());
    EXPECT_EQ(App().GetField(6)->Text, "Cliente");
    App().GetField(6)->Text = "Rossi";
    ASSERT_TRUE(App().GetField(6)->Save(6, App().Files()));
    plat::ProfileFlushCache();
    // The text is written in both forms: the [Text] key that was already there and the library's
    // own [Item6] section.
    EXPECT_EQ(plat::ProfileGet("Text", "Item6", "-", dir / "text.ini"), "Rossi");
    EXPECT_EQ(plat::ProfileGet("Item6", "Text", "-", dir / "text.ini"), "Rossi");
    // Loading again drops the field in memory, so this text can only come from the file.
    App().Initialize(0x409, "", (dir / "text.ini").c_str());
    EXPECT_EQ(App().GetField(6)->Text, "Rossi");
}

TEST_F(EtiqTest, LongTextIsCutTo4095Characters)
{
    // One text per form, the first far over the limit and the second a single character over it,
    // since 4096 is the first length that must be cut.
    dir.Write("text.ini",
              "[Text]\r\nItem2=" + std::string(5000, 'x') + "\r\n[Item3]\r\nText=" + std::string(4096, 'y'));
    App().Initialize(0x409, "", (dir / "text.ini").c_str());
    EXPECT_EQ(App().GetField(2)->Text.size(), 4095u);
    EXPECT_EQ(App().GetField(3)->Text.size(), 4095u);
}

TEST_F(EtiqTest, FieldListHoldsEightFields)
{
    EXPECT_EQ(App().Initialize(0x410, nullptr, nullptr), 8);
    // A second start replaces the fields; added to the first eight they would make 16.
    EXPECT_EQ(App().Initialize(0x410, nullptr, nullptr), 8);
    EXPECT_EQ(App().FieldCount(), 8);
    EXPECT_EQ(App().GetField(-1), nullptr);
    EXPECT_EQ(App().GetField(8), nullptr);
    EXPECT_NE(App().GetField(7), nullptr);
    App().RemoveFields();
    EXPECT_EQ(App().GetField(0), nullptr);
}

TEST(Paths, BlankAndUsable)
{
    // Tabs and line ends alone count as blank, but a single space does not. A path of spaces is
    // turned away by IsUsablePath instead, because it names no file.
    const struct {
        const char* text;
        bool blank;
    } blanks[] = {{nullptr, true}, {"", true}, {"\t\r\n", true}, {" ", false}, {"a", false}, {"\x1F\x7F", false}};
    for (const auto& b : blanks)
        EXPECT_EQ(IsBlankPath(b.text), b.blank) << (b.text ? b.text : "(null)");
    plat::test::TempDir d;
    d.Write("f.ini", "");
    EXPECT_TRUE(IsUsablePath((d / "f.ini").c_str()));
    // File names match without regard to case, but a folder does not count as a file.
    EXPECT_TRUE(IsUsablePath((d / "F.INI").c_str()));
    EXPECT_FALSE(IsUsablePath((d / "g.ini").c_str()));
    EXPECT_FALSE(IsUsablePath(d.Path().c_str()));
    EXPECT_FALSE(IsUsablePath("   "));
}

} // namespace
} // namespace etiq::test
