/*
 * Checks the colour list control through its data calls first and its painting last. Fill gives
 * the sorting and selection tests the same five rows, and ByData is the comparator they pass
 * through SortByColumn, which hands it the list so it can ask for the direction. The two colour
 * tests set a swatch column and compare what CellColors reports, and then what Render paints, with
 * the colour Screen works out for the same Lab value.
 */
#include "tessora/widgets/ColorListCtrl.h"
#include "tessora/widgets/tests/WidgetTestEnv.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

// Five rows "E" .. "A" with L* 10, 20, ... and item data 5 .. 1.
void Fill(CColorListCtrl& list)
{
    list.InsertColumn(0, "Code");
    list.InsertColumn(1, "Colour", LVCFMT_CENTER);
    for (int i = 0; i < 5; ++i) {
        int r = list.InsertItem(i, std::string(1, char('E' - i)));
        // Data runs against the insertion order, 5 for "E" down to 1 for "A", so an ascending sort
        // by data has to reverse the rows.
        list.SetItemData(r, 5 - i);
        LabValue lab{10.0 * (i + 1), 0, 0};
        list.SetItemLab(r, &lab);
    }
}

// The sign is turned here, so the list must have set its new direction before it compares rows.
// "A" against "E" is 1 - 5 = -4, which puts "A" first ascending; descending it becomes 4 and "E"
// leads.
int ByData(LPARAM a, LPARAM b, CColorListCtrl* list)
{
    int d = int(a) - int(b);
    return list->IsSortAscending() ? d : -d;
}

// The expected colour goes through the same profile and gamma values as the monitor conversion, so
// the tests hold no fixed RGB numbers. Red sits in the low byte: 0x102030 gives red 0x30, green
// 0x20, blue 0x10.
QColor Screen(const LabValue& lab)
{
    MonitorProfile m{};
    GammaValues g{};
    ovReadRegister(&m, &g);
    uint32_t c = ovLabToRGB(&lab, &m, &g, nullptr);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

TEST(ColorListTest, SortDirectionAndRowsKeepTheirColors)
{
    CColorListCtrl list;
    Fill(list);
    EXPECT_EQ(list.GetSortColumn(), -1);

    // The steps share one list, so each depends on the one before. A column sorted anew starts
    // ascending, the same column again turns round, and coming back to column 0 starts ascending
    // once more.
    struct Step {
        int column;
        BOOL ascending;
        const char* order;
    } steps[] = {{0, TRUE, "ABCDE"}, {0, FALSE, "EDCBA"}, {1, TRUE, "ABCDE"}, {1, FALSE, "EDCBA"}, {0, TRUE, "ABCDE"}};
    for (const Step& s : steps) {
        ASSERT_TRUE(list.SortByColumn(s.column, ByData));
        EXPECT_EQ(list.GetSortColumn(), s.column);
        EXPECT_EQ(list.IsSortAscending(), s.ascending);
        std::string order;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            order += list.GetItemText(r, 0);
            // "E" was inserted first with L* 10: colours travel with rows.
            ASSERT_NE(list.GetItemLab(r), nullptr);
            // The letter gives back the L* it was filled with: "C" is 'E' - 'C' + 1 = 3, so 30.
            EXPECT_DOUBLE_EQ(list.GetItemLab(r)->L, 10.0 * ('E' - order.back() + 1)) << order;
        }
        EXPECT_EQ(order, s.order);
    }
}

TEST(ColorListTest, SelectionAndDeletion)
{
    CColorListCtrl list;
    Fill(list);
    EXPECT_EQ(list.GetSelectedItem(), -1);
    // Rows run from 0 to 4, so 5 is the first index past the end. A refused selection must leave
    // the old state, here -1, untouched.
    EXPECT_FALSE(list.SelectItem(5));
    EXPECT_FALSE(list.SelectItem(-1));
    EXPECT_EQ(list.GetSelectedItem(), -1);
    EXPECT_TRUE(list.SelectItem(3));
    EXPECT_EQ(list.GetSelectedItem(), 3);
    EXPECT_EQ(list.currentItem(), list.topLevelItem(3));

    // Row 2 goes: row 3's colour becomes row 2's.
    ASSERT_TRUE(list.DeleteItem(2));
    EXPECT_EQ(list.GetItemCount(), 4);
    ASSERT_NE(list.GetItemLab(2), nullptr);
    EXPECT_DOUBLE_EQ(list.GetItemLab(2)->L, 40);
    // Four rows remain with L* 10, 20, 40, 50. Index 4 was valid before the deletion and must now
    // give no colour and refuse a delete.
    EXPECT_EQ(list.GetItemLab(4), nullptr);
    EXPECT_FALSE(list.DeleteItem(4));
    // A row without a colour, inserted in the middle.
    int r = list.InsertItem(1, "X");
    // The expected 5 equals the row count after the insertion: four rows left plus "X".
    EXPECT_EQ(list.SetItemLab(r, nullptr), 5);
    EXPECT_EQ(list.GetItemLab(1), nullptr);
    // Inserting at 1 pushes the old row 1 down with its colour, so L* now reads 10, none, 20, 40,
    // 50.
    EXPECT_DOUBLE_EQ(list.GetItemLab(2)->L, 20);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemLab(0), nullptr);
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(ColorListTest, ColumnsAndCellTexts)
{
    CColorListCtrl list;
    list.InsertColumn(0, "Code");
    list.InsertColumn(1, "Price", LVCFMT_RIGHT, 80);
    list.InsertColumn(1, "Name"); // between: Price moves right
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.GetColumnText(1), "Name");
    EXPECT_EQ(list.GetColumnText(2), "Price");
    EXPECT_EQ(list.GetColumnText(3), "");
    EXPECT_EQ(list.GetColumnText(0), "Code");
    list.InsertColumn(3, std::string(300, 'x'));
    // Headings are cut to 255 characters.
    EXPECT_EQ(list.GetColumnText(3).size(), 255u);

    int r = list.InsertItem(99, "Giallo \xe0"); // past the end: appended; Windows-1252 kept
    EXPECT_EQ(r, 0);
    EXPECT_EQ(list.GetItemText(0, 0), "Giallo \xe0");
    // Price was inserted at 1 and pushed to 2. Its right alignment must have moved along and must
    // reach a row added afterwards.
    EXPECT_TRUE(list.topLevelItem(0)->textAlignment(2) & Qt::AlignRight);
    // Numbers keep their point under a comma locale.
    const char* had = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string behind the returned pointer, so the name is
    // copied before the locale changes.
    std::string saved = had ? had : "C";
    // Where this locale is not installed, setlocale changes nothing and the numbers are written
    // under the current one.
    std::setlocale(LC_NUMERIC, "it_IT.UTF-8");
    list.SetItemDouble(0, 2, 1.5);
    list.SetItemDouble(0, 1, 2.004);
    std::setlocale(LC_NUMERIC, saved.c_str());
    list.SetItemInt(0, 3, -7);
    EXPECT_EQ(list.GetItemText(0, 2), "1.50");
    EXPECT_EQ(list.GetItemText(0, 1), "2.00");
    EXPECT_EQ(list.GetItemText(0, 3), "-7");
    // Row 0 is the only row; writing to row 1 fails and adds none.
    EXPECT_FALSE(list.SetItemText(1, 0, "none"));
}

TEST(ColorListTest, SelectedRowColorsAtTheLightnessLimit)
{
    CColorListCtrl list;
    list.InsertColumn(0, "Code");
    list.InsertColumn(1, "Colour");
    // The limit itself still counts as dark: L* 60 takes white text, 60.01 black. A selected row
    // without a colour is white on black.
    struct Case {
        double L;
        bool hasLab;
        QColor text;
    } cases[] = {{60.0, true, Qt::white}, {60.01, true, Qt::black}, {20, true, Qt::white}, {0, false, Qt::white}};
    for (int i = 0; i < 4; ++i) {
        list.InsertItem(i, "row");
        LabValue lab{cases[i].L, 10, -5};
        list.SetItemLab(i, cases[i].hasLab ? &lab : nullptr);
    }
    QColor text, back;
    // No swatch column: the list's own colours.
    list.CellColors(0, 1, true, &text, &back);
    // An invalid QColor means the cell has no colour of its own.
    EXPECT_FALSE(text.isValid());
    EXPECT_FALSE(back.isValid());

    list.SetColorColumn(1);
    for (int i = 0; i < 4; ++i) {
        // Column 0 is asked although the swatch column is 1, because a selected row takes its
        // colour across all cells.
        list.CellColors(i, 0, true, &text, &back);
        EXPECT_EQ(text, cases[i].text) << cases[i].L;
        LabValue lab{cases[i].L, 10, -5};
        EXPECT_EQ(back, cases[i].hasLab ? Screen(lab) : QColor(Qt::black)) << cases[i].L;
        // Not selected: only the swatch cell takes the colour.
        list.CellColors(i, 0, false, &text, &back);
        EXPECT_FALSE(back.isValid());
        list.CellColors(i, 1, false, &text, &back);
        EXPECT_EQ(back.isValid(), cases[i].hasLab);
        EXPECT_FALSE(text.isValid());
    }
}

TEST(ColorListTest, PaintsSwatchesAndTheSelectedRow)
{
    CColorListCtrl list;
    list.resize(300, 200);
    list.InsertColumn(0, "Code", LVCFMT_LEFT, 150);
    list.InsertColumn(1, "Colour", LVCFMT_LEFT, 140);
    LabValue red{45, 60, 40}, pale{85, -5, 20};
    list.InsertItem(0, "R");
    list.SetItemLab(0, &red);
    list.InsertItem(1, "P");
    list.SetItemLab(1, &pale);
    list.show();
    // The pending show and layout events have to run before item and column positions are read.
    QApplication::processEvents();
    QTreeWidgetItem* row0 = list.topLevelItem(0);
    QTreeWidgetItem* row1 = list.topLevelItem(1);
    // Picks a point 10 pixels inside the right edge of the cell, clear of the left-aligned letter;
    // column 0, 150 wide, gives x = 140. Render draws the whole widget, so the viewport point is
    // mapped to list coordinates.
    auto at = [&](QTreeWidgetItem* it, int col) {
        QRect r = list.visualItemRect(it);
        QPoint p(list.columnViewportPosition(col) + list.columnWidth(col) - 10, r.center().y());
        return list.viewport()->mapTo(&list, p);
    };
    auto pixel = [&](const QImage& img, QPoint p) { return QColor(img.pixel(p)); };

    // Without a swatch column: a plain list, the selection in the highlight.
    list.SelectItem(1);
    QImage plain = Render(list);
    // Only the style's highlight is compared loosely, within 6 steps per channel; base and swatch
    // colours must match exactly.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
               std::abs(a.blue() - b.blue()) <= 6;
    };
    EXPECT_TRUE(near(pixel(plain, at(row1, 0)), list.palette().color(QPalette::Active, QPalette::Highlight)));
    EXPECT_EQ(pixel(plain, at(row0, 1)), list.palette().color(QPalette::Base));

    // Row 1 is still selected, so the second picture differs from the first by the swatch column
    // alone.
    list.SetColorColumn(1);
    QImage img = Render(list);
    EXPECT_EQ(pixel(img, at(row0, 1)), Screen(red)); // swatch of a row not selected
    EXPECT_EQ(pixel(img, at(row0, 0)), list.palette().color(QPalette::Base));
    EXPECT_EQ(pixel(img, at(row1, 0)), Screen(pale)); // the selected row, wholly
    EXPECT_EQ(pixel(img, at(row1, 1)), Screen(pale));
}
