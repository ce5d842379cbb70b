// The reflectance curve control: interface, ranges, grid pixels and a
// printed page read back from its PDF.
#include "controls/curveview/CurveViewCtrl.h"
#include "controls/tests/ControlsTestEnv.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace plat::automation;

namespace {

struct Curve {
    COvCurveViewCtrl c;
    Curve() { c.ResetProperties(); }
};

// Returns the printed words in document order. The -bbox option makes pdftotext wrap each word in
// a word element, whose text is the regular expression's only group. If the tool does not start
// the list is empty, so the callers' contains() checks fail instead of passing unnoticed.
QStringList PdfWords(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(20000);
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    QStringList words;
    QRegularExpression re("<word[^>]*>([^<]*)</word>");
    for (auto it = re.globalMatch(out); it.hasNext();)
        words << it.next().captured(1);
    return words;
}

} // namespace

TEST(CurveView, LinesAndPoints)
{
    Curve v;
    EXPECT_EQ(v.c.AddLine(0xFF, "Std"), 0);
    EXPECT_EQ(v.c.AddLine(0xFF00, "Sample"), 1);
    // The text look-up ignores case: "SAMPLE" finds "Sample" at index 1. A colour that no line has
    // gives -1.
    EXPECT_EQ(v.c.GetLineFormText("SAMPLE"), 1);
    EXPECT_EQ(v.c.GetLineFormColor(0x123), -1);
    EXPECT_EQ(v.c.AddLinePoint(5, 400, 1), -1);
    v.c.AddLinePoint(0, 400, 12.5);
    v.c.AddLinePoint(0, 550, 50);
    v.c.AddLinePoint(0, 700, 80);
    // The result is the number of points left. Removing index 1 of three leaves 2, index 7 does
    // not exist so 2 remain, and an unknown line gives -1.
    EXPECT_EQ(v.c.RemoveLinePoint(0, 1), 2);
    EXPECT_EQ(v.c.RemoveLinePoint(0, 7), 2);
    EXPECT_EQ(v.c.RemoveLinePoint(9, 0), -1);
    double lo = 0, hi = 0;
    EXPECT_TRUE(v.c.GetLinesLumRange(&lo, &hi));
    EXPECT_EQ(lo, 12.5);
    EXPECT_EQ(hi, 80);
    v.c.RemoveAllLines();
    lo = hi = -7;
    // With no lines left the call fails and must leave both out arguments as they were, which the
    // -7 shows.
    EXPECT_FALSE(v.c.GetLinesLumRange(&lo, &hi));
    EXPECT_EQ(lo, -7);
    // Through the dispatch interface, with out arguments and a null one.
    std::vector<Variant> a{Variant(), Variant()};
    Variant r;
    EXPECT_EQ(v.c.Call("GetLumRange", a, &r), S_OK);
    EXPECT_FALSE(std::get<bool>(r));
    a = {0.0, Variant()};
    // Called by number this time, with a double in the first slot and nothing in the second. The
    // filled slot receives its value, the empty one stays empty, and the call still returns true;
    // with both slots empty it returned false above.
    v.c.Call(27, a, &r);
    EXPECT_TRUE(std::get<bool>(r));
    EXPECT_EQ(std::get<double>(a[0]), 0.0);
    EXPECT_TRUE(IsEmpty(a[1]));
    EXPECT_FALSE(v.c.IsModified());
}

TEST(CurveView, RangesAndRefusals)
{
    Curve v;
    // The accepted count ends at 299: 0 and 300 are both refused.
    EXPECT_TRUE(FAILED(v.c.PutProperty("VerticalLines", std::int32_t(300))));
    EXPECT_TRUE(FAILED(v.c.PutProperty("VerticalLines", std::int32_t(0))));
    EXPECT_EQ(v.c.PutProperty("VerticalLines", std::int32_t(299)), S_OK);
    // The limit for HorizontalLines follows the value range. 100 is refused under the default
    // range, yet 120 passes once the range is 0 to 150, so SetLumRange has to come between the
    // two.
    EXPECT_TRUE(FAILED(v.c.PutProperty("HorizontalLines", std::int32_t(100))));
    // An empty range is refused, and so is one only 0.005 wide.
    EXPECT_FALSE(v.c.SetLumRange(50, 50));
    EXPECT_FALSE(v.c.SetLumRange(0, 0.005));
    EXPECT_TRUE(v.c.SetLumRange(0, 150));
    EXPECT_EQ(v.c.PutProperty("HorizontalLines", std::int32_t(120)), S_OK);
    Variant t;
    v.c.GetProperty(DISPID_VALUE, t);
    EXPECT_EQ(std::get<std::string>(t), "R(%)");
    EXPECT_EQ(v.c.PutProperty("LineTextFont", std::string("Arial")), DISP_E_TYPEMISMATCH);
}

TEST(CurveView, GridPixels)
{
    Curve v;
    v.c.PutProperty("BackColor", std::int32_t(0xFFFFFF));
    v.c.PutProperty("LinesColor", std::int32_t(0x0000FF));
    QImage img = v.c.Render(QSize(400, 300));
    QPainter probe(&img);
    QRect P = v.c.PlotRect(probe, QRect(0, 0, 400, 300));
    probe.end();
    const QColor red(255, 0, 0);
    // Computed as left plus width because QRect::right() is one pixel less.
    int right = P.left() + P.width(), w = P.width(), h = P.height();
    // Vertical grid lines are counted from the right edge in thirds: for w = 300 they stand 0, 100
    // and 200 pixels in from it. k = 3 would be the left edge, where the black axis is. Sampling 3
    // pixels below the top keeps clear of the horizontal line there.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ctltest::Pixel(img, right - k * w / 3, P.top() + 3), red) << k;
    // Quarters of the height; k = 4 would fall on the black bottom axis.
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(ctltest::Pixel(img, P.left() + 3, P.top() + k * h / 4), red) << k;
    EXPECT_EQ(ctltest::Pixel(img, right - 3, P.top()), red);
    // Half the width lies between the lines at one and two thirds, and 3 pixels down clears the
    // horizontal line at half height.
    EXPECT_NE(ctltest::Pixel(img, P.left() + w / 2, P.top() + h / 2 + 3), red);
    // Axes in black along the left and bottom of the plot.
    EXPECT_EQ(ctltest::Pixel(img, P.left(), P.top() + h / 3), QColor(Qt::black));
    EXPECT_EQ(ctltest::Pixel(img, P.left() + w / 5, P.top() + h), QColor(Qt::black));
    // The hue band under the plot is coloured on an image.
    EXPECT_NE(ctltest::Pixel(img, right - 20, 300 - 5 - 5), QColor(Qt::white));
}

TEST(CurveView, CurvesJoinTheirPointsInsideThePlot)
{
    Curve v;
    v.c.PutProperty("BackColor", std::int32_t(0xFFFFFF));
    // White grid lines on a white ground leave the curves as the only red or green in the picture.
    v.c.PutProperty("LinesColor", std::int32_t(0xFFFFFF));
    long one = v.c.AddLine(0x0000FF, "one");
    v.c.AddLinePoint(one, 550, 50); // a single point draws nothing
    long two = v.c.AddLine(0x00FF00, "two");
    v.c.AddLinePoint(two, 350, 50); // left of the plot: clipped away
    v.c.AddLinePoint(two, 700, 50);
    QImage img = v.c.Render(QSize(400, 300));
    QPainter probe(&img);
    QRect P = v.c.PlotRect(probe, QRect(0, 0, 400, 300));
    probe.end();
    // The value 50 is half of the default 0 to 100 range, so both lines would run at mid height.
    int y = P.top() + P.height() / 2;
    EXPECT_TRUE(ctltest::ColorNear(img, P.left() + P.width() / 2, y, QColor(0, 255, 0), 1));
    EXPECT_FALSE(ctltest::ColorNear(img, P.left() - 3, y, QColor(0, 255, 0), 1));
    // 550 is midway between 400 and 700, so a dot for the lone point would show up right here.
    EXPECT_FALSE(ctltest::ColorNear(img, P.left() + P.width() / 2, y, QColor(255, 0, 0), 3));
}

TEST(CurveView, PrintedLabelsWithoutBands)
{
    Curve v;
    long line = v.c.AddLine(0xFF, "Standard");
    // The values rise from 40 at 400 to 55 at 700, well inside the default range.
    for (int nm = 400; nm <= 700; nm += 20)
        v.c.AddLinePoint(line, nm, 20 + nm / 20.0);
    QTemporaryDir dir;
    QString pdf = dir.filePath("curve.pdf");
    {
        // The inner block matters: the painter is destroyed first and then the printer, which
        // completes the PDF before PdfWords opens it.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter p(&printer);
        v.c.Draw(p, QRect(200, 200, 3000, 2000));
    }
    QStringList words = PdfWords(pdf);
    for (const char* w : {"400", "500", "600", "700", "0", "25", "50", "75", "100", "Standard", "R(%)"})
        EXPECT_TRUE(words.contains(w)) << w << " in " << words.join(' ').toStdString();
    EXPECT_TRUE(words.filter(QString::fromUtf8("λ")).size() == 1) << words.join(' ').toStdString();
    QProcess images;
    images.start("pdfimages", {"-list", pdf});
    images.waitForFinished(20000);
    QStringList rows = QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // pdfimages lists one row per embedded image below its two header lines, so a hue band printed
    // as an image would make a third row.
    EXPECT_EQ(rows.size(), 2) << rows.join('\n').toStdString(); // the header lines only
}

TEST(CurveView, WiderRangeRelabelsTheValueAxis)
{
    Curve v;
    v.c.SetLumRange(0, 150);
    QTemporaryDir dir;
    QString pdf = dir.filePath("range.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter p(&printer);
        v.c.Draw(p, QRect(200, 200, 3000, 2000));
    }
    QStringList words = PdfWords(pdf);
    // Quarters of 150 are 37.5, 75 and 112.5; the labels drop the fraction, giving 37 and 112.
    for (const char* w : {"0", "37", "75", "112", "150"})
        EXPECT_TRUE(words.contains(w)) << w;
}

TEST(CurveView, LegendSlotsSplitThePlotWidth)
{
    Curve v;
    v.c.PutProperty("BackColor", std::int32_t(0xFFFFFF));
    // Red is in the low byte and blue in the third, the order in which the loop below unpacks
    // them.
    const std::uint32_t colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (std::uint32_t c : colours)
        v.c.AddLine(c, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"); // wider than a slot: cut at its end
    QImage img = v.c.Render(QSize(400, 300));
    QPainter probe(&img);
    QRect P = v.c.PlotRect(probe, QRect(0, 0, 400, 300));
    probe.end();
    const int slot = P.width() / 3;
    for (int i = 0; i < 3; ++i) {
        QColor want(int(colours[i] & 0xFF), int((colours[i] >> 8) & 0xFF), int((colours[i] >> 16) & 0xFF));
        int first = -1, last = -1;
        // Columns form the outer loop, so first ends as the leftmost matching column and last as
        // the rightmost. Only exact matches count, which leaves out the blended edges of the
        // glyphs.
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < P.top(); ++y)
                if (QColor(img.pixel(x, y)) == want) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        // Must stop the test here: with no match last stays -1 and would pass the upper bound
        // check.
        ASSERT_GE(first, 0) << i;
        EXPECT_GE(first, P.left() + i * slot) << i;
        EXPECT_LT(last, P.left() + (i + 1) * slot) << i;
    }
}
