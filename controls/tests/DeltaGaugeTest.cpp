// The colour-difference chart: its interface, refusals and what Draw puts
// at the expected pixels.
#include "controls/deltagauge/DeltaGaugeCtrl.h"
#include "controls/tests/ControlsTestEnv.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

using namespace plat::automation;
using ctltest::ColorNear;

namespace {

// A chart with its default properties. Get returns an empty Variant when the read delivers
// nothing, while Put hands back the HRESULT so that refusals can be checked.
struct Gauge {
    CovDeltaGaugeCtrl c;
    Gauge() { c.ResetProperties(); }
    HRESULT Put(const char* name, Variant v) { return c.PutProperty(name, v); }
    Variant Get(const char* name)
    {
        Variant v;
        c.GetProperty(name, v);
        return v;
    }
};

const QColor kBlack(0, 0, 0), kRed(255, 0, 0), kGrey(0xC0, 0xC0, 0xC0);

} // namespace

TEST(DeltaGauge, RefusedValuesLeaveThePropertyAndDisplay)
{
    // Most values lie on or just past a limit, such as 0.0 for LMax or 101 for LimitPerc; the last
    // entry has the wrong type instead.
    struct Case {
        const char* prop;
        Variant value;
    } refused[] = {{"LMax", 0.0},
                   {"LMin", 0.5},
                   {"XMin", 0.0},
                   {"YMax", -1.0},
                   {"PointRadius", 0},
                   {"PlaneXYWidth", -1},
                   {"LimitPerc", 101},
                   {"RenderType", 1},
                   {"RenderMode", 3},
                   {"BorderSpace", -2},
                   {"LMax", std::string("x")}};
    for (const Case& k : refused) {
        // A fresh control per case keeps the modified flag and the repaint count of one case out
        // of the next.
        Gauge g;
        Variant before = g.Get(k.prop);
        int paints = g.c.InvalidateCount();
        EXPECT_TRUE(FAILED(g.Put(k.prop, k.value))) << k.prop;
        EXPECT_EQ(g.Get(k.prop), before) << k.prop;
        EXPECT_EQ(g.c.InvalidateCount(), paints) << k.prop;
        EXPECT_FALSE(g.c.IsModified()) << k.prop;
    }
    Gauge g;
    // An accepted value does set the flag, so the false results above mean something. RenderType
    // takes 3 although it refuses 1.
    EXPECT_EQ(g.Put("RenderType", 3), S_OK);
    EXPECT_TRUE(g.c.IsModified());
}

TEST(DeltaGauge, PointsThroughTheDispatchInterface)
{
    Gauge g;
    // The colour comes first, then three coordinates; the result is the index of the new point.
    std::vector<Variant> a{std::int32_t(0xFF), 0.1, 0.2, 0.3};
    Variant r;
    ASSERT_EQ(g.c.Call("AddPoint", a, &r), S_OK);
    EXPECT_EQ(std::get<std::int32_t>(r), 0);
    a = {std::int32_t(0xFF00), 1.0, 2.0, 3.0};
    g.c.Call("AddPoint", a, &r);
    EXPECT_EQ(std::get<std::int32_t>(r), 1);
    a = {std::int32_t(5)};
    g.c.Call(20, a, &r); // RemovePoint(5)
    // Index 5 does not exist, so nothing is removed and the count of 2 comes back.
    EXPECT_EQ(std::get<std::int32_t>(r), 2);
    // The three empty slots are out arguments that Call fills in place. a[2] is the second
    // coordinate, 2.0 of the point (1.0, 2.0, 3.0) added above.
    a = {std::int32_t(1), Variant(), Variant(), Variant()};
    g.c.Call("GetPoint", a, &r);
    EXPECT_TRUE(std::get<bool>(r));
    EXPECT_EQ(std::get<double>(a[2]), 2.0);
    a = {std::int32_t(0xFF00)};
    g.c.Call("GetPointFromColor", a, &r);
    EXPECT_EQ(std::get<std::int32_t>(r), 1);
    a = {std::int32_t(9)};
    g.c.Call("GetPointColor", a, &r);
    EXPECT_EQ(std::get<std::int32_t>(r), -1);
    a = {};
    // Before any SetRefPoint the reference colour reads 0.
    g.c.Call("GetRefPointColor", a, &r);
    EXPECT_EQ(std::get<std::int32_t>(r), 0);
    a = {std::string("seven")};
    // Each kind of bad call has its own code: text that is no number, a wrong argument count, an
    // unknown name and an unknown id.
    EXPECT_EQ(g.c.Call("RemovePoint", a, &r), DISP_E_TYPEMISMATCH);
    a = {};
    EXPECT_EQ(g.c.Call("AddPoint", a, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(g.c.Call("NoSuchMethod", a, &r), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(g.c.Call(99, a, &r), DISP_E_MEMBERNOTFOUND);
    // Points are no persisted state.
    EXPECT_FALSE(g.c.IsModified());
}

TEST(DeltaGauge, LockRedrawHoldsRepaintsUntilReleased)
{
    Gauge g;
    g.Put("LockRedraw", true);
    // Read after the lock is set, so a repaint caused by setting the property itself does not
    // count.
    int before = g.c.InvalidateCount();
    for (int i = 0; i < 10; ++i)
        g.c.AddPoint(0xFF, 0, 0, 0);
    g.c.SetRefPoint(50, 1, 1);
    EXPECT_EQ(g.c.InvalidateCount(), before);
    g.Put("LockRedraw", false);
    // Eleven changes were held back, and the release turns them into a single repaint.
    EXPECT_EQ(g.c.InvalidateCount(), before + 1);
}

TEST(DeltaGauge, HalfRangeTakesTheOuterLimitOnBothSides)
{
    // The half range is in hundredths, taken from the largest limit and widened by the percentage:
    // 1 gives 100, with 10 percent 110, and -2 with 50 percent 200 x 1.5 = 300. A limit of 0.001
    // would give 0.1 and is raised to 1.
    struct Case {
        double xmin, xmax;
        int perc;
        int expected;
    } cases[] = {
        {-1, 1, 0, 100},
        {-1, 1, 10, 110},
        // A larger negative limit: the outer ellipse reaches 1.5 x 200.
        {-2, 1, 50, 300},
        // Limits too small for one unit still keep one.
        {-0.001, 0.001, 0, 1},
    };
    for (const Case& k : cases) {
        Gauge g;
        g.Put("XMin", k.xmin);
        g.Put("XMax", k.xmax);
        // True only for the last case. The Y and L limits shrink along with X so that a larger
        // limit elsewhere cannot decide the result.
        if (k.xmax < 0.01) {
            g.Put("YMin", -0.001);
            g.Put("YMax", 0.001);
            g.Put("LMin", -0.001);
            g.Put("LMax", 0.001);
        }
        g.Put("LimitPerc", k.perc);
        EXPECT_EQ(g.c.HalfRange(), k.expected) << k.xmin << " " << k.perc;
        QImage img = g.c.Render(QSize(200, 130)); // must not divide by zero
        EXPECT_FALSE(img.isNull());
    }
}

TEST(DeltaGauge, DefaultChartPixels)
{
    Gauge g;
    g.Put("BackColor", std::int32_t(0xFFFFFF));
    g.c.AddPoint(0x0000FF, 0, 5, 0); // X = 5: far right of the plane
    QImage img = g.c.Render(QSize(200, 130));
    // Plane P = (2, 2)-(102, 128): outline, axes through (52, 65).
    EXPECT_TRUE(ColorNear(img, 2, 100, kBlack, 0));
    // The plane's right edge 102 is exclusive, so its outline is in column 101.
    EXPECT_TRUE(ColorNear(img, 101, 100, kBlack, 0));
    EXPECT_TRUE(ColorNear(img, 45, 65, kBlack, 0));
    EXPECT_TRUE(ColorNear(img, 52, 90, kBlack, 0));
    // Tolerance ellipse: half axes 40 x 53 pixels around the centre.
    EXPECT_TRUE(ColorNear(img, 12, 65, kBlack, 1));
    // The ellipse at 45 degrees: 40 x 0.707 is about 28 columns and 53 x 0.707 about 37 rows from
    // the centre.
    EXPECT_TRUE(ColorNear(img, 52 + 28, 65 - 37, kBlack, 2));
    EXPECT_FALSE(ColorNear(img, 40, 50, kBlack, 2)); // inside is empty
    // The X = 5 point is held on the right edge of the plane and clipped.
    EXPECT_TRUE(ColorNear(img, 99, 63, kRed, 1));
    EXPECT_FALSE(ColorNear(img, 106, 63, kRed, 2));
    // Bar Q = (104, 2)-(198, 128): band of LAreaColor from row 17 to 115,
    // ticks from S.top = 17 every 4.8 rows.
    EXPECT_TRUE(ColorNear(img, 106, 40, kGrey, 0));
    EXPECT_FALSE(ColorNear(img, 106, 120, kGrey, 0));
    // The bar's left side depends on how wide the default font sets a label, which varies between
    // machines. The one-pixel image exists only to give a painter that can measure it.
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter p(&probe);
    p.setFont(ctl::ControlBase::ToQFont(ctl::FontDesc{}));
    int labelW = p.fontMetrics().horizontalAdvance("L -1.00 ");
    int sLeft = 104 + 5 + labelW, sRight = 198 - 20, sMid = sLeft + (sRight - sLeft) / 2;
    EXPECT_TRUE(ColorNear(img, sRight - 2, 17, kBlack, 0));
    // The second tick is at 17 + 4.8 = 21.8, cut to row 21.
    EXPECT_TRUE(ColorNear(img, sRight - 2, 21, kBlack, 0)); // a short tick
    EXPECT_TRUE(ColorNear(img, sLeft + 1, 17, kBlack, 0));  // i = 0 runs across
    EXPECT_FALSE(ColorNear(img, sMid - 3, 21, kBlack, 0));  // i = 1 starts in the middle
    // The point also sits on the bar at L = 0, centred on Q.right - 2R.
    EXPECT_TRUE(ColorNear(img, 188, 65, kRed, 1));
}

TEST(DeltaGauge, LimitEllipsesAtTenPercent)
{
    Gauge g;
    g.Put("BackColor", std::int32_t(0xFFFFFF));
    g.Put("LimitPerc", 10);
    g.Put("LimitColor", std::int32_t(0x0000FF));
    QImage img = g.c.Render(QSize(200, 130));
    // s = 110: tolerance 36 pixels right of the centre, limits 40 and 32.
    EXPECT_TRUE(ColorNear(img, 52 + 36, 65, kBlack, 0) || ColorNear(img, 52 + 36, 64, kBlack, 0));
    // The limits lie 10 percent either side of the tolerance. The outer one is the full half range
    // of 110, drawn at 40 pixels; the inner one is 90, and 90 x 40 / 110 = 32.7 is cut to 32.
    EXPECT_TRUE(ColorNear(img, 52 + 40, 65, kRed, 1));
    EXPECT_TRUE(ColorNear(img, 52 + 32, 65, kRed, 1));
}

TEST(DeltaGauge, RenderTypesTwoAndThree)
{
    Gauge g;
    g.Put("RenderMode", 1);
    g.Put("RenderType", 2);
    g.c.SetRefPoint(60, 20, -10);
    QImage fill = g.c.Render(QSize(80, 60));
    // The expected colour is read from the control, red in the low byte, so the test compares the
    // fill with the reported colour without repeating the conversion.
    std::uint32_t rgb = g.c.GetRefPointColor();
    QColor ref(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
    // 0 is what an unset reference reports, so the reference must have taken effect before the
    // fill is compared.
    EXPECT_NE(rgb, 0u);
    EXPECT_EQ(ctltest::Pixel(fill, 5, 5), ref);
    EXPECT_EQ(ctltest::Pixel(fill, 70, 50), ref);

    g.Put("RenderType", 3);
    g.Put("BackColor", std::int32_t(0xFFFFFF));
    // Changing the type leaves the plane cache stale; Render is what rebuilds it, and the bar's
    // with it.
    EXPECT_TRUE(g.c.PlaneCacheDirty());
    QImage grad = g.c.Render(QSize(200, 130));
    EXPECT_FALSE(g.c.PlaneCacheDirty());
    EXPECT_FALSE(g.c.BarCacheDirty());
    // The disc is coloured inside and leaves the corners of the plane alone.
    EXPECT_NE(ctltest::Pixel(grad, 52, 40), QColor(Qt::white));
    EXPECT_EQ(ctltest::Pixel(grad, 20, 12), QColor(Qt::white));
    // The same reference keeps the caches; a new one discards them.
    g.c.SetRefPoint(60, 20, -10);
    EXPECT_FALSE(g.c.PlaneCacheDirty());
    // Only the first coordinate differs, and that is enough to discard both caches.
    g.c.SetRefPoint(40, 20, -10);
    EXPECT_TRUE(g.c.PlaneCacheDirty());
    EXPECT_TRUE(g.c.BarCacheDirty());
}

TEST(DeltaGauge, PrintedAxisLabels)
{
    Gauge g;
    QTemporaryDir dir;
    QString pdf = dir.filePath("gauge.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter p(&printer);
        // At printer resolution the plane width of the image tests, 100 pixels, would be tiny, so
        // it is widened before drawing.
        g.Put("PlaneXYWidth", std::int32_t(1500));
        g.c.Draw(p, QRect(100, 100, 2600, 1500));
    }
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    text.waitForFinished(20000);
    // The -layout option pads with spaces and line breaks; simplified() reduces each run to one
    // space so that a label such as "C 1.00" can match.
    QString out = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const char* label : {"C 1.00", "C -1.00", "H 1.00", "H -1.00", "L 1.00", "L 0.00", "L -1.00"})
        EXPECT_TRUE(out.contains(label)) << label << " in " << out.toStdString();
}
