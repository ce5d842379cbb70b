// A first match as the operator meets it, in the real program offscreen on
// a copy of the demo installation: a sample on the formula list, New
// formula through the real MatchCalc, and the colour page's amounts mixed
// by a model of our own (the calculator's colour file, Kubelka-Munk by
// volume) to see that the can they make has the sample's colour.
#include "e2e/harness/DemoTest.h"
#include "matchcalc/tools/DemoJobs.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Curve(const std::vector<double>& v)
{
    QStringList s;
    for (double x : v)
        s << QString::number(x, 'f', 2);
    return s.join(';').toStdString();
}

class FirstMatchEndToEnd : public e2e::DemoTest {
protected:
    FirstMatchEndToEnd() { answerMs = 30000; }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
        env.insert("TESSORA_TEST_PICTURES", qEnvironmentVariable("TESSORA_MATCH_PICTURES", root + "/pictures"));
        ASSERT_NO_FATAL_FAILURE(RegisterRowPanel());
    }
    // Replaces `from` by `to` in a settings file of the copy.
    void Edit(const QString& file, const QString& from, const QString& to)
    {
        QString text = e2e::ReadText(work + "/" + file);
        ASSERT_TRUE(text.contains(from)) << file.toStdString();
        text.replace(from, to);
        ASSERT_TRUE(e2e::WriteFile(work + "/" + file, text.toLatin1()));
    }

    // The formula list of the product on the curve, after the calculator's
    // product information.
    void OpenList(const QString& product, const std::vector<double>& curve)
    {
        ASSERT_EQ(Ask("measure " + product + " S " + QString::fromStdString(Curve(curve))), "OK Sample S");
        ASSERT_TRUE(WaitAnswer("state", "page=CFormulaChild"));
        ASSERT_TRUE(WaitAnswer("ctl page 3600", "enabled=1", 60000));
    }
    // New formula; true when the colour page opened on the match.
    bool NewFormula()
    {
        const int mark = Mark();
        if (!Ask("ctl page 3600 click").startsWith("visible="))
            return false;
        plat::test::WaitFor(
            [&] {
                const QString t = Trace().mid(mark);
                return Ask("state").contains("page=CColorChild") || t.contains("MESSAGE");
            },
            120000);
        return Ask("state").contains("page=CColorChild");
    }
    // The colour page's colorant rows in cc: code and amount as shown, in
    // the units of the current machine (the demo dispenser's steps).
    std::map<std::string, double> PageAmounts()
    {
        std::map<std::string, double> out;
        const QString current = Ask("state").section("current=", 1).section(' ', 0, 0);
        QSettings machines(work + "/MACHINES.INI", QSettings::IniFormat);
        machines.beginGroup("Machine " + current);
        const double unit = machines.value("Unit").toDouble(), fraction = machines.value("Fraction").toDouble();
        EXPECT_EQ(machines.value("Weight").toInt(), 0) << "a dispenser by volume";
        if (!(unit > 0 && fraction > 0)) {
            ADD_FAILURE() << "no units for machine " << current.toStdString();
            return out;
        }
        const QString answer = Ask("rows page 2119");
        const QStringList rows = answer.section(' ', 1).split(" | ", Qt::SkipEmptyParts);
        for (const QString& row : rows) {
            const QStringList cells = row.split('\t');
            if (cells.size() < 3)
                continue;
            out[cells[0].trimmed().toStdString()] = cells[2].trimmed().toDouble() * unit / fraction;
        }
        return out;
    }

    // The colour of the can the colour page's amounts make, mixed from the
    // calculator's colour file (its base and can as the job named them),
    // against the sample; -1 when the page shows no colorant.
    double PageDeltaE(const std::vector<double>& sample, int calcGroup, int calcProduct)
    {
        const std::map<std::string, double> amounts = PageAmounts();
        if (amounts.empty())
            return -1;
        const QString here = QDir::currentPath();
        if (!QDir::setCurrent(work + "/MCALC"))
            return -1;
        const demojobs::FormulaFile f = demojobs::ReadFormula();
        demojobs::Kit kit;
        double de = -1;
        if (f.Ok && kit.Load(calcGroup, calcProduct)) {
            // The colour file names a colorant by its code and a name.
            std::map<std::string, double> volumes;
            for (const auto& [code, cc] : amounts) {
                auto it = std::find_if(kit.ByName.begin(), kit.ByName.end(),
                                       [&code](const auto& k) { return k.first.substr(0, k.first.find(' ')) == code; });
                if (it == kit.ByName.end())
                    ADD_FAILURE() << "no colorant " << code;
                else
                    volumes[it->first] = cc;
            }
            de = kit.DeltaE(sample, kit.MixInCan(f.Base, Can(), volumes));
        }
        QDir::setCurrent(here);
        return de;
    }
    // The can the list asked the calculator for.
    int Can() const
    {
        const QString pez = e2e::ReadText(work + "/MCALC/PEZ.DAT");
        return pez.section('=', 1).section(',', 0, 0).toInt();
    }
};

} // namespace

// The amounts the page shows make the sample's colour: for a product by
// volume and for the one by weight (its formula in grams, the demo
// dispenser's steps of volume on the page), each with its first can.
struct FirstMatchCase {
    const char* product;
    int calcGroup, calcProduct;
};

class FirstMatchAmounts : public FirstMatchEndToEnd, public ::testing::WithParamInterface<FirstMatchCase> {};

TEST_P(FirstMatchAmounts, ThePageMakesTheSamplesColour)
{
    const FirstMatchCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    // A pale green, as typed on the manual entry.
    const std::vector<double> green{25, 31, 38, 44, 50, 56, 60, 64, 66, 68, 69, 68, 68, 67, 67, 66,
                                    65, 63, 62, 60, 58, 56, 53, 51, 48, 46, 43, 40, 37, 34, 31};
    ASSERT_NO_FATAL_FAILURE(OpenList(c.product, green));
    ASSERT_TRUE(NewFormula()) << Trace().toStdString();
    Ask(QString("grab first-match-%1.png").arg(c.product));
    // Its price, in cents.
    const QString price = Ask("ctl page 2118");
    EXPECT_TRUE(QRegularExpression("\\d\\.\\d\\d\\b").match(price).hasMatch()) << price.toStdString();
    const double de = PageDeltaE(green, c.calcGroup, c.calcProduct);
    std::printf("%s: page %s, dE %.2f\n", c.product, Ask("rows page 2119").toUtf8().constData(), de);
    EXPECT_LT(de, 1.0) << Ask("rows page 2119").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Products, FirstMatchAmounts,
                         ::testing::Values(FirstMatchCase{"INTMATT", 0, 0}, FirstMatchCase{"ENAMEL", 0, 2}),
                         [](const ::testing::TestParamInfo<FirstMatchCase>& info) {
                             return std::string(info.param.product);
                         });

// Samples as the demo instrument draws them, each through the formula list
// as it opens (its first colorant group) to a formula on the colour page.
TEST_F(FirstMatchEndToEnd, DemoInstrumentSamplesWithThePreselectedGroup)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    int matched = 0, close = 0;
    const std::vector<demojobs::CardColor> curves = demojobs::DemoInstrumentCurves(20);
    for (const demojobs::CardColor& c : curves) {
        ASSERT_NO_FATAL_FAILURE(OpenList("INTMATT", c.Refl));
        if (!NewFormula())
            continue;
        ++matched;
        const double de = PageDeltaE(c.Refl, 0, 0);
        std::printf("%s: dE %.2f\n", c.Code.c_str(), de);
        if (de >= 0 && de < 1.0)
            ++close;
    }
    std::printf("preselected group: %d of %d matched, %d within dE 1\n", matched, int(curves.size()), close);
    EXPECT_GE(close, 18);
}

// The simulated matcher (DEMO) makes its formula for the can chosen on the
// list: the colour page shows that can.
TEST_F(FirstMatchEndToEnd, DemoModeKeepsTheChosenCan)
{
    ASSERT_NO_FATAL_FAILURE(Edit("TESSORA.CFG", "ColorMatching=DARVEST", "ColorMatching=DEMO"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenList("INTMATT", demojobs::DemoInstrumentCurve(7)));
    ASSERT_TRUE(WaitAnswer("ctl page 3651", "visible=1"));
    ASSERT_TRUE(Ask("ctl page 3651 click").startsWith("visible=1")); // 2.5 L
    ASSERT_TRUE(WaitAnswer("ctl page 3651", "checked=1"));
    ASSERT_TRUE(NewFormula()) << Trace().toStdString();
    EXPECT_TRUE(Ask("ctl page 2107").endsWith("text=2.5 L")) << Ask("ctl page 2107").toStdString();
}
