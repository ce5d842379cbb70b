// Choosing a colour in the real program, offscreen, on a copy of the demo
// installation: the colour wizard through the product page (a link of the
// HTML page, and the list view) and the colour choice page (search, another
// card, the chip tab with a zoom) to the colour page; the colour search by
// colour difference; the formula list given a stored spectre as the sample.
#include "e2e/harness/DemoTest.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class ColorChoiceEndToEnd : public e2e::DemoTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
        env.insert("TESSORA_TEST_PICTURES", qEnvironmentVariable("TESSORA_CHOICE_PICTURES", root + "/pictures"));
        ASSERT_NO_FATAL_FAILURE(RegisterRowPanel());
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    // Opens the product page of the colour wizard from the main page.
    void OpenProductPage()
    {
        const int mark = Mark();
        ASSERT_EQ(Ask("click 2000 2033"), "OK");
        ASSERT_TRUE(WaitAnswer("state", "page=CProdChild"));
        ASSERT_TRUE(WaitTrace("PRODLIST written", 20000, mark));
    }
};

} // namespace

TEST_F(ColorChoiceEndToEnd, TheWizardThroughTheProductPageAndTheColorCards)
{
    OpenProductPage();
    // The page's template was filled: a link per product, in series order.
    EXPECT_TRUE(WaitAnswer("eval page document.querySelectorAll('a.product').length", "3"));
    int mark = Mark();
    ASSERT_EQ(Ask("clickhref page EVENT:COD.INTMATT"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CChoiseChild"));
    EXPECT_TRUE(WaitTrace("PRODUCT INTMATT", 0, mark));
    // The cards by ColorCards.cfg, after the whole product.
    EXPECT_EQ(Ask("rows page 2063"), "4 All colours | Classic Collection | Trends 2027 | Heritage Earth Tones");
    EXPECT_TRUE(Ask("ctl page 2059").contains("text=Colours: 686")) << Ask("ctl page 2059").toStdString();
    // A search, in lower case.
    Ask("ctl page 2052 text misty r");
    Ask("ctl page 3806 click");
    ASSERT_TRUE(WaitAnswer("ctl page 2059", "text=Colours: "));
    QString rows = Ask("rows page 2050");
    EXPECT_FALSE(rows.startsWith("0")) << rows.toStdString();
    EXPECT_TRUE(rows.contains("Misty Rose")) << rows.toStdString();
    // Another card keeps the search.
    mark = Mark();
    Ask("ctl page 2063 select 1");
    ASSERT_TRUE(WaitTrace("CARD CLASSIC.BIN", 10000, mark));
    rows = Ask("rows page 2050");
    for (const QString& row : rows.section(' ', 1).split(" | "))
        EXPECT_FALSE(row.startsWith("T") || row.startsWith("H-")) << row.toStdString();
    // The chip tab, then a zoom into a crowded chip.
    mark = Mark();
    Ask("ctl page 2062 click");
    ASSERT_TRUE(WaitTrace("TAB chips", 0, mark));
    EXPECT_TRUE(Ask("ctl page 2055").startsWith("visible=1 enabled=1"));
    EXPECT_TRUE(Ask("ctl page 2058").startsWith("visible=1 enabled=0")); // nothing to show yet
    QThread::msleep(500);
    Ask("grab colour-choice.png");
    int crowded = 0;
    for (int id = 101; id <= 164 && !crowded; ++id)
        if (Ask("ctl page " + QString::number(id)).endsWith("text=(...)"))
            crowded = id;
    ASSERT_NE(crowded, 0);
    mark = Mark();
    Ask("ctl page " + QString::number(crowded) + " click");
    ASSERT_TRUE(WaitTrace("zoom 1", 0, mark)) << Trace().toStdString();
    EXPECT_TRUE(WaitAnswer("ctl page 2058", "enabled=1"));
    // A chip of one colour opens it on the colour page.
    QString code;
    int single = 0;
    for (int id = 101; id <= 164 && !single; ++id) {
        const QString state = Ask("ctl page " + QString::number(id));
        const QString text = state.section("text=", 1);
        if (!text.isEmpty() && text != "(...)") {
            single = id;
            code = text;
        }
    }
    ASSERT_NE(single, 0);
    Ask("ctl page " + QString::number(single) + " click");
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    EXPECT_TRUE(WaitAnswer("ctl page 2103", "text=" + code));

    // Again, through the product page's list view and the list tab.
    ASSERT_EQ(Ask("click 2002 2010"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=none"));
    OpenProductPage();
    mark = Mark();
    ASSERT_EQ(Ask("clickhref page EVENT:KEY.115"), "OK");
    ASSERT_TRUE(WaitTrace("PRODVIEW list", 0, mark));
    rows = Ask("rows page 3310");
    ASSERT_TRUE(rows.startsWith("3 Decorative paints")) << rows.toStdString();
    const int enamel = rows.section(' ', 1).split(" | ").indexOf(QRegularExpression(".*Alkyd gloss enamel.*"));
    ASSERT_GE(enamel, 0);
    Ask("ctl page 3310 select " + QString::number(enamel));
    Ask("ctl page 3311 click");
    ASSERT_TRUE(WaitAnswer("state", "page=CChoiseChild"));
    EXPECT_TRUE(Ask("ctl page 2060").contains("text=Alkyd gloss enamel"));
    Ask("ctl page 2050 select 0");
    Ask("ctl page 2053 click");
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    EXPECT_TRUE(Ask("ctl page 2101").contains("Alkyd gloss enamel")) << Ask("ctl page 2101").toStdString();

    // A brand chosen on the group page: its own product page, its products.
    ASSERT_EQ(Ask("click 2002 2010"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=none"));
    mark = Mark();
    ASSERT_EQ(Ask("clickhref 2000 EVENT:CMD.2048"), "OK");
    ASSERT_TRUE(WaitTrace("GRCHOISE.HTM", 10000, mark));
    ASSERT_TRUE(WaitAnswer("eval 2000 document.querySelectorAll('a').length", "4"));
    mark = Mark();
    ASSERT_EQ(Ask("clickhref 2000 EVENT:OPT.FORMULE.GROUP.NRD"), "OK");
    ASSERT_TRUE(WaitTrace("PRODLIST written", 20000, mark));
    EXPECT_TRUE(Trace().mid(mark).contains("PROD_NRD.HTM"));
    EXPECT_TRUE(WaitAnswer("eval page document.querySelectorAll('a.product').length", "1"));
}

TEST_F(ColorChoiceEndToEnd, TheColorSearchByColorDifference)
{
    ASSERT_EQ(Ask("click 2000 2039"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CColorSearchChild"));
    EXPECT_EQ(Ask("rows page 4004"), "0"); // no product yet
    // The reference from the shop's samples (picker mode).
    Ask("ctl page 4000 click");
    ASSERT_TRUE(WaitAnswer("state", "page=CChoiseChild"));
    EXPECT_EQ(Ask("rows page 2063"), "1 Shop samples");
    // The shop's matches entered without a spectre (SHOPMATCH) are left out.
    EXPECT_TRUE(Ask("ctl page 2059").contains("text=Colours: 24")) << Ask("ctl page 2059").toStdString();
    Ask("ctl page 2052 text S-13");
    Ask("ctl page 3806 click");
    ASSERT_TRUE(WaitAnswer("rows page 2050", "1 S-13"));
    Ask("ctl page 2050 select 0");
    Ask("ctl page 2053 click");
    ASSERT_TRUE(WaitAnswer("state", "page=CColorSearchChild"));
    EXPECT_TRUE(Ask("ctl page 4001").contains("text=S-13 - Sample 13"));
    // The product through the product page.
    Ask("ctl page 4002 click");
    ASSERT_TRUE(WaitAnswer("state", "page=CProdChild"));
    ASSERT_TRUE(WaitAnswer("eval page document.querySelectorAll('a.product').length", "3"));
    ASSERT_EQ(Ask("clickhref page EVENT:COD.INTMATT"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CColorSearchChild stack=1"));
    EXPECT_TRUE(Ask("ctl page 4003").contains("text=Interior matt emulsion"));
    QString rows = Ask("rows page 4004");
    ASSERT_TRUE(rows.startsWith("25 ")) << rows.toStdString();
    // Ascending differences.
    double last = -1;
    for (const QString& row : rows.section(' ', 1).split(" | ")) {
        const double dE = row.section('\t', 2, 2).toDouble();
        EXPECT_GE(dE, last) << row.toStdString();
        last = dE;
    }
    Ask("ctl page 4004 select 0");
    Ask("grab colour-search.png");
    // The count box is kept in TESSORA.INI.
    Ask("ctl page 4005 select 3");
    ASSERT_TRUE(WaitAnswer("rows page 4004", "100 "));
    QFile ini(work + "/TESSORA.INI");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("[ColorSearch]\r\nResults=100"));
    // A result opens on the colour page.
    Ask("ctl page 4004 select 0");
    Ask("ctl page 4006 click");
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    EXPECT_TRUE(Ask("ctl page 2103").contains("text=" + rows.section(' ', 1).section('\t', 0, 0)));
}

TEST_F(ColorChoiceEndToEnd, TheFormulaListOfAStoredSpectre)
{
    ASSERT_EQ(Ask("measure INTMATT 1077"), "OK Sample 1077");
    ASSERT_TRUE(WaitAnswer("state", "page=CFormulaChild"));
    QString rows;
    ASSERT_TRUE(WaitAnswer("rows page 3605", "1077-", 60000)); // after the calculator's product information
    rows = Ask("rows page 3605");
    // The colour measured ranks first with no difference.
    EXPECT_TRUE(rows.section(' ', 1).startsWith("1077-Alpine Rose\t1 L\t0.0\t$(COL)")) << rows.toStdString();
    const int automatic = rows.section(' ', 0, 0).toInt();
    EXPECT_TRUE(Ask("ctl page 3607").contains("enabled=0")); // automatic: the base is the matcher's
    EXPECT_TRUE(Ask("ctl page 3608").contains("text=All colorants"));
    // The matching calculator's bases: three white ones, the transparent one.
    EXPECT_EQ(Ask("rows page 3607"), "5 Any base | P | M | D | C");
    // Manual selection with another base filters the list.
    Ask("ctl page 3603 click");
    ASSERT_TRUE(WaitAnswer("ctl page 3607", "enabled=1"));
    Ask("ctl page 3607 select 4"); // base C: no near colour has it
    ASSERT_TRUE(WaitAnswer("rows page 3605", "0"));
    Ask("ctl page 3607 select 1"); // base P: the near colours are light
    ASSERT_TRUE(WaitAnswer("rows page 3605", "1077-"));
    rows = Ask("rows page 3605");
    EXPECT_EQ(rows.section(' ', 0, 0).toInt(), automatic);
    QThread::msleep(500);
    Ask("grab formula-list.png");
    // The demo's matching calculator matches a new formula for the sample:
    // the colour page opens on it with the match's difference in the note.
    Ask("ctl page 3600 click");
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild", 60000)); // the calculator runs first
    EXPECT_TRUE(Ask("ctl page 2117").contains("Colour difference: ")) << Ask("ctl page 2117").toStdString();
    ASSERT_EQ(Ask("measure INTMATT 1077"), "OK Sample 1077");
    ASSERT_TRUE(WaitAnswer("state", "page=CFormulaChild"));
    ASSERT_TRUE(WaitAnswer("rows page 3605", "1077-"));
    // The first row opens on the colour page with the difference in its note.
    Ask("ctl page 3601 click");
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    EXPECT_TRUE(Ask("ctl page 2103").contains("text=1077"));
    EXPECT_TRUE(Ask("ctl page 2117").contains("Colour difference: 0.0\\n")) << Ask("ctl page 2117").toStdString();
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(Ask("ctl page 2113").endsWith("text=" + QString::number(today.day())));
    EXPECT_TRUE(Ask("ctl page 2115").endsWith("text=" + QString::number(today.year())));
}
