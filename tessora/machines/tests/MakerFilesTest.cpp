// The pure part of the maker-library and DDE drivers: COROB commands and
// status words, the error tables, Speedy3's commands, tank file and status
// file.
#include "tessora/machines/MakerFiles.h"

#include <gtest/gtest.h>

using namespace makerfiles;

TEST(MakerFiles, ErrorTablesAndMessages)
{
    const std::string table = "12\tNozzle blocked\r\n"
                              "\tno code\r\n"
                              "  \tblank code\n"
                              "x7\tnot a number\n"
                              "3000\tMachine busy\n"
                              "12\tsecond line of 12\n"
                              "15" +
                              std::string(300, ' ') +
                              "\tbeyond the line length\n"
                              "-4\tnegative\n"
                              "9";
    EXPECT_EQ(ErrorDescription(table, 12), "Nozzle blocked"); // first match wins
    EXPECT_EQ(ErrorDescription(table, 3000), "Machine busy");
    EXPECT_EQ(ErrorDescription(table, -4), "negative");
    EXPECT_EQ(ErrorDescription(table, 15), ""); // its tab lies past 255 characters
    EXPECT_EQ(ErrorDescription(table, 9), "");  // no tab, no description
    EXPECT_EQ(ErrorDescription(table, 7), "");
    EXPECT_EQ(ErrorDescription("", 12), "");
    EXPECT_EQ(ErrorMessage("Error", 12, "Dispense", "Nozzle blocked"), "Error 12 (Dispense)\nNozzle blocked");
    EXPECT_EQ(ErrorMessage("Error", 15, "Info Request", ""), "Error 15 (Info Request)");
}

TEST(MakerFiles, CorobCommandsAndCapabilities)
{
    EXPECT_EQ(corob::DispenseCommand({{3, 1200}, {7, 450}}, 1, 1), "/D(3:1200)(7:450)1");
    EXPECT_EQ(corob::DispenseCommand({}, 31.2, 192), "/D0.1625");
    EXPECT_EQ(corob::DispenseCommand({{1, 5}, {2, 5}}, 1, 10), "/D(1:5)(2:5)0.1");
    int o[4] = {9, 9, 9, 9};
    corob::Capabilities(0xCB, o); // punch, shelf, ready check; can and ready bits ignored
    EXPECT_EQ((std::vector<int>{o[0], o[1], o[2], o[3]}), (std::vector<int>{1, 1, 0, 1}));
    corob::Capabilities(-1, o);
    EXPECT_EQ((std::vector<int>{o[0], o[1], o[2], o[3]}), (std::vector<int>{0, 0, 0, 0}));
}

TEST(MakerFiles, Speedy3Commands)
{
    EXPECT_EQ(speedy3::DispenseCommand(1, {{"K1", 120}, {"WHITE", 3}}), "D1;K1;120;WHITE;3;");
    int q[] = {5, 7}, n[] = {3, 9};
    EXPECT_EQ(speedy3::PurgeCommands(0, nullptr, q), (std::vector<std::string>{"P0;5"}));
    EXPECT_EQ(speedy3::PurgeCommands(2, n, q), (std::vector<std::string>{"P3;5", "P9;7"}));
}

TEST(MakerFiles, Speedy3TankFile)
{
    const std::string file = "K1     5000.0515.0\r\n" // code and a blank
                             "WHITE123450.0515.0\r\n" // five letters, five digits: no blank between
                             "SHORT  100.05\r\n"      // 13 characters: not a tank
                             "k2     7500.0515.0 and much more data\r\n"
                             "WHITEX  999.0515.0\r\n"; // six letters: code field WHITE, level "X  99"
    std::vector<std::string> lines = speedy3::TankLines(file);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].size(), 31u);
    speedy3::Tank t;
    EXPECT_FALSE(speedy3::ParseTank(lines[2], t));
    ASSERT_TRUE(speedy3::ParseTank(lines[3], t));
    EXPECT_EQ(t.code, "K2");
    EXPECT_EQ(t.level, 750);

    int level = 0;
    EXPECT_TRUE(speedy3::FindTankLevel(file, "white", level));
    EXPECT_EQ(level, 12345);
    EXPECT_TRUE(speedy3::FindTankLevel(file, "K2", level));
    EXPECT_EQ(level, 750);
    EXPECT_FALSE(speedy3::FindTankLevel(file, "SHORT", level));
    EXPECT_FALSE(speedy3::FindTankLevel(file, "", level));

    // The five-letter code with a five-digit level is found by its trimmed
    // field; short lines and other tanks stay byte for byte.
    bool found = false;
    std::string next = speedy3::WithTankLevel(file, "White", 9876.9, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(next, "K1     5000.0515.0\r\n"
                    "WHITE 98760.0515.0\r\n"
                    "SHORT  100.05\r\n"
                    "k2     7500.0515.0 and much more data\r\n"
                    "WHITE 98769.0515.0\r\n"); // its code field is WHITE too
    EXPECT_EQ(speedy3::WithTankLevel("K1     5000.0515.0", "K1", 250), "K1     2500.0515.0");
    EXPECT_EQ(speedy3::WithTankLevel(file, "ZZ", 1, &found), file);
    EXPECT_FALSE(found);
    // A level too big for its field keeps the columns.
    EXPECT_EQ(speedy3::WithTankLevel("K1     5000.0515.0\n", "K1", 1234567), "K1   999990.0515.0\n");

    EXPECT_EQ(speedy3::RebuildLine("K1", 1500), "K1    15000.0515.0\r\n");
    EXPECT_TRUE(speedy3::FitsTankCode("WHITE"));
    EXPECT_FALSE(speedy3::FitsTankCode("WHITES"));
    EXPECT_FALSE(speedy3::FitsTankCode(" "));
}

TEST(MakerFiles, Speedy3Status)
{
    EXPECT_TRUE(speedy3::StatusFlag("S01\r\nmore", 2));
    EXPECT_FALSE(speedy3::StatusFlag("S00\r\n", 2));
    EXPECT_FALSE(speedy3::StatusFlag("S0\r\n1", 2)); // short first line
    EXPECT_FALSE(speedy3::StatusFlag("", 2));
}
