/*
 * Tests the fixed-length binary files behind PaintProdotti (products and group names) and
 * PaintColorFile (colorants and their prices). Both classes are used in the order open, get or
 * put, close, and a second close returns false. Records are built through the Encode side or byte
 * by byte at literal offsets, so a shifted field shows up even when encoding and decoding agree
 * with each other. Several tests also check that unusable indexes, names or records are refused by
 * a false return.
 */
#include "matchcalc/tests/TestFolder.h"

using namespace mc;

class ProductFilesTest : public WorkFolderTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that the folders are pointed at this test's own work
        // folder.
        WorkFolderTest::SetUp();
        UseHereAsFolders();
    }
};

TEST_F(ProductFilesTest, MissingDatabaseIsCreatedBlank)
{
    PaintProdotti db;
    ASSERT_TRUE(db.OpenGruppi());
    // There are 20 groups of 20 products, one record each, and GRUPPI.LST below has one record per
    // group.
    EXPECT_EQ(fs::file_size("GRUPPI.DEF"), 400u * 3586u);
    sProdotto p;
    ASSERT_TRUE(db.GetGruppi(&p, 3, 4));
    EXPECT_EQ(p.NomeProdotto, "");
    EXPECT_EQ(p.ColorFile, "");
    EXPECT_EQ(p.NumColorants, 0);
    EXPECT_DOUBLE_EQ(p.WhiteningCoefficient, 1.0);
    // Both indexes are checked: group 20 would lie past the last record and product -1 before the
    // first.
    EXPECT_FALSE(db.GetGruppi(&p, 20, 0));
    EXPECT_FALSE(db.GetGruppi(&p, 0, -1));
    EXPECT_TRUE(db.CloseGruppi());
    EXPECT_FALSE(db.CloseGruppi());

    ASSERT_TRUE(db.OpenNomeProdotti());
    EXPECT_EQ(fs::file_size("GRUPPI.LST"), 20u * 693u);
}

TEST_F(ProductFilesTest, FieldsAtTheirOffsetsWithReadCorrections)
{
    PaintProdotti db;
    // Opened only to have the file created, then closed before the patch below writes to it
    // through another stream.
    ASSERT_TRUE(db.OpenGruppi());
    db.CloseGruppi();
    // Fill record (2, 5) byte by byte, as another program would.
    Bytes b(3586, 0);
    PutText(b, 0, 10, "WALL");
    PutI16(b, 12, 7);
    PutI16(b, 34, 2);
    PutI16(b, 36 + 2 * 29, 44);
    PutI16(b, 216, 30);
    PutText(b, 218 + 11, 11, "2.5 L     ");
    // Each base has a row of 96 bytes, six cans of 16 bytes, with MaxSize at byte 12 of a can.
    // Base 1, can 2 gives 284 + 96 + 32 + 12 = 424.
    PutI32(b, 284 + 96 * 1 + 16 * 2 + 12, 2500);
    PutI16(b, 1580, 1);
    PutI32(b, 1602 + 96 * 0 + 16 * 5, 900);
    PutI16(b, 2650 + 2 * 3, 2);
    // Prices are 4-byte floats, six to a row of 24 bytes, so base 1, can 2 lies at 2790 + 24 + 8 =
    // 2822.
    PutF32(b, 2790 + 24 * 1 + 4 * 2, -5.0f);
    PutText(b, 3270 + 12 * 9, 12, "PARALLEL");
    {
        std::fstream f("GRUPPI.DEF", std::ios::in | std::ios::out | std::ios::binary);
        // Records run group by group: (2, 5) is record 45, at byte 161370.
        f.seekp(3586 * (20 * 2 + 5));
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    ASSERT_TRUE(db.OpenGruppi());
    sProdotto p;
    ASSERT_TRUE(db.GetGruppi(&p, 2, 5));
    EXPECT_EQ(p.NomeProdotto, "WALL");
    EXPECT_EQ(p.ColorFile, "WALL"); // empty colour file: the product's name
    EXPECT_EQ(p.CompletionColorant, 7);
    EXPECT_EQ(p.NumWhiteBases, 2);
    EXPECT_EQ(p.Colorant[29], 44);
    EXPECT_EQ(p.SizeName[1], "2.5 L");
    EXPECT_EQ(p.WhiteBaseCan[1][2].MaxSize, 2500);
    EXPECT_EQ(p.ColouredBaseCan[0][5].Nominal, 900);
    // The stored flag 2 and the price of -5 below both read as 0.
    EXPECT_EQ(p.PseudoTitaniumFlag[3], 0);
    EXPECT_EQ(p.WhiteBaseCanPrice[1][2], 0.0f);
    EXPECT_EQ(p.ParallelColorFile[9], "PARALLEL");
    EXPECT_TRUE(p.CountsValid());
    // The corrections change only the copy; writing it back keeps the rest.
    EXPECT_EQ(p.Encode().size(), 3586u);
}

TEST_F(ProductFilesTest, ShortFilesFailTheirReads)
{
    // Three whole records and ten bytes: record 2 can be read, record 3 is cut short. Opening
    // succeeds all the same, so the damage shows only at the read.
    Write("GRUPPI.DEF", std::string(3586 * 3 + 10, '\0'));
    Write("GRUPPI.LST", std::string(693 * 2, '\0'));
    PaintProdotti db;
    ASSERT_TRUE(db.OpenGruppi());
    sProdotto p;
    EXPECT_TRUE(db.GetGruppi(&p, 0, 2));
    EXPECT_FALSE(db.GetGruppi(&p, 0, 3));
    ASSERT_TRUE(db.OpenNomeProdotti());
    sNomeProdotto n;
    EXPECT_TRUE(db.GetNomeProdotto(&n, 1));
    EXPECT_FALSE(db.GetNomeProdotto(&n, 2));
}

TEST_F(ProductFilesTest, CountsBeyondTheirArraysAreInvalid)
{
    sProdotto p;
    EXPECT_TRUE(p.CountsValid());
    // The unary plus turns each lambda into a plain function pointer, which gives the list a
    // single element type. Each one spoils one count of an otherwise valid blank product.
    for (auto set : {+[](sProdotto& q) { q.NumWhiteBases = 10; }, +[](sProdotto& q) { q.NumColorants = 31; },
                     +[](sProdotto& q) { q.NumColouredBases = 11; }, +[](sProdotto& q) { q.NumColorants = -1; }}) {
        sProdotto q;
        set(q);
        EXPECT_FALSE(q.CountsValid());
    }
}

TEST_F(ProductFilesTest, NamesAreTrimmed)
{
    PaintProdotti db;
    ASSERT_TRUE(db.OpenNomeProdotti());
    sNomeProdotto n;
    n.NomeGruppo = "DEMO   ";
    n.NomiProdotti[4] = "INTERIOR  ";
    // Index 19 is the last group. The round trip shows that trailing blanks are gone afterwards,
    // not whether the write or the read drops them.
    ASSERT_TRUE(db.PutNomeProdotto(&n, 19));
    sNomeProdotto back;
    ASSERT_TRUE(db.GetNomeProdotto(&back, 19));
    EXPECT_EQ(back.NomeGruppo, "DEMO");
    EXPECT_EQ(back.NomiProdotti[4], "INTERIOR");
    EXPECT_FALSE(db.GetNomeProdotto(&back, 20));
}

class ColorFileTest : public ProductFilesTest {};

TEST_F(ColorFileTest, SlotsPricesAndCounts)
{
    // Colorant number 0 marks a slot as unused.
    TSKes unused = MakeColorant(0, "");
    WriteColorFile("DEMO.KSF", MakeBase("CLEAR BASE   "),
                   {MakeColorant(1, "TW White"), MakeColorant(2, "BK Black"), MakeColorant(7, "YO Yellow"),
                    MakeColorant(4, "RO Red"), unused});
    PaintColorFile cf;
    EXPECT_FALSE(cf.OpenColorFile("NONE"));
    // The name is given without its extension and in other letter case than DEMO.KSF.
    ASSERT_TRUE(cf.OpenColorFile("demo"));
    TSPigbase base;
    ASSERT_TRUE(cf.GetRecordBase(&base));
    EXPECT_EQ(base.BaseName, "CLEAR BASE");
    EXPECT_EQ(base.NumWavelengths(), 31);

    TSKes k;
    EXPECT_TRUE(cf.GetColorant(&k, 2));
    EXPECT_EQ(k.ColorantName, "BK Black");
    EXPECT_DOUBLE_EQ(k.Price, 10.0);
    EXPECT_TRUE(fs::exists("Price.dat")); // created empty on the first look-up
    EXPECT_FALSE(cf.GetColorant(&k, 3));  // slot 3 holds colorant 7
    EXPECT_FALSE(cf.GetColorant(&k, 5));  // unused slot
    EXPECT_FALSE(cf.GetColorant(&k, 9));  // past the end
    EXPECT_FALSE(cf.GetColorant(&k, 0));  // the base record's slot
    // Five colorant slots were written, but the unused one is not counted.
    EXPECT_EQ(cf.NumberOfColorant(), 4);
    std::int32_t list[4];
    // The caller provides the room, one entry per counted colorant. The list holds colorant
    // numbers in slot order, here 1, 2, 7, 4, so an entry is not always a slot GetColorant
    // accepts.
    cf.GetListOfColorant(list);
    EXPECT_EQ(list[2], 7);
    EXPECT_EQ(list[3], 4);
    EXPECT_TRUE(cf.CloseColorFile());
    EXPECT_FALSE(cf.CloseColorFile());
}

TEST_F(ColorFileTest, PriceFileOverridesByExactName)
{
    WriteColorFile("DEMO.KSF", MakeBase(), {MakeColorant(1, "TW White"), MakeColorant(2, "BK Black")});
    std::string prices;
    for (auto [name, price] : {std::pair{"TW White", 25.0}, {"TW White", 99.0}, {"BK Black", 0.0}, {"tw white", 1.0}}) {
        // A price record is 48 bytes: 40 for the name, then the price as a double.
        Bytes r(48, 0);
        PutText(r, 0, 40, name);
        PutF64(r, 40, price);
        prices.append(r.begin(), r.end());
    }
    Write("Price.dat", prices);
    PaintColorFile cf;
    ASSERT_TRUE(cf.OpenColorFile("DEMO"));
    TSKes k;
    ASSERT_TRUE(cf.GetColorant(&k, 1));
    EXPECT_DOUBLE_EQ(k.Price, 25.0); // first record wins
    ASSERT_TRUE(cf.GetColorant(&k, 2));
    EXPECT_DOUBLE_EQ(k.Price, 10.0); // a zero price keeps the file's own
    // An unknown name gives 0.0, the same value as a stored zero price, so neither replaces the
    // price in the colour file.
    EXPECT_DOUBLE_EQ(cf.GetColorantPrice("nobody"), 0.0);
    EXPECT_TRUE(cf.CloseColorFile());
    EXPECT_DOUBLE_EQ(PaintColorFile().GetColorantPrice("TW White"), 25.0); // no colour file open
}

TEST_F(ColorFileTest, UnusableRecordsAreRefused)
{
    TSKes levels = MakeColorant(1, "A");
    levels.NumLevels = 7;
    TSKes negativeK = MakeColorant(2, "B");
    // Index 30 is the last of the 31 wavelengths in use, so the check has to run to the very end.
    negativeK.K[1][30] = -0.5;
    TSKes badReflectance = MakeColorant(3, "C");
    // Comparisons with NaN are false, so a test for values below zero alone would let this one
    // through.
    badReflectance.Reflectance[2][0] = std::nan("");
    TSKes tailIgnored = MakeColorant(4, "D");
    tailIgnored.K[0][35] = -1.0; // beyond the 31 wavelengths of the file
    WriteColorFile("DEMO.KSF", MakeBase(), {levels, negativeK, badReflectance, tailIgnored});
    PaintColorFile cf;
    // The file opens in spite of its bad records. Refusal is per colorant, and number 4 stays
    // usable after three failures.
    ASSERT_TRUE(cf.OpenColorFile("DEMO"));
    TSKes k;
    EXPECT_FALSE(cf.GetColorant(&k, 1));
    EXPECT_FALSE(cf.GetColorant(&k, 2));
    EXPECT_FALSE(cf.GetColorant(&k, 3));
    EXPECT_TRUE(cf.GetColorant(&k, 4));
}

TEST_F(ColorFileTest, NamesThatAreNotPlainFileNamesAreRefused)
{
    fs::create_directory("sub");
    // The files really exist here and outside the folder, so the refusals below come from the
    // names and not from missing files.
    WriteColorFile("sub/X.KSF", MakeBase(), {MakeColorant(1, "A")});
    WriteColorFile("../outside_matchcalc.KSF", MakeBase(), {MakeColorant(1, "A")});
    PaintColorFile cf;
    EXPECT_FALSE(cf.OpenColorFile("sub/X"));
    EXPECT_FALSE(cf.OpenColorFile("sub\\X"));
    EXPECT_FALSE(cf.OpenColorFile("../outside_matchcalc"));
    EXPECT_FALSE(cf.OpenColorFile(""));
    // This file lies outside the work folder, so it is removed by hand.
    fs::remove("../outside_matchcalc.KSF");
}

TEST_F(ColorFileTest, RecordRoundTripAtOffsets)
{
    TSKes k = MakeColorant(3, "GR Green");
    k.ColorantKind = 1;
    k.MaxConc = 12.5;
    k.StrengthFactor = 1.2;
    k.CodeText = "103";
    k.FilmS[38] = 4.25;
    Bytes b = k.Encode();
    EXPECT_EQ(b.size(), 12512u);
    EXPECT_EQ(GetI16(b, 48), 1);
    EXPECT_DOUBLE_EQ(GetF64(b, 7624), 12.5);
    EXPECT_DOUBLE_EQ(GetF64(b, 7656), 1.2);
    EXPECT_EQ(GetText(b, 7668, 20), "103");
    // Index 38 is the last entry of a row of 39 doubles, at 9920 + 304 = 10224. The same row
    // length gives the step of 312 bytes below.
    EXPECT_DOUBLE_EQ(GetF64(b, 9920 + 8 * 38), 4.25);
    EXPECT_DOUBLE_EQ(GetF64(b, 2624 + 312 * 1), 1.0);
    TSKes back;
    back.Decode(b);
    EXPECT_EQ(back.ColorantName, "GR Green");
    EXPECT_DOUBLE_EQ(back.S[2][30], 2.0);
}
