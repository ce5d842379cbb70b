// The partner import on the demo data: a known product, a new one completed
// in dialog 171, blocks that are skipped, and what becomes of EXPORT.TXT.
#include "tessora/measure/tests/MatchTestEnv.h"

#include "tessora/core/ColorArchive.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"
#include "tessora/measure/PartnerImport.h"

#include <cstdlib>
#include <cstring>

namespace {

// Replaces dialog 171 by a hook that counts its calls, keeps the values as proposed and returns
// answer. With 1 the import goes on with the values filled in here, with 2 it passes the block
// over, and with 3 it ends.
class PartnerImportTest : public MatchTestEnv {
protected:
    void SetUp() override
    {
        MatchTestEnv::SetUp();
        folder = work + "PARTNER/";
        app->m_Hooks.newProductDlg = [this](NewProductValues& v) {
            ++dialogs;
            shown.push_back(v);
            if (answer == 1) {
                v.system = 1;
                v.category = "Wood\tstain";
                v.trademark = "TSR";
            }
            return answer;
        };
    }
    // The line break in the search ties the code to the start of a line, so it cannot match inside
    // another column. A code that is not found gives an empty string.
    std::string ProdLine(const std::string& code)
    {
        std::string prod = Read(work + "DATABASE/PROD.DAT");
        size_t at = prod.find("\n" + code + "\t");
        return at == std::string::npos ? std::string() : prod.substr(at + 1, prod.find('\n', at + 1) - at - 1);
    }
    std::string folder;
    int answer = 1;
    int dialogs = 0;
    std::vector<NewProductValues> shown;
};

// INTMATT is in the demo data and WOODSTAIN is not. P-901 names six colorants, repeats included,
// one more than a colour can hold. WOODSTAIN has no PEZZATURE line, so its sizes come from the
// colour lines: 1, 4 and 1000.
const char kExport[] = "PARTNER EXPORT\r\n"
                       "PRODOTTO=INTMATT Interior matt;(0/0);1;100;VOLUME\r\n"
                       "COLORANTI=YO;BK\r\n"
                       "PEZZATURE=1;2.5\r\n"
                       "1001;M;1;;0;0;0;YO;70;BK;2\r\n"
                       "P-900;D;2500;;55.5;10;20;YO;300\r\n"
                       "P-901;D;1;;55.5;10;20;YO;1;BK;1;YO;1;BK;1;YO;1;BK;1\r\n"
                       "PRODOTTO=WOODSTAIN Wood stain;(7/12);1;100;VOLUME\r\n"
                       "COLORANTI=YO\r\n"
                       "W-1;C;1;;40;20;30;YO;200\r\n"
                       "W-2;C;4;;35;20;30;YO;400\r\n"
                       "W-3;C;1000;;35;20;30;YO;100\r\n";

} // namespace

TEST_F(PartnerImportTest, KnownAndNewProducts)
{
    Write(folder + "EXPORT.TXT", kExport);
    ASSERT_TRUE(partner::ImportPartnerExport(*app, folder.substr(0, folder.size() - 1))); // without the separator
    // A card colour keeps the card's name; a new one takes its code.
    COLORREC rec;
    ASSERT_TRUE(ArchiveFindInFiles(work + "BIN/INTMATT.BIN", "1001", &rec));
    EXPECT_EQ(RecText(rec.Base), "M");
    EXPECT_EQ(rec.Quantity[0], 70u);
    EXPECT_EQ(RecText(rec.Name), "Soft Lake");
    ASSERT_TRUE(ArchiveFindInFiles(work + "BIN/INTMATT.BIN", "P-900", &rec));
    EXPECT_EQ(RecText(rec.Name), "P-900");
    EXPECT_EQ(rec.BaseQuantity, 2500u);
    // Chroma comes from the 10 and 20 after the lightness: the root of 100 + 400 is 22.36.
    EXPECT_NEAR(rec.LCH[1], 22.36, 0.01);
    EXPECT_FALSE(ArchiveFindInFiles(work + "BIN/INTMATT.BIN", "P-901", nullptr)); // a sixth colorant

    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(shown[0].code, "WOODSTAIN");
    EXPECT_EQ(shown[0].description, "WOODSTAIN Wood stain");
    std::string line = ProdLine("WOODSTAIN");
    std::vector<std::string> cols;
    SplitFields(line, cols, 40, '\t', false);
    // 27 tabs make 28 columns; a tab kept from the dialog's category would add another and shift
    // what follows it.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 27);
    EXPECT_EQ(cols[4], "1");
    EXPECT_EQ(cols[5], "4");
    EXPECT_TRUE(cols[6].empty()); // 1000 is 1 litre again
    EXPECT_EQ(cols[14], "7");
    EXPECT_EQ(cols[15], "12");
    EXPECT_EQ(cols[19], "1");
    EXPECT_EQ(cols[20], "L");
    EXPECT_EQ(cols[26], "Wood stain"); // the TAB from the dialog is a blank
    ASSERT_NE(Product("WOODSTAIN"), nullptr);
    EXPECT_TRUE(ArchiveFindInFiles(work + "BIN/WOODSTAIN.BIN", "W-2", nullptr));

    // A colour was left out: the file stays and the list is shown.
    EXPECT_TRUE(Exists(folder + "EXPORT.TXT"));
    ASSERT_FALSE(asked.empty());
    const plat::PromptRequest& last = asked.back();
    EXPECT_NE(last.text.find(app->GetText(2902)), std::string::npos);
    EXPECT_NE(last.text.find("P-901"), std::string::npos);

    // Importing again changes nothing and asks nothing.
    ASSERT_TRUE(partner::ImportPartnerExport(*app, folder));
    // WOODSTAIN is a known product by now, so the hook is not called again. The second run has a
    // file to read because P-901 kept it there.
    EXPECT_EQ(dialogs, 1);
}

TEST_F(PartnerImportTest, EverythingImportedConsumesTheFile)
{
    // No colour is left out here, which is what lets the import delete the file. The empty header
    // fields are no obstacle for a product already known, and its base is added to BASES.DAT.
    Write(folder + "EXPORT.TXT", "PRODOTTO=INTMATT;;;;\r\nCOLORANTI=YO\r\nP-1;P;1;;50;1;1;YO;5\r\n");
    ASSERT_TRUE(partner::ImportPartnerExport(*app, folder));
    EXPECT_FALSE(Exists(folder + "EXPORT.TXT"));
    EXPECT_TRUE(asked.empty());
    EXPECT_NE(Read(work + "BIN/BASES.DAT").find("INTMATT\tP"), std::string::npos);
}

TEST_F(PartnerImportTest, SkippedBlocks)
{
    // The rows run one after another on the same application, each with its own EXPORT.TXT. Where
    // a message is given, the import must have asked exactly once.
    struct Case {
        const char* text;
        int answer;
        const char* message; // expected in the one warning, or null
        bool newProduct;
    } cases[] = {
        {"PRODOTTO=;x\r\nC1;P;1\r\n", 1, "Product line", false},
        {"PRODOTTO=../../EVIL Bad;x;1;1;VOLUME\r\nCOLORANTI=YO\r\nC1;P;1;;1;1;1;YO;1\r\n", 1, "../../EVIL", false},
        {"PRODOTTO=INTMATT;x\r\nCOLORANTI=YO;ZZ1;ZZ2\r\nC1;P;1;;1;1;1;YO;1\r\n", 1, " ZZ1 ZZ2", false},
        {"PRODOTTO=NEWONE;x\r\nCOLORANTI=YO\r\nC1;P;1;;1;1;1;YO;1\r\n", 2, nullptr, false},
        {"PRODOTTO=NEWONE;x\r\nCOLORANTI=YO\r\nC1;P;1;;1;1;1;YO;1\r\nPRODOTTO=INTMATT\r\nC2;P;1\r\n", 3, nullptr,
         false},
        {"PRODOTTO=NEWONE;x\r\nCOLORANTI=YO\r\n", 1, nullptr, false}, // cut after COLORANTI=
        {"PRODOTTO=NEWONE;x\r\n", 1, nullptr, false},                 // cut after PRODOTTO=
    };
    for (const Case& c : cases) {
        // The list gathers over the whole test, so it is emptied for the count below to concern
        // this row.
        asked.clear();
        answer = c.answer;
        Write(folder + "EXPORT.TXT", c.text);
        EXPECT_TRUE(partner::ImportPartnerExport(*app, folder)) << c.text;
        EXPECT_TRUE(Exists(folder + "EXPORT.TXT")) << c.text;
        EXPECT_EQ(Product("NEWONE") != nullptr, c.newProduct) << c.text;
        EXPECT_FALSE(Exists(work + "EVIL.BIN"));
        if (c.message) {
            ASSERT_EQ(asked.size(), 1u) << c.text;
            EXPECT_NE(asked[0].text.find(c.message), std::string::npos) << asked[0].text;
        }
    }
    // Answer 3 at NEWONE ends the whole run, so the INTMATT block behind it is not reached
    // although that product is known.
    EXPECT_FALSE(ArchiveFindInFiles(work + "BIN/INTMATT.BIN", "C2", nullptr)); // ended before it
}

TEST_F(PartnerImportTest, NewProductSizesAndFormulaFiles)
{
    WriteProfileString("Darvest", "UpdatePermanent", "1", app->m_strIniFile);
    // This size is used when neither a PEZZATURE line nor a colour gives one: NOSIZE gets 2 in its
    // first size column, from 2000.
    WriteProfileString("Options", "DefCan", "2000", app->m_strProfile);
    Write(folder + "EXPORT.TXT", "PRODOTTO=NOSIZE;;1;100;WEIGHT\r\n"
                                 "PRODOTTO=SIZED;;1;100;VOLUME\r\nCOLORANTI=YO\r\n"
                                 "S-1;P;1000;;50;1;1;YO;5\r\nS-2;P;1;;50;1;1;YO;5\r\nS-3;P;4000;;50;1;1;YO;5\r\n");
    ASSERT_TRUE(partner::ImportPartnerExport(*app, folder + "/"));
    std::vector<std::string> cols;
    SplitFields(ProdLine("NOSIZE"), cols, 40, '\t', false);
    EXPECT_EQ(cols[4], "2");
    EXPECT_EQ(cols[20], "KG");
    SplitFields(ProdLine("SIZED"), cols, 40, '\t', false);
    // S-1 and S-2 name the same size, as 1000 and 1, and 4000 is 4, so two size columns are filled
    // and the third stays empty.
    EXPECT_EQ(cols[4], "1");
    EXPECT_EQ(cols[5], "4");
    EXPECT_TRUE(cols[6].empty());
    std::string tab = Read(work + "UPDATE/FORMULAS/SIZED.TXT");
    EXPECT_NE(tab.find("S-3"), std::string::npos);
    EXPECT_FALSE(Exists(folder + "EXPORT.TXT"));
}

// A missing export returns false with one message, whereas an export whose blocks are skipped
// still returns true.
TEST_F(PartnerImportTest, MissingFile)
{
    EXPECT_FALSE(partner::ImportPartnerExport(*app, folder));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, app->GetText(350));
}

TEST(MatchLinkTexts, BothLanguagesHaveThem)
{
    const std::string db = std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/DATABASE/";
    for (const char* lang : {"En/", "I/"}) {
        // A new application for each language, so a text missing in one cannot be answered by the
        // other.
        CTessoraApp app;
        app.m_strDatabaseDir = db;
        app.m_strLanguage = lang;
        ASSERT_TRUE(app.LoadTexts());
        for (int n : {184, 190, 191, 248, 350, 352, 353, 354, 371, 386, 387, 388, 389, 390, 391, 2901, 2902})
            EXPECT_FALSE(app.GetText(n).empty()) << lang << n;
        // The placeholders the code fills, checked.
        EXPECT_NE(app.GetText(184).find("%d"), std::string::npos) << lang;
        EXPECT_NE(app.GetText(353).find("%s"), std::string::npos) << lang;
    }
}
