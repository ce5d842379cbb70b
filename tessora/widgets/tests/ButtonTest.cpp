#include "tessora/widgets/PicButton.h"
#include "tessora/widgets/tests/WidgetTestEnv.h"

#include "platform/profile.h"
#include "platform/qt/wnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

constexpr unsigned kBack = 0xC0C0C0, kWhite = 0xFFFFFF, kShadow = 0x404040, kBlack = 0;

// Bounding box of the pixels inside `area` that differ from `back`.
QRect InkBox(const QImage& img, const QRect& area, unsigned back)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Pixel(img, x, y) != back)
                box |= QRect(x, y, 1, 1);
    return box;
}

unsigned Darkest(const QImage& img, const QRect& area)
{
    unsigned best = 0xFFFFFF;
    int bestSum = INT_MAX;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QRgb p = img.pixel(x, y);
            int sum = qRed(p) + qGreen(p) + qBlue(p);
            if (sum < bestSum) {
                bestSum = sum;
                best = unsigned(p) & 0xFFFFFF;
            }
        }
    return best;
}

} // namespace

TEST(WinMulDivTest, RoundsHalfAwayAndRefusesZero)
{
    struct Case {
        int a, b, c, want;
    } cases[] = {{2000, 80, 2000, 80}, {1000, 80, 2000, 40}, {1, 1, 2, 1},       {-1, 1, 2, -1},
                 {5, 1, 3, 2},         {7, 0, 0, -1},        {INT_MAX, 4, 1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(WinMulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

// The bevel by mode and state: the ring's left column and right column.
TEST(PicButtonTest, BevelByModeAndState)
{
    struct Case {
        int mode;
        int check;
        bool down;
        unsigned left, right;
    } cases[] = {
        {0, 0, false, kBack, kBack},    {0, 1, true, kBack, kBack},     // plain: no bevel
        {1, 0, false, kWhite, kShadow}, {1, 0, true, kShadow, kWhite},  // push: sunken while held
        {1, 1, false, kWhite, kShadow},                                 // push ignores SetCheck
        {2, 0, false, kWhite, kShadow}, {2, 1, false, kShadow, kWhite}, // toggle: sunken while checked
        {2, 1, true, kShadow, kWhite},
    };
    for (const Case& c : cases) {
        CPicButton b;
        b.resize(80, 40);
        b.SetButtonMode(c.mode);
        b.SetMargin(2);
        b.SetCheck(c.check);
        b.setDown(c.down);
        EXPECT_EQ(b.GetCheck(), c.mode == 2 ? c.check : 0);
        QImage img = Render(b);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " check " + std::to_string(c.check) + (c.down ? " down" : ""));
        // Two rings of border, then three of bevel.
        EXPECT_EQ(Pixel(img, 0, 20), kBlack);
        EXPECT_EQ(Pixel(img, 1, 20), kBlack);
        EXPECT_EQ(Pixel(img, 79, 20), kBlack);
        EXPECT_EQ(Pixel(img, 78, 20), kBlack);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Pixel(img, 2 + i, 20), c.left) << "ring " << i;
            EXPECT_EQ(Pixel(img, 77 - i, 20), c.right) << "ring " << i;
            EXPECT_EQ(Pixel(img, 40, 2 + i), c.left) << "ring " << i;
            EXPECT_EQ(Pixel(img, 40, 37 - i), c.right) << "ring " << i;
        }
        EXPECT_EQ(Pixel(img, 5, 20), kBack);
    }
}

TEST(PicButtonTest, CaptionColorPlacementAndShift)
{
    QFont big("Liberation Sans");
    big.setPixelSize(24);
    big.setBold(true);
    auto make = [&](CPicButton& b) {
        b.resize(200, 80);
        b.SetFont(&big);
        b.SetWindowText("MMM");
    };
    const QRect inside(5, 5, 190, 70);

    // Black by default, the caption colour when set, near black when
    // disabled (not grey).
    {
        CPicButton b;
        make(b);
        EXPECT_EQ(Darkest(Render(b), inside), kBlack);
        b.SetTextColor(RGB(255, 0, 0));
        QImage img = Render(b);
        EXPECT_TRUE(InkBox(img, inside, kBack).isValid());
        bool red = false;
        for (int y = 5; y < 75 && !red; ++y)
            for (int x = 5; x < 195 && !red; ++x)
                red = Pixel(img, x, y) == 0xFF0000;
        EXPECT_TRUE(red);
        b.setEnabled(false);
        EXPECT_EQ(Darkest(Render(b), inside), 0x080808u);
    }
    // Centred across, at the top; flag 1 centres down; flag 2 aligns left.
    QRect centred, middle, left;
    {
        CPicButton b;
        make(b);
        centred = InkBox(Render(b), inside, kBack);
        b.SetStyle(CPicButton::StyleVCenter);
        middle = InkBox(Render(b), inside, kBack);
        b.SetStyle(CPicButton::StyleVCenter | CPicButton::StyleLeft);
        left = InkBox(Render(b), inside, kBack);
    }
    ASSERT_TRUE(centred.isValid());
    EXPECT_LE(std::abs(centred.left() - (199 - centred.right())), 3);
    EXPECT_LT(centred.top(), 12);
    EXPECT_LE(std::abs(middle.top() - (79 - middle.bottom())), 8);
    EXPECT_EQ(middle.left(), centred.left());
    EXPECT_LT(left.left(), 8);
    EXPECT_EQ(left.top(), middle.top());

    // A checked toggle shifts the caption one pixel right and down.
    {
        CPicButton b;
        make(b);
        b.SetButtonMode(2);
        b.SetCheck(1);
        QRect shifted = InkBox(Render(b), inside, kBack);
        EXPECT_EQ(shifted.topLeft(), centred.topLeft() + QPoint(1, 1));
    }
    // No caption: only background, border and bevel.
    {
        CPicButton b;
        b.resize(200, 80);
        EXPECT_FALSE(InkBox(Render(b), inside, kBack).isValid());
    }
    // The caption rectangle, when set, holds the caption.
    {
        CPicButton b;
        make(b);
        b.SetDrawRect(QRect(0, 50, 200, 30));
        EXPECT_GE(InkBox(Render(b), inside, kBack).top(), 50);
    }
}

TEST(PicButtonTest, PicturesByState)
{
    auto solid = [](QColor c) {
        QPixmap pm(10, 10);
        pm.fill(c);
        return pm;
    };
    CPicButton b;
    b.resize(60, 40);
    b.SetImagePos(20, 10);
    b.SetBitmap(solid(Qt::red));
    b.SetDownBitmap(solid(Qt::green));
    b.SetDisabledBitmap(solid(Qt::blue));
    EXPECT_EQ(Pixel(Render(b), 20, 10), 0xFF0000u);
    b.setDown(true); // mode 1 held: pressed picture, one pixel further
    QImage img = Render(b);
    EXPECT_EQ(Pixel(img, 21, 11), 0x00FF00u);
    EXPECT_EQ(Pixel(img, 20, 10), kBack);
    b.setDown(false);
    b.setEnabled(false);
    EXPECT_EQ(Pixel(Render(b), 20, 10), 0x0000FFu);
    EXPECT_EQ(b.GetImageRect(), QRect(20, 10, 10, 10));
}

namespace {

// A canister 60 wide whose caption sits in the bottom 40 pixels: the
// cylinder stands on y = 100 with 80 pixels of height.
struct Can : CCanButton {
    Can()
    {
        resize(60, 140);
        SetButtonMode(0);
        SetDrawRect(QRect(0, 100, 60, 40));
        m_dScale = 2000;
        m_dCapacity = 2000;
        m_crFill = RGB(0, 0, 255);
    }
};
constexpr int kB = 100, kMid = 30;
constexpr unsigned kFill = 0x0000FF;

} // namespace

TEST(CanButtonTest, LiquidAndRimHeights)
{
    struct Case {
        double capacity, level;
        int capH, lvlH;
    } cases[] = {{2000, 1000, 80, 40}, {2000, 2000, 80, 80}, {1000, 250, 40, 10}, {2000, 1999.9, 80, 80}};
    for (const Case& c : cases) {
        Can b;
        b.m_dCapacity = c.capacity;
        b.m_dLevel = c.level;
        QImage img = Render(b);
        SCOPED_TRACE(std::to_string(c.capacity) + "/" + std::to_string(c.level));
        // Liquid from the floor's middle up to the surface ellipse's middle.
        EXPECT_EQ(Pixel(img, kMid, kB - 10), kFill);
        EXPECT_EQ(Pixel(img, kMid, kB - 10 - c.lvlH + 1), kFill);
        // The surface outline's top, then the canister's inside above it.
        EXPECT_EQ(Pixel(img, kMid, kB - 15 - c.lvlH), kBlack);
        // The rim: its top at B-15 minus the capacity height.
        EXPECT_EQ(Pixel(img, kMid, kB - 15 - c.capH), kBlack);
        EXPECT_EQ(Pixel(img, kMid, kB - 16 - c.capH), kBack);
        // Walls at L+4 and Rt-5 from the floor up to the rim.
        for (int y = kB - 10 - c.capH + 1; y <= kB - 10; ++y) {
            EXPECT_EQ(Pixel(img, 4, y), kBlack) << y;
            EXPECT_EQ(Pixel(img, 55, y), kBlack) << y;
        }
        if (kB - 20 - c.capH > 0) {
            EXPECT_EQ(Pixel(img, 4, kB - 20 - c.capH), kBack);
        }
        if (c.lvlH < c.capH - 12) {
            EXPECT_EQ(Pixel(img, kMid, kB - 20 - c.lvlH), kBack);
        }
    }
}

TEST(CanButtonTest, EmptySlotZeroScaleAndCheckedShift)
{
    {
        Can b; // no colorant loaded: an empty floor only
        b.m_bShowCanister = FALSE;
        b.m_dLevel = 1000;
        QImage img = Render(b);
        EXPECT_EQ(Pixel(img, kMid, kB - 14), kBlack);
        EXPECT_EQ(Pixel(img, 4, kB - 30), kBack);
        EXPECT_EQ(Pixel(img, kMid, kB - 20), kBack);
    }
    {
        Can b; // a scale of 0: heights of -1, no liquid to see
        b.m_dScale = 0.5;
        b.m_dLevel = 1000;
        QImage img = Render(b);
        EXPECT_NE(Pixel(img, kMid, kB - 16), kFill);
        EXPECT_EQ(Pixel(img, 4, kB - 30), kBack);
    }
    {
        Can b; // checked toggle: the cylinder moves by the bevel width
        b.SetButtonMode(2);
        b.SetCheck(1);
        b.m_dLevel = 1000;
        QImage img = Render(b);
        EXPECT_EQ(Pixel(img, 4 + 3, kB - 10 - 40), kBlack);
        EXPECT_EQ(Pixel(img, kMid + 3, kB - 15 - 80 + 3), kBlack);
    }
}

TEST(CanButtonTest, StoredLevelDotted)
{
    auto blackRun = [](const QImage& img, int x, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += Pixel(img, x, y) == kBlack;
        return n;
    };
    Can plain;
    plain.m_dLevel = 1000;
    QImage solid = Render(plain);
    EXPECT_EQ(blackRun(solid, 4, 20, 49), 30);

    // Stored above the level: the walls turn dotted between the two, and a
    // dotted surface marks the stored level (72 pixels up).
    Can b;
    b.m_dLevel = 1000;
    b.m_dStoredLevel = 1800;
    QImage img = Render(b);
    int dots = blackRun(img, 4, 20, 49);
    EXPECT_GT(dots, 8);
    EXPECT_LT(dots, 24);
    EXPECT_GT(InkBox(img, QRect(10, kB - 15 - 72, 40, 1), kBack).width(), 0);

    // Equal (after truncation) or zero: nothing extra.
    for (double stored : {0.0, 1000.7}) {
        Can c;
        c.m_dLevel = 1000.2;
        c.m_dStoredLevel = stored;
        EXPECT_EQ(Render(c), solid) << stored;
    }
}

TEST(CanButtonTest, LoadCanisterFromMachinesFile)
{
    WidgetInstallation inst;
    CTessoraApp& app = inst.App();
    ASSERT_GT(app.GetColorantCount(), 4);
    int tw = -1;
    CColorantRec* white = app.FindColorant("TW", &tw);
    ASSERT_NE(white, nullptr);

    struct Case {
        int n;
        const char* code; // nullptr: none
        double capacity, reserve, level;
    } cases[] = {
        {0, "TW", 2000, 100, 1500},
        {1, "BK", 2000, 100, 0},          // three fields: level 0
        {2, nullptr, 1000, 50, 400},      // unknown code: an empty slot, numbers read
        {3, "YO", 1500.5, 80.25, 750.75}, // decimal commas
        {4, "RO", 0, 0, 5},               // blank fields read 0
    };
    for (const Case& c : cases) {
        CCanButton b;
        b.LoadCanister(c.n, inst.MachinesFile());
        SCOPED_TRACE(c.n);
        if (c.code) {
            ASSERT_NE(b.m_pColorant, nullptr);
            EXPECT_EQ(b.m_pColorant->m_strCode, c.code);
            EXPECT_EQ(b.m_crFill, b.m_pColorant->m_crColor);
            EXPECT_GE(b.m_nColorant, 0);
            EXPECT_TRUE(b.m_bShowCanister);
        } else {
            EXPECT_EQ(b.m_pColorant, nullptr);
            EXPECT_EQ(b.m_nColorant, -1);
            EXPECT_FALSE(b.m_bShowCanister);
        }
        EXPECT_DOUBLE_EQ(b.m_dCapacity, c.capacity);
        EXPECT_DOUBLE_EQ(b.m_dReserve, c.reserve);
        EXPECT_DOUBLE_EQ(b.m_dLevel, c.level);
    }

    // A blank code or a missing key leaves the numbers as they were.
    for (int n : {5, 20}) {
        CCanButton b;
        b.LoadCanister(0, inst.MachinesFile());
        b.LoadCanister(n, inst.MachinesFile());
        EXPECT_EQ(b.m_pColorant, white) << n;
        EXPECT_EQ(b.m_nColorant, tw);
        EXPECT_DOUBLE_EQ(b.m_dLevel, 1500);
        EXPECT_TRUE(b.m_bShowCanister);
    }

    // The section is the current machine's.
    app.SetCurrentMachine(0);
    CCanButton other;
    other.LoadCanister(0, inst.MachinesFile());
    EXPECT_EQ(other.m_pColorant, nullptr);
    EXPECT_FALSE(other.m_bShowCanister);
}

TEST(CanButtonTest, SaveAndLoadRoundTrip)
{
    WidgetInstallation inst;
    const std::string file = inst.MachinesFile();
    CCanButton b;
    b.LoadCanister(3, file);
    b.m_dLevel = 1234.5;
    ASSERT_TRUE(b.SaveCanister(7, file));
    EXPECT_NE(inst.ReadFile("MACHINES.INI").find("8=YO;1500.5;80.25;1234.5"), std::string::npos);

    CCanButton back;
    back.LoadCanister(7, file);
    EXPECT_EQ(back.m_pColorant, b.m_pColorant);
    EXPECT_DOUBLE_EQ(back.m_dCapacity, 1500.5);
    EXPECT_DOUBLE_EQ(back.m_dReserve, 80.25);
    EXPECT_DOUBLE_EQ(back.m_dLevel, 1234.5);

    // Without a colorant the key goes; a fresh button then shows an empty
    // slot. The other machine's section is untouched.
    CCanButton none;
    ASSERT_TRUE(none.SaveCanister(0, file));
    std::string text = inst.ReadFile("MACHINES.INI");
    EXPECT_EQ(text.find("1=TW;"), std::string::npos);
    EXPECT_NE(text.find("Descr=Manual"), std::string::npos);
    CCanButton fresh;
    fresh.LoadCanister(0, file);
    EXPECT_FALSE(fresh.m_bShowCanister);
    EXPECT_EQ(fresh.m_pColorant, nullptr);
}

TEST(CanButtonTest, BadMachinesFiles)
{
    WidgetInstallation inst;
    // Garbage numbers read 0; an overlong value is cut, not overrun; a
    // missing file leaves an empty slot.
    inst.WriteFile("BAD.INI", "[Machine 1]\r\n1=TW;abc;1e999x;--3\r\n2=BK;" + std::string(5000, '9') +
                                  "\r\n3=\x01\xff;;\r\n4=TW;inf;nan;1e300\r\n");
    CCanButton b;
    b.LoadCanister(0, inst.Dir() + "BAD.INI");
    EXPECT_NE(b.m_pColorant, nullptr);
    EXPECT_DOUBLE_EQ(b.m_dCapacity, 0);
    EXPECT_DOUBLE_EQ(b.m_dLevel, 0);
    CCanButton longer;
    longer.LoadCanister(1, inst.Dir() + "BAD.INI");
    EXPECT_NE(longer.m_pColorant, nullptr);
    CCanButton binary;
    binary.LoadCanister(2, inst.Dir() + "BAD.INI");
    EXPECT_FALSE(binary.m_bShowCanister);
    // Numbers no canister holds read 0 or are drawn at the range's end.
    CCanButton huge;
    huge.LoadCanister(3, inst.Dir() + "BAD.INI");
    EXPECT_DOUBLE_EQ(huge.m_dCapacity, 0);
    EXPECT_DOUBLE_EQ(huge.m_dReserve, 0);
    EXPECT_DOUBLE_EQ(huge.m_dLevel, 1e300);
    huge.resize(60, 140);
    huge.SetDrawRect(QRect(0, 100, 60, 40));
    huge.m_dScale = 2000;
    EXPECT_FALSE(Render(huge).isNull());
    huge.m_dScale = -1e300;
    huge.m_dStoredLevel = std::nan("");
    EXPECT_FALSE(Render(huge).isNull());
    CCanButton missing;
    missing.LoadCanister(0, inst.Dir() + "NONE.INI");
    EXPECT_FALSE(missing.m_bShowCanister);

    // A file that cannot be written is reported and left as it was.
    b.m_dLevel = 5;
    EXPECT_FALSE(b.SaveCanister(0, inst.Dir() + "MACHINES.INI/MACHINES.INI"));
}

TEST(HueButtonTest, ClickPicksHueInSteps)
{
    struct Case {
        int x, width, hue;
    } cases[] = {{0, 360, 0}, {14, 360, 0}, {15, 360, 30}, {359, 360, 360}, {50, 200, 90}, {199, 200, 360}};
    for (const Case& c : cases)
        EXPECT_EQ(CHueButton::HueAt(c.x, c.width), c.hue) << c.x << " of " << c.width;

    // The parent page hears WM_USER+2 with the hue, at once.
    struct Page : CWnd {
        UINT msg = 0;
        WPARAM hue = 0;
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
        {
            if (m == WM_USER + 2) {
                msg = m;
                hue = w;
                return 0;
            }
            return CWnd::WindowProc(m, w, l);
        }
    } page;
    CHueButton b(&page);
    b.resize(200, 30);
    int told = -1, clicked = 0;
    QObject::connect(&b, &CHueButton::HueChanged, [&](int h) { told = h; });
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicked; });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 10), QPointF(50, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 10), QPointF(50, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&b, &press);
    EXPECT_FALSE(b.isDown());
    QApplication::sendEvent(&b, &release);
    EXPECT_EQ(told, 90);
    EXPECT_EQ(page.msg, WM_USER + 2);
    EXPECT_EQ(page.hue, 90u);
    EXPECT_DOUBLE_EQ(b.m_dHue, 90);
    EXPECT_EQ(clicked, 0);
}

TEST(HueButtonTest, OutlinesTheSelectedRange)
{
    CHueButton b;
    b.resize(360, 30);
    b.SetButtonMode(0);
    b.SetMargin(0);
    b.m_dHue = 90;
    EXPECT_FALSE(InkBox(Render(b), QRect(0, 0, 360, 30), kBack).isValid()); // half-width 0: none
    b.m_dHalfWidth = 15;
    QImage img = Render(b);
    EXPECT_EQ(Pixel(img, 75, 15), kBlack);
    EXPECT_EQ(Pixel(img, 104, 15), kBlack);
    EXPECT_EQ(Pixel(img, 90, 0), kBlack);
    EXPECT_EQ(Pixel(img, 90, 29), kBlack);
    EXPECT_EQ(Pixel(img, 90, 15), kBack);
    EXPECT_EQ(Pixel(img, 74, 15), kBack);
    EXPECT_EQ(Pixel(img, 105, 15), kBack);
}
