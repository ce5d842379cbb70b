// The multi-column list: rows and cells, selection by real input, keys,
// scrolling, events and what Draw puts at the expected pixels.
#include "controls/rowpanel/RowPanelCtrl.h"
#include "controls/tests/ControlsTestEnv.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

using namespace plat::automation;
using ctltest::ColorNear;

namespace {

// One notification as the panel sent it: the event id, then row and column, where -1 stands for
// none.
struct Event {
    DISPID id;
    std::int32_t row, col;
};

// A list with rows 20 pixels high, so the default height of 100 shows five, plus a record of its
// events. The callback captures this, so a Panel must stay where it was built.
struct Panel {
    CRowPanelCtrl c;
    std::vector<Event> events;
    explicit Panel(int rows = 0, int height = 100)
    {
        c.ResetProperties();
        c.PutProperty("DefRowHeight", std::int32_t(20));
        c.resize(300, height);
        for (int i = 0; i < rows; ++i)
            c.AddRow("row " + std::to_string(i), "");
        // Connected after the rows are added, so nothing sent while filling the list is recorded.
        // Only positive ids with two arguments are kept, and both must hold an int32 or std::get
        // throws.
        c.Advise([this](DISPID id, const std::string&, const std::vector<Variant>& a) {
            if (id > 0 && a.size() == 2)
                events.push_back({id, std::get<std::int32_t>(a[0]), std::get<std::int32_t>(a[1])});
        });
    }
    // The row is a position in the window, not an index in the list: row 2 is clicked at y = 45
    // whatever the scroll position. The two agree only while the first row is 0.
    void Click(int row, Qt::KeyboardModifiers mods = {}, int x = 10)
    {
        QTest::mouseClick(&c, Qt::LeftButton, mods, QPoint(x, row * 20 + 5));
    }
    std::vector<long> Selected() const
    {
        std::vector<long> out;
        for (long i = 0; i < c.GetCount(); ++i)
            if (c.GetRowSelected(i))
                out.push_back(i);
        return out;
    }
};

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255);

} // namespace

TEST(RowPanel, RowsAndFields)
{
    Panel p;
    // An empty new list has no first row; adding one makes it 0.
    EXPECT_EQ(p.c.FirstRow(), -1);
    EXPECT_EQ(p.c.AddRow("a", ""), 0);
    EXPECT_EQ(p.c.FirstRow(), 0);
    Variant v;
    p.c.GetProperty("NewIndex", v);
    EXPECT_EQ(std::get<std::int32_t>(v), 0);

    // 59 is the semicolon and 9, set again below, the tab. The separator that ends "x;y;" leaves
    // the third field empty.
    p.c.PutProperty("DivisionChar", std::int32_t(59));
    p.c.AddRow("x;y;", "");
    EXPECT_EQ(p.c.GetCellText(1, 0), "x");
    EXPECT_EQ(p.c.GetCellText(1, 1), "y");
    EXPECT_EQ(p.c.GetCellText(1, 2), "");
    p.c.PutProperty("DivisionChar", std::int32_t(9));
    // Clears what the property changes above may have set, so the check after the loop speaks only
    // for the out-of-range writes.
    p.c.SetModifiedFlag(false);

    // Out-of-range indexes give the listed values and change nothing.
    struct Get {
        const char* prop;
        std::int32_t index;
        Variant expected;
    } gets[] = {{"ColWidth", 32, std::int32_t(0)}, {"ColBackColor", -1, std::int32_t(-1)},
                {"ColAlign", 40, std::int32_t(0)}, {"List", 7, std::string()},
                {"ItemData", -1, std::string()},   {"RowSelected", 9, false},
                {"ColStretchBmp", 99, false},      {"ColFlags", 32, std::int32_t(0)}};
    // A bad index is not an error here: the read and the write both return S_OK, and the write is
    // simply dropped.
    for (const Get& g : gets) {
        Variant out;
        EXPECT_EQ(p.c.GetProperty(g.prop, out, {g.index}), S_OK) << g.prop;
        EXPECT_EQ(out, g.expected) << g.prop;
        EXPECT_EQ(p.c.PutProperty(g.prop, g.expected, {g.index}), S_OK) << g.prop;
    }
    EXPECT_FALSE(p.c.IsModified());
    EXPECT_FALSE(p.c.DeleteRow(5));
    EXPECT_TRUE(p.c.DeleteRow(1));
    EXPECT_EQ(p.c.GetCount(), 1);

    // A very long row with many fields is kept and drawn without trouble.
    std::string big;
    // 40 fields of 301 characters make 12040. Field 31 would begin at 31 x 301 = 9331, far past
    // the part that is read, so it comes back empty.
    for (int i = 0; i < 40; ++i)
        big += std::string(300, 'x') + "\t";
    p.c.AddRow(big, "");
    EXPECT_EQ(p.c.GetCellText(1, 31).size(), 0u); // beyond the 1023 characters read
    p.c.Render(QSize(300, 100));
}

TEST(RowPanel, CellTextLandsInItsColumn)
{
    struct Case {
        std::string row;
        int col;
        std::string expected;
    } cases[] = {
        {"a\tb", 2, "a\tb\tz\t"},
        // A missing field is padded, so the text reads back from column 2.
        {"a", 2, "a\t\tz\t"},
        {"a\tb\tc", 0, "z\tb\tc\t"},
        {"", 1, "\tz\t"},
    };
    for (const Case& k : cases) {
        Panel p;
        p.c.AddRow(k.row, "");
        // Writing a cell rebuilds the row with a tab after every field, the last included, so
        // "a\tb" with z in column 2 becomes "a\tb\tz\t".
        EXPECT_EQ(p.c.PutProperty("CellText", std::string("z"), {std::int32_t(0), std::int32_t(k.col)}), S_OK);
        Variant list, cell;
        p.c.GetProperty("List", list, {std::int32_t(0)});
        // The default property with a row and a column reads the same cell that CellText wrote.
        p.c.GetProperty(DISPID_VALUE, cell, {std::int32_t(0), std::int32_t(k.col)});
        EXPECT_EQ(std::get<std::string>(list), k.expected) << k.row;
        EXPECT_EQ(std::get<std::string>(cell), "z") << k.row;
    }
}

TEST(RowPanel, ExtendedSelectionByMouse)
{
    // 200 pixels show all ten rows, so window positions equal list indexes.
    Panel p(10, 200);
    p.c.PutProperty("MultiSelect", std::int32_t(2));
    p.Click(2);
    // Shift selects from the row clicked before, 2, to this one; the Ctrl click below then flips
    // row 3 alone and leaves the rest.
    p.Click(5, Qt::ShiftModifier);
    EXPECT_EQ(p.Selected(), (std::vector<long>{2, 3, 4, 5}));
    EXPECT_EQ(p.c.GetSelCount(), 4);
    p.Click(3, Qt::ControlModifier);
    EXPECT_EQ(p.Selected(), (std::vector<long>{2, 4, 5}));
    ASSERT_EQ(p.events.size(), 3u);
    EXPECT_EQ(p.events[0].id, 1);
    EXPECT_EQ(p.events[0].row, 2);
    // Back to single selection: the first selected row is current, no flags.
    p.c.SetRowSelected(6, true);
    // Rows 2, 4, 5 and 6 are flagged at this point. Single selection keeps the first, 2, as the
    // current row and drops the flags, which is why the switch to mode 1 afterwards counts 0.
    p.c.PutProperty("MultiSelect", std::int32_t(0));
    EXPECT_EQ(p.c.GetCurSel(), 2);
    EXPECT_EQ(p.c.GetSelCount(), 1);
    p.c.PutProperty("MultiSelect", std::int32_t(1));
    EXPECT_EQ(p.c.GetSelCount(), 0);
}

TEST(RowPanel, MultipleSelectionToggles)
{
    Panel p(6);
    // In this mode a plain click toggles its row without clearing the others. Row 1 is switched on
    // and off again, leaving 4.
    p.c.PutProperty("MultiSelect", std::int32_t(1));
    p.Click(1);
    p.Click(4);
    p.Click(1);
    EXPECT_EQ(p.Selected(), (std::vector<long>{4}));
    // The current row follows the last click even though that click deselected it.
    EXPECT_EQ(p.c.GetCurSel(), 1);
}

TEST(RowPanel, SetCurSelRules)
{
    Panel p(5);
    EXPECT_EQ(p.c.SetCurSel(3), 3);
    // -1 leaves the current row alone and returns it, a number past the end is cut to the last
    // row, 4, and -2 clears the selection.
    EXPECT_EQ(p.c.SetCurSel(-1), 3);
    EXPECT_EQ(p.c.SetCurSel(99), 4);
    EXPECT_EQ(p.c.SetCurSel(-2), -1);
}

TEST(RowPanel, ClickColumnsAndEvents)
{
    Panel p(3);
    // Column 0 covers x = 0 to 49 and column 1 covers 50 to 109, so x = 70 is in column 1 and x =
    // 200 in none, reported as -1.
    p.c.PutProperty("ColWidth", std::int32_t(50), {std::int32_t(0)});
    p.c.PutProperty("ColWidth", std::int32_t(60), {std::int32_t(1)});
    p.Click(1, {}, 70);  // column 1
    p.Click(1, {}, 200); // right of the last set width
    QTest::mouseClick(&p.c, Qt::RightButton, {}, QPoint(200, 5));
    // y = 45 is in row 2. The double click adds a single event with id 3 and none with id 1.
    QTest::mouseDClick(&p.c, Qt::LeftButton, {}, QPoint(20, 45));
    p.Click(4); // below the rows
    std::vector<std::tuple<DISPID, int, int>> got;
    for (const Event& e : p.events)
        got.emplace_back(e.id, e.row, e.col);
    const std::vector<std::tuple<DISPID, int, int>> expected = {
        {1, 1, 1}, {1, 1, -1}, {2, 0, -1}, {3, 2, 0}, {1, -1, 0}};
    EXPECT_EQ(got, expected);
    // The right click on row 0 and the double click on row 2 leave the current row alone too; it
    // stays where the last left click on a row put it.
    EXPECT_EQ(p.c.GetCurSel(), 1); // a click below the rows changes nothing
}

TEST(RowPanel, KeysMoveTheCurrentRowAndScroll)
{
    Panel p(10);
    // 100 / 20 = 5. The page steps below are worked out from this number, so a mismatch ends the
    // test.
    ASSERT_EQ(p.c.VisibleRows(), 5);
    p.c.SetCurSel(0);
    // The steps run in order on one panel, each starting where the one before stopped. A page is
    // five rows: 1 goes to 6, and 9 back to 4, which becomes the top row. The first row never
    // exceeds 10 - 5 = 5, the ends hold, and Right and Left act like Down and Up.
    struct Step {
        Qt::Key key;
        long index, first;
    } steps[] = {
        {Qt::Key_Down, 1, 0}, {Qt::Key_PageDown, 6, 5}, {Qt::Key_End, 9, 5},
        {Qt::Key_Down, 9, 5}, {Qt::Key_PageUp, 4, 4},   {Qt::Key_Home, 0, 0},
        {Qt::Key_Up, 0, 0},   {Qt::Key_Right, 1, 0},    {Qt::Key_Left, 0, 0},
    };
    for (const Step& s : steps) {
        QTest::keyClick(&p.c, s.key);
        EXPECT_EQ(p.c.GetCurSel(), s.index) << s.key;
        EXPECT_EQ(p.c.FirstRow(), s.first) << s.key;
    }
    // Shift extends in extended selection.
    p.c.PutProperty("MultiSelect", std::int32_t(2));
    p.Click(1);
    QTest::keyClick(&p.c, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&p.c, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(p.c.GetSelCount(), 2);
}

TEST(RowPanel, MakeCurSelVisible)
{
    Panel p(10);
    p.c.SetCurSel(8);
    p.c.MakeCurSelVisible();
    // The first row becomes 5, the furthest the list scrolls with 10 rows and 5 visible, and not
    // 4, the smallest scroll that would show row 8.
    EXPECT_EQ(p.c.FirstRow(), 5);
    // A list shorter than the window never scrolls above its first row.
    Panel q(3);
    q.c.SetFirstRow(2);
    q.c.SetCurSel(0);
    q.c.MakeCurSelVisible();
    EXPECT_EQ(q.c.FirstRow(), 0);
}

TEST(RowPanel, ScrollBarMovesTheFirstRow)
{
    Panel p(10);
    p.c.PutProperty("VScrollBar", true);
    // Needed because Qt reports a child widget as visible only when its parent is shown.
    p.c.show();
    QScrollBar* sb = p.c.ScrollBar();
    ASSERT_TRUE(sb->isVisible());
    // The bar's value is the index of the first row, so its maximum is 10 - 5 = 5 and not the row
    // count.
    EXPECT_EQ(sb->maximum(), 10 - p.c.VisibleRows());
    sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(p.c.FirstRow(), 1);
    sb->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(p.c.FirstRow(), 10 - p.c.VisibleRows());
    p.c.ResetContent();
    EXPECT_FALSE(sb->isEnabled());
    // An emptied list goes back to first row 0, unlike a new one, which reports -1.
    EXPECT_EQ(p.c.FirstRow(), 0);
}

TEST(RowPanel, ColumnWidthsAndGrid)
{
    Panel p;
    p.c.PutProperty("CelColor", std::int32_t(0x0000FF));
    p.c.PutProperty("BackColor", std::int32_t(0xFFFFFF));
    // A column's line takes its last pixel: 50 - 1 = 49 for column 0 and 50 + 80 - 1 = 129 for
    // column 1. Column 2 has no width set and takes the rest, so the fourth field gets no column.
    p.c.PutProperty("ColWidth", std::int32_t(50), {std::int32_t(0)});
    p.c.PutProperty("ColWidth", std::int32_t(80), {std::int32_t(1)});
    p.c.PutProperty("ColBackColor", std::int32_t(0x00FF00), {std::int32_t(2)});
    p.c.AddRow("a\tb\tc\tdddddddddd", "");
    QImage img = p.c.Render(QSize(300, 40));
    EXPECT_TRUE(ColorNear(img, 49, 10, kRed, 0));
    EXPECT_TRUE(ColorNear(img, 129, 10, kRed, 0));
    EXPECT_TRUE(ColorNear(img, 299, 10, kRed, 0));  // the unset column runs to the edge
    EXPECT_FALSE(ColorNear(img, 209, 10, kRed, 0)); // no fourth column
    EXPECT_EQ(ctltest::Pixel(img, 280, 3), kGreen);
    EXPECT_TRUE(ColorNear(img, 150, 19, kRed, 0)); // bottom grid line
    // Below the last row, BackEmptyColor -1 continues the columns.
    p.c.PutProperty("BackEmptyColor", std::int32_t(-1));
    img = p.c.Render(QSize(300, 40));
    EXPECT_EQ(ctltest::Pixel(img, 280, 30), kGreen);
    EXPECT_TRUE(ColorNear(img, 49, 30, kRed, 0));
    EXPECT_FALSE(ColorNear(img, 20, 39, kRed, 0)); // no bottom lines there
}

TEST(RowPanel, BevelModes)
{
    Panel p;
    p.c.PutProperty("BackColor", std::int32_t(0xFFFFFF));
    // Three distinct colours, blue for the selection, green for shadow and red for light, let a
    // single pixel tell which part of the drawing reached it.
    p.c.PutProperty("SelectBackColor", std::int32_t(0xFF0000));
    p.c.PutProperty("BevelShadowColor", std::int32_t(0x00FF00));
    p.c.PutProperty("BevelLightColor", std::int32_t(0x0000FF));
    p.c.PutProperty("UpDown", true);
    p.c.AddRow("", "");
    // The bevel is drawn for the current row, so one has to be set.
    p.c.SetCurSel(0);
    QImage img = p.c.Render(QSize(300, 40));
    // Sunken: shadow top-left, two pixels deep; the background stays.
    EXPECT_EQ(ctltest::Pixel(img, 100, 1), kGreen);
    EXPECT_EQ(ctltest::Pixel(img, 100, 2), kGreen);
    EXPECT_EQ(ctltest::Pixel(img, 100, 17), kRed);
    EXPECT_EQ(ctltest::Pixel(img, 100, 10), kWhite);
    // Mode 1 drops the bevel and fills the row with the selection colour, so the edge pixel that
    // was shadow now matches the middle.
    p.c.PutProperty("UpDownMode", std::int32_t(1));
    img = p.c.Render(QSize(300, 40));
    EXPECT_EQ(ctltest::Pixel(img, 100, 1), kBlue);
    EXPECT_EQ(ctltest::Pixel(img, 100, 10), kBlue);
}

TEST(RowPanel, SwatchAndImageCells)
{
    Panel p;
    p.c.PutProperty("ColWidth", std::int32_t(50), {std::int32_t(0)});
    p.c.PutProperty("ColWidth", std::int32_t(50), {std::int32_t(1)});
    p.c.PutProperty("ColWidth", std::int32_t(50), {std::int32_t(2)});
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(kBlue);
    // Id 0 is refused; any picture must be registered under another number before a cell can name
    // it.
    EXPECT_FALSE(p.c.RegisterBitmap(0, blue));
    EXPECT_TRUE(p.c.RegisterBitmap(7, blue));
    // The fields are a colour swatch with 255, which is red, a registered image, an image number
    // nobody registered, and a colour tag without a number.
    p.c.AddRow("$(col)255\t$(HBMP)7\t$(HBMP)12345\t$(COL)", "");
    QImage text = p.c.Render(QSize(300, 20));
    // Until AdvData is on, the tags are drawn as ordinary text, so no swatch appears.
    EXPECT_NE(ctltest::Pixel(text, 25, 8), kRed);
    p.c.PutProperty("AdvData", true);
    QImage adv = p.c.Render(QSize(300, 20));
    EXPECT_EQ(ctltest::Pixel(adv, 25, 8), kRed);
    // Column 1 begins at x = 50, so the 8 x 8 image covers (52, 2) but not (70, 12). Once
    // stretched it also reaches (90, 15).
    EXPECT_EQ(ctltest::Pixel(adv, 52, 2), kBlue);                        // registered image, top left
    EXPECT_NE(ctltest::Pixel(adv, 70, 12), kBlue);                       // kept at its size
    EXPECT_EQ(ctltest::Pixel(adv, 125, 8), ctltest::Pixel(adv, 125, 2)); // unknown: nothing
    p.c.PutProperty("ColStretchBmp", true, {std::int32_t(1)});
    adv = p.c.Render(QSize(300, 20));
    EXPECT_EQ(ctltest::Pixel(adv, 90, 15), kBlue);
}

TEST(RowPanel, AlignmentAndVerticalFlag)
{
    // Draws one cell with the given flags and returns the box around its dark pixels. Grid and
    // background are both white so that only text counts, and the box starts null, so the first
    // union simply takes over the first pixel.
    auto bbox = [](int flags) {
        Panel p;
        p.c.PutProperty("DefRowHeight", std::int32_t(60));
        p.c.PutProperty("ForeColor", std::int32_t(0));
        p.c.PutProperty("BackColor", std::int32_t(0xFFFFFF));
        p.c.PutProperty("CelColor", std::int32_t(0xFFFFFF));
        p.c.PutProperty("ColWidth", std::int32_t(200), {std::int32_t(0)});
        p.c.PutProperty("ColAlign", std::int32_t(0x21), {std::int32_t(0)});
        p.c.PutProperty("ColFlags", std::int32_t(flags), {std::int32_t(0)});
        // With bit 2 set the text is too long for one line of the 200 pixel column, so it has to
        // wrap.
        p.c.AddRow(flags & 2 ? "XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX" : "XX", "");
        QImage img = p.c.Render(QSize(300, 60));
        QRect box;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 300; ++x)
                if (qGray(img.pixel(x, y)) < 100)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    // Bit 1 puts the text at the bottom and bit 2 wraps it; 3 combines them.
    QRect bottom = bbox(1), centred = bbox(0), wrapped = bbox(3);
    EXPECT_NEAR(bottom.center().x(), 100, 3);
    EXPECT_GT(bottom.bottom(), 48);
    EXPECT_NEAR(centred.center().y(), 30, 4);
    // Bit 1 moves the text only vertically, so both boxes share the same horizontal centre.
    EXPECT_EQ(bottom.center().x(), centred.center().x());
    // Word wrap: the text breaks into lines inside the column, the block
    // at the bottom when it fits.
    EXPECT_GT(wrapped.height(), bottom.height() * 2);
    EXPECT_LE(wrapped.right(), 200);
    EXPECT_GT(wrapped.bottom(), 48);
}

TEST(RowPanel, HoverRepaintsTheHotRow)
{
    Panel p(4);
    p.c.PutProperty("UpDown", true);
    p.c.PutProperty("UpDownMode", std::int32_t(1));
    // In this mode the hovered row's text takes the selection colour, red here. The test selects
    // no row, so red text comes from the hover alone.
    p.c.PutProperty("SelectBackColor", std::int32_t(0x0000FF));
    p.c.PutProperty("ForeColor", std::int32_t(0));
    p.c.show();
    // y = 25 is in row 1, which covers 20 to 39, the band scanned below.
    QTest::mouseMove(&p.c, QPoint(10, 25));
    QImage img = p.c.Render(QSize(300, 100));
    bool redText = false;
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            redText |= QColor(img.pixel(x, y)) == kRed;
    EXPECT_TRUE(redText);
}
