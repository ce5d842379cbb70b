// Registration of the control libraries, creation through the factory,
// the host wrappers, persistence in both forms, the property sheet and
// the about box.
#include "controls/common/AboutBox.h"
#include "controls/curveview/CurveViewCtrl.h"
#include "controls/deltagauge/DeltaGaugeCtrl.h"
#include "controls/host/OvCurveView.h"
#include "controls/host/OvDeltaGauge.h"
#include "controls/host/RowPanel40.h"
#include "controls/rowpanel/RowPanelCtrl.h"
#include "controls/tests/ControlsTestEnv.h"

#include "platform/automation.h"
#include "platform/prompt.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

using namespace plat::automation;
namespace reg = plat::reg;

namespace {

// Exercises three control libraries, first through the registry and the loader, then as plain C++
// objects. The arrays here run in parallel: one index picks a library, its ProgID and its class
// identifier, and Lib and Classes turn these into a path and a registry key. The registry is
// shared state between the tests, so a test that unregisters a library or alters its entries
// registers it again before it ends. The later tests construct the controls directly and check
// streams, property sheets and drawing without any registration.
const char* const kLibs[] = {"libovDeltaGauge.so", "libRowPanel40.so", "libovCurveView.so"};
const char* const kProgIds[] = {"OVDELTAGAUGE.ovDeltaGaugeCtrl.1", "ROWPANEL40.RowPanelCtrl.1",
                                "OVCURVEVIEW.OvCurveViewCtrl.1"};
// Compared as whole strings with what the registry returns, so braces and letter case count.
const char* const kClsids[] = {"{5F245328-F3D7-11D2-9E6F-00C06C616284}", "{EF6E156B-C834-11D3-89A9-0000E87CA344}",
                               "{7DE1F4C6-F288-11D2-9E6F-00C06C616284}"};

// The path has to be absolute: it is compared with the registered server path, and creation
// refuses a bare file name.
std::string Lib(int i)
{
    return QDir(ctltest::BinDir()).absoluteFilePath(kLibs[i]).toStdString();
}

// A failed ASSERT leaves only this helper, not the test that called it: the remaining libraries
// stay unregistered and the caller runs on.
void RegisterAll()
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RegisterServer(Lib(i), false), S_OK) << kLibs[i];
}

// The result is relative to a root; the tests look it up under LocalMachine.
std::string Classes(const std::string& key)
{
    return "Software\\Classes\\" + key;
}

} // namespace

TEST(ControlModule, RegistersCreatesAndUnregisters)
{
    RegisterAll();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ClsidFromProgId(kProgIds[i]), kClsids[i]);
        EXPECT_EQ(InprocServerPath(kClsids[i]), Lib(i));
        EXPECT_EQ(reg::GetString(reg::Root::LocalMachine, Classes("CLSID\\") + kClsids[i] + "\\MiscStatus\\1", ""),
                  std::optional<std::string>("131473"));
        EXPECT_EQ(reg::GetString(reg::Root::LocalMachine, Classes("CLSID\\") + kClsids[i] + "\\Version", ""),
                  std::optional<std::string>("1.0"));
        // Declared inside the loop, so each library gets a fresh parent. The controls' windows are
        // its children, and Qt deletes them with it at the end of the pass.
        QWidget parent;
        // Creation has to accept either form, the ProgID and the class identifier in braces.
        for (const char* name : {kProgIds[i], kClsids[i]}) {
            Object* obj = nullptr;
            ASSERT_EQ(CreateControl(name, &parent, &obj), S_OK) << name;
            ASSERT_NE(obj->Window(), nullptr);
            EXPECT_EQ(static_cast<QWidget*>(obj->Window())->parentWidget(), &parent);
            Variant v;
            EXPECT_EQ(obj->GetProperty(DISPID_HWND, v), S_OK);
        }
    }
    // Only the four entry points leave a library.
    for (int i = 0; i < 3; ++i) {
        void* h = LoadLibraryAbsolute(Lib(i));
        ASSERT_NE(h, nullptr);
        for (const char* entry : {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"})
            EXPECT_NE(dlsym(h, entry), nullptr) << entry;
        // These two are mangled C++ names from the shared ctl code, and null shows that they stay
        // hidden. If either signature changes, the string must follow, or the lookup gives null
        // merely because the name is out of date.
        EXPECT_EQ(dlsym(h, "_ZN3ctl11ControlBase9LiveCountEv"), nullptr);
        EXPECT_EQ(dlsym(h, "_ZN3ctl14RegisterModuleERKNS_15ControlIdentityERKNSt7__cxx1112basic_stringIcSt11char_"
                           "traitsIcESaIcEEE"),
                  nullptr);
    }
    // The identifier is the type library's in kRowPanelIdentity, and the key's default value is
    // the library's description from the same record.
    auto typeLib = Classes("TypeLib\\{8CA646E2-C8CB-11D3-89A9-0000E87CA344}\\1.0");
    EXPECT_EQ(reg::GetString(reg::Root::LocalMachine, typeLib, ""),
              std::optional<std::string>("Olvaro RowPanel40 ActiveX Control"));

    // Only the library at index 1 is removed. Its ProgID and its type library key must both go,
    // not just the class.
    ASSERT_EQ(RegisterServer(Lib(1), true), S_OK);
    EXPECT_EQ(ClsidFromProgId(kProgIds[1]), "");
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, typeLib));
    Object* obj = nullptr;
    QWidget parent;
    // Without its registration the ProgID no longer leads to a class identifier, hence the class
    // string error and not the one for an unregistered class.
    EXPECT_EQ(CreateControl(kProgIds[1], &parent, &obj), CO_E_CLASSSTRING);
    // Registering again gives the same identities.
    ASSERT_EQ(RegisterServer(Lib(1), false), S_OK);
    EXPECT_EQ(ClsidFromProgId(kProgIds[1]), kClsids[1]);
    EXPECT_TRUE(reg::KeyExists(reg::Root::LocalMachine, typeLib));
}

TEST(ControlModule, RegsvrTool)
{
    QString regsvr = QDir(ctltest::BinDir()).absoluteFilePath("regsvr");
    // The tool runs as a process of its own while the lookups run in this one, so they also show
    // that its registry changes are seen here. Unregistering comes first, which leaves the library
    // registered for later tests.
    EXPECT_EQ(QProcess::execute(regsvr, {"-u", QString::fromStdString(Lib(2))}), 0);
    EXPECT_EQ(ClsidFromProgId(kProgIds[2]), "");
    EXPECT_EQ(QProcess::execute(regsvr, {QString::fromStdString(Lib(2))}), 0);
    EXPECT_EQ(ClsidFromProgId(kProgIds[2]), kClsids[2]);
    // execute also gives a nonzero result when a program cannot start; the two zero results above
    // rule that out here.
    EXPECT_NE(QProcess::execute(regsvr, {"/nonexistent/libNothing.so"}), 0);
}

TEST(ControlModule, LibraryMissingOrNotAbsolute)
{
    RegisterAll();
    const std::string key = Classes("CLSID\\") + kClsids[0] + "\\InprocServer32";
    QWidget parent;
    Object* obj = nullptr;
    // The empty value name addresses the key's default value, which holds the library path. The
    // rest of the registration stays intact, so the class is found and only loading fails.
    reg::SetString(reg::Root::LocalMachine, key, "", "/nonexistent/libovDeltaGauge.so");
    EXPECT_EQ(CreateControl(kProgIds[0], &parent, &obj), CO_E_DLLNOTFOUND);
    // A bare name would go through the search path: refused.
    reg::SetString(reg::Root::LocalMachine, key, "", "libovDeltaGauge.so");
    EXPECT_EQ(CreateControl(kProgIds[0], &parent, &obj), CO_E_DLLNOTFOUND);
    // Neither failed creation may have written to the pointer, which was null from the start.
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(CreateControl("No.Such.Class", &parent, &obj), CO_E_CLASSSTRING);
    // A well-formed but unknown class identifier gives a different error from an unknown ProgID,
    // so a caller can tell the two apart.
    EXPECT_EQ(CreateControl("{00000000-0000-0000-0000-000000000001}", &parent, &obj), REGDB_E_CLASSNOTREG);
    // Puts the real path back in place of the bare name.
    RegisterAll();
}

TEST(ControlModule, ReadOnlyRegistryRegistersNoClass)
{
    // Registered first so that the hive file exists in a test run alone.
    RegisterServer(Lib(0), false);
    // The class has to be absent before the failing attempt, or the checks below would find
    // entries from an earlier registration.
    RegisterServer(Lib(0), true);
    QString hklm = QDir(ctltest::RegistryDir()).filePath("HKLM.reg");
    ASSERT_TRUE(QFile::exists(hklm));
    chmod(hklm.toUtf8().constData(), 0444);
    // The type library error is the one reported, and the checks after it make sure that no part
    // of the class was left behind.
    EXPECT_EQ(RegisterServer(Lib(0), false), SELFREG_E_TYPELIB);
    // Write permission has to return before RegisterAll at the end, which writes to the same hive.
    chmod(hklm.toUtf8().constData(), 0644);
    EXPECT_EQ(ClsidFromProgId(kProgIds[0]), "");
    EXPECT_FALSE(reg::KeyExists(reg::Root::LocalMachine, Classes("CLSID\\") + kClsids[0]));
    RegisterAll();
}

TEST(ControlModule, HostWrappersDriveTheRealControls)
{
    RegisterAll();
    QWidget page;
    page.resize(640, 480);
    CRowPanel40 list;
    ASSERT_TRUE(list.Create(&page, QRect(10, 10, 300, 100), 2119));
    // These sizes fix where the click further down lands: rows 20 high, columns 50 and 100 wide.
    list.SetDefRowHeight(20);
    list.SetThick(2);
    list.SetCelColor(0xFFFFFF);
    list.SetColWidth(0, 50);
    list.SetColWidth(1, 100);
    EXPECT_EQ(list.GetColWidth(0), 50);
    EXPECT_EQ(list.AddRow("a\tb", "0"), 0);
    EXPECT_EQ(list.AddRow("c\td"), 1);
    EXPECT_EQ(list.GetCellText(1, 1), "d");
    EXPECT_EQ(list.GetCount(), 2);
    // The spy must be connected before the click, since it records only signals sent after its
    // construction.
    QSignalSpy spy(&list, &CRowPanel40::ClickCel);
    page.show();
    // The point is relative to the list, not to the page. x 60 lies past the 50 of column 0 and
    // within column 1, and y 25 lies past the 20 of row 0, so row 1 and column 1 are expected,
    // with or without the line thickness of 2.
    QTest::mouseClick(list.Widget(), Qt::LeftButton, {}, QPoint(60, 25));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toLongLong(), 1);
    EXPECT_EQ(spy[0][1].toLongLong(), 1);
    EXPECT_EQ(list.GetCurSel(), 1);
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);

    CovDeltaGauge gauge;
    ASSERT_TRUE(gauge.Create(&page, QRect(320, 10, 200, 130), 1075));
    gauge.SetRenderMode(1);
    gauge.SetRenderType(2);
    gauge.SetRefPoint(50, 10, 10);
    double l = 0, a = 0, b = 0;
    ASSERT_TRUE(gauge.GetRefPoint(l, a, b));
    EXPECT_EQ(a, 10);
    // The first added point gets index 0 although a reference point is already set, so the
    // reference point is not counted among the points.
    EXPECT_EQ(gauge.AddPoint(0xFF, 0, 0, 0), 0);
    QImage img(200, 130, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter p(&img);
        EXPECT_TRUE(gauge.Draw(p, QRect(0, 0, 200, 130)));
    }
    COLORREF ref = gauge.GetRefPointColor();
    // A COLORREF keeps red in its lowest byte, then green, then blue, so the bytes are taken apart
    // in that order for QColor. The pixel read lies near the middle of the 200 by 130 image.
    EXPECT_EQ(QColor(img.pixel(100, 60)), QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)));

    COvCurveView curve;
    ASSERT_TRUE(curve.Create(&page, QRect(10, 150, 400, 250), 1071));
    long line = curve.AddLine(0xFF, "Std");
    EXPECT_EQ(curve.AddLinePoint(line, 400, 10.5), 0);
    // Replaces point 0 in place: x goes from 400 to 410, and the count checked below stays 1.
    EXPECT_EQ(curve.SetLinePoint(line, 0, 410, 11.0), TRUE);
    long x = 0;
    double y = 0;
    ASSERT_TRUE(curve.GetLinePoint(line, 0, x, y));
    EXPECT_EQ(x, 410);
    EXPECT_EQ(y, 11.0);
    EXPECT_EQ(curve.GetLinePointCount(line), 1);
    EXPECT_EQ(curve.GetLineCount(), 1);

    // The page owning the control may go first.
    QWidget* gone = new QWidget;
    CRowPanel40 orphan;
    ASSERT_TRUE(orphan.Create(gone, QRect(0, 0, 10, 10), 1));
    // Qt deletes the control's widget along with its parent. The wrapper outlives both, and has to
    // report that it holds no control and answer calls with 0.
    delete gone;
    EXPECT_FALSE(orphan.IsCreated());
    EXPECT_EQ(orphan.GetCount(), 0);
}

TEST(ControlModule, HostWrapperReportsAnUnregisteredControl)
{
    RegisterServer(Lib(2), true);
    QWidget page;
    COvCurveView curve;
    EXPECT_FALSE(curve.Create(&page, QRect(0, 0, 100, 100), 1071));
    // The wrapper passes on the status that creation gives for an unknown class identifier, not
    // the one for an unknown ProgID.
    EXPECT_EQ(curve.LastError(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(curve.GetLineCount(), 0);
    RegisterAll();
}

TEST(ControlModule, PersistenceRoundTripsBothForms)
{
    CRowPanelCtrl a;
    a.ResetProperties();
    a.PutProperty("Thick", std::int32_t(4));
    a.PutProperty("MultiSelect", std::int32_t(2));
    // The braces hold the property's index, here column 3. Index 31 below is the last of the 32
    // columns.
    a.PutProperty("ColWidth", std::int32_t(77), {std::int32_t(3)});
    a.PutProperty("ColStretchBmp", true, {std::int32_t(31)});
    a.PutProperty("DivisionChar", std::int32_t(59));
    EXPECT_TRUE(a.IsModified());
    std::string stream = a.SaveStream();
    ctl::PropertyBag bag;
    a.SaveBag(bag);
    // The bag stores each column under a name of its own, with the column index in it: column 3
    // gives C3_Width.
    EXPECT_EQ(std::get<std::int32_t>(bag["C3_Width"]), 77);

    CRowPanelCtrl b;
    ASSERT_TRUE(b.LoadStream(stream));
    // Comparing whole streams covers every saved property at once; the single read after it shows
    // that the value also reached the property itself.
    EXPECT_EQ(b.SaveStream(), stream);
    Variant v;
    b.GetProperty("ColWidth", v, {std::int32_t(3)});
    EXPECT_EQ(std::get<std::int32_t>(v), 77);
    // Loading changes properties but must not mark the control as modified, unlike PutProperty
    // above.
    EXPECT_FALSE(b.IsModified());
    CRowPanelCtrl c;
    c.LoadBag(bag);
    // The bag has to carry all that the stream does, or the stream saved from it would differ.
    EXPECT_EQ(c.SaveStream(), stream);

    // The stream starts with the version and the stock block.
    ASSERT_GE(stream.size(), 4u);
    // The explicit length is needed because the literal contains zero bytes. Read low byte first,
    // the four bytes are 0x00010000.
    EXPECT_EQ(stream.substr(0, 4), std::string("\x00\x00\x01\x00", 4));

    COvCurveViewCtrl cv;
    cv.ResetProperties();
    cv.PutProperty("LumText", std::string("Y"));
    cv.PutProperty("LineTextFont", ctl::FontDesc{"Arial", 12, 700, 0, true, false, true});
    COvCurveViewCtrl cv2;
    ASSERT_TRUE(cv2.LoadStream(cv.SaveStream()));
    EXPECT_EQ(cv2.SaveStream(), cv.SaveStream());
}

TEST(ControlModule, ShortOrDamagedStreamsKeepWhatTheyHold)
{
    CovDeltaGaugeCtrl a;
    a.ResetProperties();
    a.PutProperty("PlaneXYWidth", std::int32_t(150));
    a.PutProperty("PointRadius", std::int32_t(9));
    a.PutProperty("TextX", std::string("a*"));
    std::string full = a.SaveStream();

    CovDeltaGaugeCtrl defaults;
    defaults.ResetProperties();
    ctl::PropertyBag bag;
    defaults.SaveBag(bag);
    // Cut inside the control's own block: what is there loads.
    for (size_t cut : {size_t(0), size_t(3), full.size() / 2, full.size() - 1}) {
        CovDeltaGaugeCtrl b;
        // Cuts at 0 and 3 fall within the four version bytes. Loading reports failure for each
        // cut, yet the control must remain usable and drawable.
        EXPECT_FALSE(b.LoadStream(full.substr(0, cut))) << cut;
        Variant v;
        b.GetProperty("TextY", v);
        // The source control never set TextY, so H is right whether it came from the stream or
        // from the default.
        EXPECT_EQ(std::get<std::string>(v), "H");
        b.Render(QSize(200, 130));
    }
    CovDeltaGaugeCtrl half;
    // Dropping one byte damages only the end of the stream; PlaneXYWidth comes early in it and
    // still loads.
    half.LoadStream(full.substr(0, full.size() - 1));
    Variant v;
    half.GetProperty("PlaneXYWidth", v);
    EXPECT_EQ(std::get<std::int32_t>(v), 150);

    // A refused value in the stream takes its default.
    CovDeltaGaugeCtrl c;
    ctl::PropertyBag damaged;
    a.SaveBag(damaged);
    // One value is out of range and the next has the wrong type. Each falls back to its own
    // default, 5 and 1.0, while the valid 150 beside them is kept.
    damaged["PointRadius"] = std::int32_t(0);
    damaged["LMax"] = std::string("nonsense");
    c.LoadBag(damaged);
    c.GetProperty("PointRadius", v);
    EXPECT_EQ(std::get<std::int32_t>(v), 5);
    c.GetProperty("LMax", v);
    EXPECT_EQ(std::get<double>(v), 1.0);
    c.GetProperty("PlaneXYWidth", v);
    EXPECT_EQ(std::get<std::int32_t>(v), 150);
}

TEST(ControlModule, PropertySheetPagesAndRanges)
{
    CovDeltaGaugeCtrl g;
    g.ResetProperties();
    ctl::CControlPropertySheet sheet(&g, g.PropertySheetSpec());
    EXPECT_EQ(sheet.PageTitles(), (QStringList{"General", "Font", "Color"}));
    plat::ScriptedPrompts prompts;
    // Field 209 edits PointRadius. 2 is below the lower limit of 3, so Apply fails with one
    // message and the control keeps its 5.
    sheet.SetFieldText(209, "2");
    EXPECT_FALSE(sheet.Apply());
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_NE(prompts.Asked()[0].text.find("3 and 30"), std::string::npos);
    Variant v;
    g.GetProperty("PointRadius", v);
    EXPECT_EQ(std::get<std::int32_t>(v), 5);
    sheet.SetFieldText(209, "12");
    sheet.SetFieldText(203, "-2.5");
    EXPECT_TRUE(sheet.Apply());
    g.GetProperty("PointRadius", v);
    EXPECT_EQ(std::get<std::int32_t>(v), 12);
    g.GetProperty("LMin", v);
    EXPECT_EQ(std::get<double>(v), -2.5);

    CRowPanelCtrl r;
    r.ResetProperties();
    ctl::CControlPropertySheet rs(&r, r.PropertySheetSpec());
    EXPECT_EQ(rs.PageTitles(), (QStringList{"General", "Color", "Font"}));
    COvCurveViewCtrl c;
    c.ResetProperties();
    ctl::CControlPropertySheet cs(&c, c.PropertySheetSpec());
    EXPECT_EQ(cs.PageTitles(), (QStringList{"General", "Font", "Color"}));
    cs.SetFieldText(204, "51");
    EXPECT_FALSE(cs.Apply());
}

TEST(ControlModule, VerbsRunThroughThePromptSeam)
{
    plat::ScriptedPrompts prompts({IDOK});
    CRowPanelCtrl r;
    r.ResetProperties();
    std::vector<Variant> none;
    EXPECT_EQ(r.Call("AboutBox", none), S_OK);
    EXPECT_EQ(r.DoVerb(OLEIVERB_PROPERTIES), S_OK);
    // An unsupported verb must open no dialog, which the count of two below confirms.
    EXPECT_EQ(r.DoVerb(0), E_NOTIMPL);
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_EQ(prompts.Asked()[0].dialog, "CAboutDlg");
    EXPECT_EQ(prompts.Asked()[1].dialog, "CControlPropertySheet");
    ctl::CAboutDlg about("About RowPanel Control", "RowPanel Control, Version 4.0");
    EXPECT_EQ(about.windowTitle(), "About RowPanel Control");
    EXPECT_EQ(about.VersionLine(), "RowPanel Control, Version 4.0");
}

TEST(ControlModule, StreamLayoutOfTheChart)
{
    CovDeltaGaugeCtrl g;
    g.ResetProperties();
    g.PutProperty("PlaneXYWidth", std::int32_t(150));
    g.PutProperty("BorderSpace", std::int32_t(7));
    g.PutProperty("LMin", -2.5);
    // True is written as FF FF, the last two bytes of the stream. ShowAxesVal before it is not set
    // in this test, so its FF FF comes from the default.
    g.PutProperty("LockRedraw", true);
    std::string s = g.SaveStream();
    auto u32 = [&](size_t at) {
        // Each char goes through uint8_t first, because a plain char may be signed: 150 is the
        // byte 0x96, which would otherwise turn negative and spoil the upper bits.
        return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
    };
    // Version, then Appearance (2), BackColor (4), BorderStyle (2), Font
    // (4 + 13 + 8 + 2 + 2 + 2) and ForeColor (4).
    EXPECT_EQ(u32(0), 0x10000u);
    EXPECT_EQ(u32(12), 13u); // the face's length
    EXPECT_EQ(s.substr(16, 13), "MS Sans Serif");
    // Comes to 47, where the control's own properties begin. The 31 for the font includes the 13
    // letters of the default face, so another default font would move every later offset.
    const size_t own = 4 + 2 + 4 + 2 + 31 + 4;
    EXPECT_EQ(u32(own), 150u);
    EXPECT_EQ(u32(own + 4), 7u);
    double lmin = 0;
    // LMin takes eight bytes from offset 55, after two 4-byte integers at 47 and 51. The halves
    // are joined low part first and copied bit for bit into a double.
    std::uint64_t bits = std::uint64_t(u32(own + 8)) | std::uint64_t(u32(own + 12)) << 32;
    std::memcpy(&lmin, &bits, 8);
    EXPECT_EQ(lmin, -2.5);
    // ... and the stream ends with ShowAxesVal and LockRedraw, two bytes each.
    EXPECT_EQ(s.substr(s.size() - 4), std::string("\xFF\xFF\xFF\xFF", 4));
}

TEST(ControlModule, DamagedStreamsNeverBreakAControl)
{
    // Bytes of valid streams flipped, cut and stretched: each load keeps
    // the control drawable.
    std::uint32_t seed = 12345;
    // A fixed seed repeats the same damage on every run, so a failure can be reproduced. The shift
    // drops the lowest bits, which in this kind of generator repeat after very few steps.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    CovDeltaGaugeCtrl g;
    CRowPanelCtrl r;
    COvCurveViewCtrl c;
    for (ctl::ControlBase* ctrl : std::initializer_list<ctl::ControlBase*>{&g, &r, &c}) {
        ctrl->ResetProperties();
        const std::string good = ctrl->SaveStream();
        for (int round = 0; round < 60; ++round) {
            std::string bad = good;
            for (int k = 0; k < 4; ++k)
                bad[next() % bad.size()] = char(next());
            // Every third round also cuts the stream, to a length from 0 up to one byte less than
            // the full size.
            if (round % 3 == 0)
                bad.resize(next() % bad.size());
            // The result is ignored, since a damaged stream may be accepted or refused; what
            // counts is that drawing still works.
            ctrl->LoadStream(bad);
            ctrl->Render(QSize(160, 90));
        }
        // The same object has taken all 60 damaged loads, so an identical stream here shows that a
        // good load leaves nothing of them behind.
        ctrl->LoadStream(good);
        EXPECT_EQ(ctrl->SaveStream(), good);
    }
}

TEST(ControlModule, HugeValuesDrawWithoutOverflow)
{
    CovDeltaGaugeCtrl g;
    g.ResetProperties();
    for (const char* p : {"PlaneXYWidth", "BorderSpace", "PointRadius"}) {
        // A new control for each name keeps one huge value from hiding the effect of another.
        CovDeltaGaugeCtrl one;
        one.ResetProperties();
        one.PutProperty(p, std::int32_t(2000000000));
        one.PutProperty("RenderMode", std::int32_t(1));
        one.Render(QSize(160, 90));
        one.PutProperty("RenderType", std::int32_t(3));
        one.Render(QSize(160, 90));
    }
    g.PutProperty("XMax", 1e300);
    g.PutProperty("LMin", -1e300);
    // The coordinates are finite as doubles but far outside the range of int, where a direct
    // conversion would be undefined.
    g.AddPoint(0xFF, 1e300, -1e300, 1e300);
    g.Render(QSize(160, 90));

    CRowPanelCtrl r;
    r.ResetProperties();
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an
    // int. Its negation does not fit either, which matters for a height that may be negative.
    r.PutProperty("DefRowHeight", std::int32_t(-2147483647 - 1));
    r.PutProperty("Thick", std::int32_t(2000000000));
    r.PutProperty("ColWidth", std::int32_t(2000000000), {std::int32_t(0)});
    // Together the two widths make 4000000000, more than a signed 32-bit sum can hold. x 100 must
    // still fall in column 0.
    r.PutProperty("ColWidth", std::int32_t(2000000000), {std::int32_t(1)});
    r.AddRow("a\tb\tc", "");
    r.Render(QSize(160, 90));
    EXPECT_EQ(r.ColumnFromX(100, false), 0);

    COvCurveViewCtrl c;
    c.ResetProperties();
    c.PutProperty("HueHeight", std::int32_t(-2000000000));
    c.PutProperty("LumWidth", std::int32_t(2000000000));
    // Both ends are valid doubles, but their distance of 2e308 is beyond the largest double, so
    // the range is refused. The 2e300 of the next call is still finite and is accepted.
    EXPECT_FALSE(c.SetLumRange(-1e308, 1e308));
    EXPECT_TRUE(c.SetLumRange(-1e300, 1e300));
    long line = c.AddLine(0xFF, "x");
    c.AddLinePoint(line, 400, 1e300);
    c.AddLinePoint(line, 700, -1e300);
    c.Render(QSize(160, 90));
}
