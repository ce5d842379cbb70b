/*
 * Implements a list control whose rows are single strings, split into columns by a separator
 * character and painted with QPainter. AddMembers ties dispatch numbers to fields and functions;
 * automation calls, mouse and keys then work on the same m_rows, m_listIndex and m_firstRow. After
 * a change, UpdateScrollBar brings the bar in line, and Repaint or RepaintRow marks the area that
 * Draw later fills, walking down from m_firstRow. Both repaint helpers do nothing while
 * m_setRedraw is off. m_firstRow can be -1 before the first row arrives, so painting and hit
 * testing raise it to 0.
 */
#include "controls/rowpanel/RowPanelCtrl.h"

#include "controls/common/OleColor.h"

#include "platform/codepage.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace ctl;
using namespace plat::automation;

namespace {

// CRowPanel40 calls these methods by the same literal numbers, so neither side can be renumbered
// alone.
constexpr DISPID kAddRow = 24, kDeleteRow = 25, kGetCurSel = 26, kResetContent = 27, kSetCurSel = 28, kGetSelCount = 29,
                 kGetCount = 30, kMakeCurSelVisible = 31, kRegisterBitmap = 100;
// CRowPanel40::OnEvent compares against the same three numbers to choose its signal.
constexpr DISPID kClickCel = 1, kClickCelRight = 2, kDoubleClickCel = 3;
// The system caption height the default row height starts from.
constexpr int kCaptionHeight = 18;

// Turns a system colour index into the concrete colour it has now, so the defaults built from it
// in AddMembers are fixed values and not references to the system palette.
std::uint32_t SysNow(int index)
{
    return ToOleColor(TranslateColor(SysColor(index)));
}

// "$(COL)" or "$(HBMP)" at the start, without regard to case; the number
// after it, or false when none follows.
bool PrefixNumber(const std::string& field, const char* prefix, long& number)
{
    size_t n = std::strlen(prefix);
    if (field.size() < n || strncasecmp(field.c_str(), prefix, n) != 0)
        return false;
    const char* s = field.c_str() + n;
    // A prefix without a digit right after it still matches and reports -1. "$(COL)" or "$(COL)x"
    // is therefore taken as a directive, and PaintRow draws nothing for it instead of showing the
    // raw text.
    if (*s < '0' || *s > '9') {
        number = -1;
        return true;
    }
    // strtol stops at the first character that is not a digit, so "$(HBMP)12abc" gives 12.
    number = std::strtol(s, nullptr, 10);
    return true;
}

// Shift counts 1, Ctrl 2 and Alt 4, and they add up: Ctrl with Shift gives 3.
int ShiftBits(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Translates Qt key codes to Windows virtual-key codes for the KeyDown and KeyUp events; a key
// with no counterpart here gives 0.
int VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    default:
        // Qt uses the ASCII code for digits and capital letters, and so do the virtual-key codes,
        // so A passes through as 0x41. Function keys have Qt codes far above this range and give
        // 0.
        return key >= 0x20 && key <= 0x5A ? key : 0;
    }
}

} // namespace

CRowPanelCtrl::CRowPanelCtrl(QWidget* parent) : ControlBase(parent)
{
    using F = PageField;
    // The names in these entries must match the property names registered in AddMembers. The
    // limits repeat the checks made there, such as 0 to 32 for Bevel and 0 to 255 for
    // DivisionChar, so change them together.
    SetFacts({"RowPanel",
              "4.0",
              {.general =
                   {
                       {202,
                        "Selection",
                        "MultiSelect",
                        F::List,
                        0,
                        0,
                        {"0 - Single Selection", "1 - Multiple Selection", "2 - Extended Selection"}},
                       {207, "No Focus Rect", "NoFocusRect", F::Check},
                       {209, "Enable Advanced Data", "AdvData", F::Check},
                       {204, "Use Up-Down", "UpDown", F::Check},
                       {206, "Up Down mode", "UpDownMode", F::List, 0, 0, {"0 - 3D", "1 - Flat"}},
                       {203, "Row Height", "DefRowHeight", F::Number},
                       {205, "Bevel", "Bevel", F::Range, 0, 32},
                       {201, "Horz. thick", "Thick", F::Number},
                       {208, "Vert. thick", "ThickV", F::Number},
                       {210, "Column Division Char", "DivisionChar", F::Range, 0, 255},
                   },
               .stockPages = {StockPage::Color, StockPage::Font},
               .colorProps = {"BackColor", "ForeColor", "SelectBackColor", "SelectForeColor", "BackEmptyColor",
                              "CelColor", "BevelLightColor", "BevelShadowColor"},
               .fontProps = {"Font"}}});
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events just while a button is held; the hot row and the
    // MouseMove event need them at other times too.
    setMouseTracking(true);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QString::number(kScrollBarId));
    // Dragging the thumb does nothing until it is let go.
    m_scroll->setTracking(false);
    m_scroll->hide();
    QObject::connect(m_scroll, &QScrollBar::valueChanged, m_scroll, [this](int v) {
        // UpdateScrollBar moves the bar itself, which also lands here. The flag keeps that from
        // being taken for a scroll by the user.
        if (m_scrollUpdating)
            return;
        // The bar stops where the last page fills the window: 100 rows with 20 visible allow 0 to
        // 80. SetFirstRow is looser and accepts any row.
        m_firstRow = std::clamp<long>(v, 0, std::max<long>(0, long(m_rows.size()) - VisibleRows()));
        Repaint();
        UpdateScrollBar();
        // Puts the keyboard back on the list, so that the arrow keys reach keyPressEvent after a
        // scroll.
        setFocus();
    });
    AddMembers();
}

// Builds the automation surface first and the persisted form after it. A Prop entry ties a number
// and a name to a field, an optional range check and a handler that runs after a change; a Px
// entry ties a stored name to a field with its default. A property that is to be saved needs both,
// and where both check a range the two checks must agree.
void CRowPanelCtrl::AddMembers()
{
    AddStock(kStockAppearance | kStockBorderStyle | kStockEnabled | kStockFont | kStockForeColor | kStockHwnd,
             SysColor(COLOR_WINDOW), SysColor(COLOR_WINDOWTEXT));
    m_backColor = SysNow(COLOR_WINDOW);
    auto repaintModified = [this] {
        SetModifiedFlag();
        Repaint();
    };
    PropLong(1, "SelectBackColor", &m_selectBackColor, {}, repaintModified);
    PropLong(2, "SelectForeColor", &m_selectForeColor, {}, repaintModified);
    // While the switch is off, Repaint and RepaintRow mark nothing, so turning it on marks the
    // whole control to catch up with the changes made meanwhile. It is a run-time switch: it has
    // no Px entry and leaves the modified flag alone.
    PropBool(3, "SetRedraw", &m_setRedraw, [this] {
        if (m_setRedraw)
            InvalidateControl();
    });
    PropLongVia(
        4, "MultiSelect", [this] { return m_multiSelect; }, [](std::int32_t n) { return n >= 0 && n <= 2; },
        [this](std::int32_t n) {
            // Mode 0 keeps its selection in m_listIndex, modes 1 and 2 in the flag of each row.
            // Going to 0 carries the first flagged row over: with rows 3 and 7 flagged,
            // m_listIndex becomes 3, and with none it becomes -1.
            m_multiSelect = n;
            if (n == 0) {
                long first = -1;
                for (size_t i = 0; i < m_rows.size(); ++i) {
                    if (m_rows[i].selected && first < 0)
                        first = long(i);
                    // PaintRow shows a flagged row as selected in any mode, so a flag left behind
                    // would look like a second selection.
                    m_rows[i].selected = false;
                }
                m_listIndex = first;
                Repaint();
            }
            SetModifiedFlag();
        });
    PropLong(5, "Thick", &m_thick, {}, repaintModified);
    PropLong(6, "BackEmptyColor", &m_backEmptyColor, {}, repaintModified);
    PropLong(7, "CelColor", &m_celColor, {}, repaintModified);
    PropBool(8, "UpDown", &m_upDown, repaintModified);
    PropLong(9, "BevelLightColor", &m_bevelLightColor, {}, repaintModified);
    PropLong(10, "BevelShadowColor", &m_bevelShadowColor, {}, repaintModified);
    PropLong(
        11, "Bevel", &m_bevel, [](std::int32_t v) { return v >= 0 && v <= 32; }, repaintModified);
    PropLong(
        12, "UpDownMode", &m_upDownMode, [](std::int32_t v) { return v == 0 || v == 1; }, repaintModified);
    PropBool(13, "NoFocusRect", &m_noFocusRect, repaintModified);
    PropLong(
        14, "DivisionChar", &m_divisionChar, [](std::int32_t v) { return v >= 0 && v <= 255; },
        [this] { SetModifiedFlag(); });
    PropBool(15, "AdvData", &m_advData, [this] { SetModifiedFlag(); });
    // ComputeRowHeight must run before UpdateScrollBar, which divides the window by the row
    // height. Writing 0 or less asks for the font's height: with a font 16 pixels high, writing 0
    // reads back as -16.
    PropLong(16, "DefRowHeight", &m_defRowHeight, {}, [this] {
        ComputeRowHeight();
        UpdateScrollBar();
        SetModifiedFlag();
        Repaint();
    });
    PropBool(17, "VScrollBar", &m_vScrollBar, [this] {
        PlaceScrollBar();
        UpdateScrollBar();
        Repaint();
        SetModifiedFlag();
    });
    PropLong(18, "ThickV", &m_thickV, {}, repaintModified);
    PropLongVia(
        19, "FirstRow", [this] { return std::int32_t(m_firstRow); }, {}, [this](std::int32_t n) { SetFirstRow(n); });
    // LastRow is FirstRow plus the number of visible rows, in both directions. With 10 visible, a
    // first row of 5 reads as 15, and writing 15 leads back to 5. The reading comes from the
    // window height and is not limited by the row count.
    PropLongVia(
        20, "LastRow", [this] { return std::int32_t(m_firstRow + VisibleRows()); }, {},
        [this](std::int32_t n) { SetFirstRow(n - VisibleRows()); });
    m_disp.Property(21, "ListCount", 0, [this](std::vector<Variant>&, Variant& out) {
        out = std::int32_t(m_rows.size());
        return S_OK;
    });
    PropLongVia(
        22, "ListIndex", [this] { return std::int32_t(m_listIndex); }, {}, [this](std::int32_t n) { SetCurSel(n); });
    m_disp.Property(23, "NewIndex", 0, [this](std::vector<Variant>&, Variant& out) {
        out = std::int32_t(m_newIndex);
        return S_OK;
    });
    // BackColor is the control's own here, not the stock one.
    PropLong(DISPID_BACKCOLOR, "BackColor", reinterpret_cast<std::int32_t*>(&m_backColor), {}, [this] { Repaint(); });

    // Indexed column properties.
    auto colLong = [this](DISPID id, const char* name, std::int32_t PanelColumn::*field, std::int32_t outside) {
        // The first lambda reads and the second writes. An index outside the columns still returns
        // S_OK: the read gives the value of outside and the write is dropped. A type mismatch is
        // reported just for arguments that do not convert.
        m_disp.Property(
            id, name, 1,
            [this, field, outside](std::vector<Variant>& a, Variant& out) -> HRESULT {
                std::int32_t c = 0;
                if (!ArgLong(a, 0, c))
                    return DISP_E_TYPEMISMATCH;
                out = ValidCol(c) ? m_cols[size_t(c)].*field : outside;
                return S_OK;
            },
            [this, field](std::vector<Variant>& a, const Variant& v) -> HRESULT {
                std::int32_t c = 0, n = 0;
                if (!ArgLong(a, 0, c) || !ToLong(v, n))
                    return DISP_E_TYPEMISMATCH;
                if (ValidCol(c)) {
                    m_cols[size_t(c)].*field = n;
                    ColChanged();
                }
                return S_OK;
            });
    };
    // For the two colours, -1 is also the stored mark for a column without its own colour, so a
    // read outside the columns looks like an unset column. ColWidth answers 0 there, because -1
    // would mean a column that fills the rest of the row.
    colLong(32, "ColBackColor", &PanelColumn::backColor, -1);
    colLong(33, "ColWidth", &PanelColumn::width, 0);
    colLong(34, "ColForeColor", &PanelColumn::foreColor, -1);
    colLong(35, "ColAlign", &PanelColumn::align, 0);
    colLong(40, "ColFlags", &PanelColumn::flags, 0);
    // colLong takes integer fields, so the one boolean column property is spelled out here with
    // the same rules for bad indexes.
    m_disp.Property(
        41, "ColStretchBmp", 1,
        [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
            std::int32_t c = 0;
            if (!ArgLong(a, 0, c))
                return DISP_E_TYPEMISMATCH;
            out = ValidCol(c) && m_cols[size_t(c)].stretchBmp;
            return S_OK;
        },
        [this](std::vector<Variant>& a, const Variant& v) -> HRESULT {
            std::int32_t c = 0;
            bool b = false;
            if (!ArgLong(a, 0, c) || !ToBool(v, b))
                return DISP_E_TYPEMISMATCH;
            if (ValidCol(c)) {
                m_cols[size_t(c)].stretchBmp = b;
                ColChanged();
            }
            return S_OK;
        });
    // Serves the two string members of a row. The repaint argument is false for ItemData because
    // that text is not drawn.
    auto rowString = [this](DISPID id, const char* name, std::string CPanelRow::*field, bool repaint) {
        m_disp.Property(
            id, name, 1,
            [this, field](std::vector<Variant>& a, Variant& out) -> HRESULT {
                std::int32_t r = 0;
                if (!ArgLong(a, 0, r))
                    return DISP_E_TYPEMISMATCH;
                out = ValidRow(r) ? m_rows[size_t(r)].*field : std::string();
                return S_OK;
            },
            [this, field, repaint](std::vector<Variant>& a, const Variant& v) -> HRESULT {
                std::int32_t r = 0;
                std::string s;
                if (!ArgLong(a, 0, r) || !ToString(v, s))
                    return DISP_E_TYPEMISMATCH;
                if (ValidRow(r)) {
                    m_rows[size_t(r)].*field = s;
                    if (repaint)
                        RepaintRow(r);
                }
                return S_OK;
            });
    };
    rowString(36, "List", &CPanelRow::text, true);
    rowString(37, "ItemData", &CPanelRow::data, false);
    m_disp.Property(
        38, "CellText", 2,
        [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
            std::int32_t r = 0, c = 0;
            if (!ArgLong(a, 0, r) || !ArgLong(a, 1, c))
                return DISP_E_TYPEMISMATCH;
            out = GetCellText(r, c);
            return S_OK;
        },
        [this](std::vector<Variant>& a, const Variant& v) -> HRESULT {
            std::int32_t r = 0, c = 0;
            std::string s;
            if (!ArgLong(a, 0, r) || !ArgLong(a, 1, c) || !ToString(v, s))
                return DISP_E_TYPEMISMATCH;
            SetCellText(r, c, s);
            return S_OK;
        });
    // DISPID_VALUE marks the default member, so a script can write the object followed by (row,
    // column) and reach CellText.
    m_disp.Alias(DISPID_VALUE, "_CellText", 38);
    m_disp.Property(
        39, "RowSelected", 1,
        [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
            std::int32_t r = 0;
            if (!ArgLong(a, 0, r))
                return DISP_E_TYPEMISMATCH;
            out = GetRowSelected(r);
            return S_OK;
        },
        [this](std::vector<Variant>& a, const Variant& v) -> HRESULT {
            std::int32_t r = 0;
            bool b = false;
            if (!ArgLong(a, 0, r) || !ToBool(v, b))
                return DISP_E_TYPEMISMATCH;
            SetRowSelected(r, b);
            return S_OK;
        });

    m_disp.Method(kAddRow, "AddRow", 2, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::string text, data;
        if (!ArgString(a, 0, text))
            return DISP_E_TYPEMISMATCH;
        // The pages pass 0 for no data.
        if (!ArgString(a, 1, data) && !IsEmpty(a[1])) {
            // Neither text nor empty, so it has to be a number. 0 becomes an empty string and 42
            // is stored as "42".
            std::int32_t n = 0;
            if (!ToLong(a[1], n))
                return DISP_E_TYPEMISMATCH;
            data = n ? std::to_string(n) : std::string();
        }
        // AddRow copies both strings and may grow the list. Running out of memory has to leave as
        // a result code, not as an exception passing through the dispatch call.
        try {
            out = std::int32_t(AddRow(text, data));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    });
    m_disp.Method(kDeleteRow, "DeleteRow", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t r = 0;
        if (!ArgLong(a, 0, r))
            return DISP_E_TYPEMISMATCH;
        out = DeleteRow(r);
        return S_OK;
    });
    m_disp.Method(kGetCurSel, "GetCurSel", 0, [this](std::vector<Variant>&, Variant& out) {
        out = std::int32_t(m_listIndex);
        return S_OK;
    });
    m_disp.Method(kResetContent, "ResetContent", 0, [this](std::vector<Variant>&, Variant&) {
        ResetContent();
        return S_OK;
    });
    m_disp.Method(kSetCurSel, "SetCurSel", 1, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t r = 0;
        if (!ArgLong(a, 0, r))
            return DISP_E_TYPEMISMATCH;
        out = std::int32_t(SetCurSel(r));
        return S_OK;
    });
    m_disp.Method(kGetSelCount, "GetSelCount", 0, [this](std::vector<Variant>&, Variant& out) {
        out = std::int32_t(GetSelCount());
        return S_OK;
    });
    m_disp.Method(kGetCount, "GetCount", 0, [this](std::vector<Variant>&, Variant& out) {
        out = std::int32_t(m_rows.size());
        return S_OK;
    });
    m_disp.Method(kMakeCurSelVisible, "MakeCurSelVisible", 0, [this](std::vector<Variant>&, Variant&) {
        MakeCurSelVisible();
        return S_OK;
    });
    m_disp.Method(kRegisterBitmap, "RegisterBitmap", 2, [this](std::vector<Variant>& a, Variant& out) -> HRESULT {
        std::int32_t n = 0;
        std::string png;
        if (!ArgLong(a, 0, n) || !ArgString(a, 1, png))
            return DISP_E_TYPEMISMATCH;
        QImage img;
        // Bytes that are no readable image leave img null. RegisterBitmap then answers false, so
        // the caller sees a refused image and not a failed call.
        img.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()));
        out = RegisterBitmap(n, img);
        return S_OK;
    });

    // The stream order after the stock block.
    using T = PropExchange::Type;
    PxLong("Thick", &m_thick, 1);
    PxLong("ThickV", &m_thickV, 1);
    // SysNow runs here while the constructor does, so each control takes the system colours of the
    // moment it was created as its defaults.
    PxLong("SelectForeColor", &m_selectForeColor, std::int32_t(SysNow(COLOR_HIGHLIGHTTEXT)), {}, T::Color);
    PxLong("SelectBackColor", &m_selectBackColor, std::int32_t(SysNow(COLOR_HIGHLIGHT)), {}, T::Color);
    PxLong("MultiSelect", &m_multiSelect, 0, [](std::int32_t v) { return v >= 0 && v <= 2; });
    // The minus sign marks a height that may still be replaced by the font's. Until
    // ComputeRowHeight runs, RowHeight uses the absolute value, 18.
    PxLong("DefRowHeight", &m_defRowHeight, -kCaptionHeight);
    PxLong("BackEmptyColor", &m_backEmptyColor, std::int32_t(SysNow(COLOR_WINDOW)), {}, T::Color);
    PxLong("BackColor", reinterpret_cast<std::int32_t*>(&m_backColor), std::int32_t(SysNow(COLOR_WINDOW)), {},
           T::Color);
    PxLong("CelColor", &m_celColor, std::int32_t(SysNow(COLOR_BTNTEXT)), {}, T::Color);
    PxBool("UpDown", &m_upDown, false);
    PxLong("BevelLightColor", &m_bevelLightColor, std::int32_t(SysNow(COLOR_3DLIGHT)), {}, T::Color);
    PxLong("BevelShadowColor", &m_bevelShadowColor, std::int32_t(SysNow(COLOR_BTNSHADOW)), {}, T::Color);
    PxLong("Bevel", &m_bevel, 2, [](std::int32_t v) { return v >= 0 && v <= 32; });
    PxLong("UpDownMode", &m_upDownMode, 0, [](std::int32_t v) { return v == 0 || v == 1; });
    PxBool("NoFocusRect", &m_noFocusRect, true);
    // 9 is the tab character, so by default the fields of a row are separated by tabs.
    PxLong(
        "DivisionChar", &m_divisionChar, 9, [](std::int32_t v) { return v >= 0 && v <= 255; }, T::Short);
    PxBool("AdvData", &m_advData, false);
    PxBool("VScrollBar", &m_vScrollBar, false);
    // The index is part of each stored name, as in C0_Width and C1_Width. With the default width
    // of -1, column 0 fills the whole row until widths are set.
    for (int i = 0; i < kColumns; ++i) {
        PanelColumn& c = m_cols[size_t(i)];
        std::string p = "C" + std::to_string(i) + "_";
        PxLong(p + "Width", &c.width, -1);
        PxLong(p + "Align", &c.align, 0);
        PxLong(p + "BackColor", &c.backColor, -1, {}, T::Color);
        PxLong(p + "ForeColor", &c.foreColor, -1, {}, T::Color);
        PxBool(p + "StretchBmp", &c.stretchBmp, false);
        PxLong(p + "Flags", &c.flags, 0);
    }
}

void CRowPanelCtrl::OnResetState()
{
    // A reset also empties the rows.
    m_rows.clear();
    // -1 stands for a list that has had no row since the reset; AddRow turns it into 0.
    // ResetContent sets 0 directly.
    m_firstRow = -1;
    m_listIndex = -1;
    m_newIndex = -1;
    m_hotRow = -1;
    // A control that is reset while its redraw is off would otherwise stay frozen.
    m_setRedraw = true;
}

// A row height of 0 or less follows the font and is measured again, while a positive one stays.
// The height has to be known before UpdateScrollBar works out how many rows fit.
void CRowPanelCtrl::OnFontChanged()
{
    ComputeRowHeight();
    PlaceScrollBar();
    UpdateScrollBar();
}

// ---- rows and selection ----

bool CRowPanelCtrl::SplitField(const std::string& text, int index, char sep, std::string& out)
{
    // Skips index separators, then takes the text up to the next one or to the end. With ';' as
    // separator, "a;b;" has "a" at 0, "b" at 1 and an empty field at 2; index 3 returns false and
    // leaves out untouched. An empty string still has one empty field at index 0.
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        size_t p = text.find(sep, start);
        if (p == std::string::npos)
            return false;
        // start may now equal the length of the text, after a trailing separator. Both find and
        // substr accept that position, and the field comes out empty.
        start = p + 1;
    }
    size_t end = text.find(sep, start);
    out = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

// Appends the row and returns its index, which is also what NewIndex reports. The selection does
// not move. A row added below the window marks nothing for painting, since RepaintRow ignores it.
long CRowPanelCtrl::AddRow(const std::string& text, const std::string& data)
{
    m_rows.push_back({text, data, false});
    if (m_firstRow == -1)
        m_firstRow = 0;
    m_newIndex = long(m_rows.size()) - 1;
    UpdateScrollBar();
    RepaintRow(m_newIndex);
    return m_newIndex;
}

bool CRowPanelCtrl::DeleteRow(long row)
{
    if (!ValidRow(row))
        return false;
    m_rows.erase(m_rows.begin() + row);
    // The current index keeps its number unless that now lies past the end. With 5 rows and index
    // 4, one deletion gives 3; deleting the sole row gives -1.
    if (m_listIndex >= long(m_rows.size()))
        m_listIndex = long(m_rows.size()) - 1;
    if (m_hotRow >= long(m_rows.size()))
        m_hotRow = -1;
    UpdateScrollBar();
    Repaint();
    return true;
}

void CRowPanelCtrl::ResetContent()
{
    if (m_rows.empty())
        return;
    m_rows.clear();
    m_listIndex = -1;
    m_newIndex = -1;
    m_firstRow = 0;
    m_hotRow = -1;
    UpdateScrollBar();
    Repaint();
}

// Changes the current row without painting; callers repaint. A value past the end is cut to the
// last row: 25 in a list of 10 gives 9. Exactly -1 is ignored, while a value below it, such as -2,
// clears the current row.
void CRowPanelCtrl::SetListIndex(long value)
{
    long count = long(m_rows.size());
    if (value >= count)
        value = count - 1;
    if (value == -1 || value == m_listIndex)
        return;
    m_listIndex = value < -1 ? -1 : value;
    UpdateScrollBar();
}

// Returns the index in force after SetListIndex has limited it, not the row asked for. It does not
// scroll; MakeCurSelVisible is the separate step for that.
long CRowPanelCtrl::SetCurSel(long row)
{
    long old = m_listIndex;
    SetListIndex(row);
    if (old != m_listIndex) {
        RepaintRow(old);
        RepaintRow(m_listIndex);
    }
    return m_listIndex;
}

long CRowPanelCtrl::GetSelCount() const
{
    // Single selection keeps no flags, so the count there comes from m_listIndex alone.
    if (m_multiSelect == 0)
        return m_listIndex != -1 ? 1 : 0;
    return long(std::count_if(m_rows.begin(), m_rows.end(), [](const CPanelRow& r) { return r.selected; }));
}

bool CRowPanelCtrl::GetRowSelected(long row) const
{
    if (!ValidRow(row))
        return false;
    return m_multiSelect == 0 ? row == m_listIndex : m_rows[size_t(row)].selected;
}

void CRowPanelCtrl::SetRowSelected(long row, bool selected)
{
    if (!ValidRow(row))
        return;
    // Modes 1 and 2 change the row's flag and leave m_listIndex where it is, so the starting point
    // for the keys does not move.
    if (m_multiSelect == 0)
        SetCurSel(selected ? row : -1);
    else
        m_rows[size_t(row)].selected = selected;
    Repaint();
    SetModifiedFlag();
}

// The common path for clicks and navigation keys; r is -1 for a click outside the rows. Mode 0
// moves the current row and mode 1 toggles r. In mode 2 a plain call selects r alone, Ctrl toggles
// it, and Shift selects a range.
void CRowPanelCtrl::SelectRow(long r, bool shift, bool control)
{
    if (m_multiSelect == 0) {
        long old = m_listIndex;
        // SetListIndex ignores -1, so a click below the last row keeps the selection in this mode.
        SetListIndex(r);
        RepaintRow(old);
        RepaintRow(m_listIndex);
        return;
    }
    if (m_multiSelect == 1) {
        if (ValidRow(r)) {
            m_rows[size_t(r)].selected = !m_rows[size_t(r)].selected;
            RepaintRow(r);
            SetModifiedFlag();
        }
        // A click outside the rows toggles nothing but still sets the current row to -1; the Down
        // key then starts at row 0.
        m_listIndex = r;
        return;
    }
    // With Shift or Ctrl held, a click outside the rows keeps the selection. A plain one goes on
    // to the last loop, where no index equals -1, so the flags are all cleared.
    if (r == -1 && (shift || control))
        return;
    if (shift) {
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].selected) {
                m_rows[i].selected = false;
                RepaintRow(long(i));
            }
        // The current row is one end of the range and stays put. With it at 3, Shift on 6 selects
        // 3 to 6, and Shift on 1 afterwards selects 1 to 3. Without a current row the range starts
        // at 0.
        long anchor = std::max<long>(m_listIndex, 0);
        for (long i = std::min(anchor, r); i <= std::max(anchor, r); ++i)
            if (ValidRow(i)) {
                m_rows[size_t(i)].selected = true;
                RepaintRow(i);
            }
        return;
    }
    if (control) {
        if (ValidRow(r)) {
            m_rows[size_t(r)].selected = !m_rows[size_t(r)].selected;
            RepaintRow(r);
        }
        m_listIndex = r;
        return;
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        bool want = long(i) == r;
        // Comparing first limits the painting to rows whose look changes.
        if (m_rows[i].selected != want) {
            m_rows[i].selected = want;
            RepaintRow(long(i));
        }
    }
    m_listIndex = r;
}

std::string CRowPanelCtrl::GetCellText(long row, long col) const
{
    if (!ValidRow(row) || !ValidCol(col))
        return {};
    // The search covers the first 1023 bytes of the row, so a field that starts beyond them reads
    // as empty. PaintRow cuts at 255 bytes, so a cell can return text that is not shown.
    std::string text = m_rows[size_t(row)].text.substr(0, 1023), field;
    return SplitField(text, int(col), char(m_divisionChar), field) ? field : std::string();
}

void CRowPanelCtrl::SetCellText(long row, long col, const std::string& t)
{
    if (!ValidRow(row) || !ValidCol(col))
        return;
    // This refers to the stored text itself, so the new text grows in rebuilt and replaces the row
    // only after the last SplitField on old.
    const std::string& old = m_rows[size_t(row)].text;
    const char sep = char(m_divisionChar);
    int fields = 0;
    std::string f;
    while (fields < kColumns && SplitField(old, fields, sep, f))
        ++fields;
    // Missing fields up to the column are padded with empty ones, so the
    // text lands in the column asked for.
    int last = std::max<int>(int(col), fields - 1);
    // With ';' as separator, setting column 3 of "a;b" to "x" gives last = 3 and builds "a;",
    // "b;", ";" and "x;", so the row becomes "a;b;;x;".
    std::string rebuilt;
    for (int i = 0; i <= last; ++i) {
        if (i == col)
            rebuilt += t;
        else if (SplitField(old, i, sep, f))
            rebuilt += f;
        rebuilt += sep;
    }
    m_rows[size_t(row)].text = rebuilt;
    RepaintRow(row);
    SetModifiedFlag();
}

// ---- geometry and scrolling ----

void CRowPanelCtrl::ComputeRowHeight()
{
    // The sign tells where the height came from. A positive one was set and is kept; zero or a
    // negative one is measured here and stored negated, so that the next font change measures
    // again.
    if (m_defRowHeight > 0)
        return;
    int h = QFontMetrics(ToQFont(m_font)).height();
    // Falls back to the default font, and further down to the caption height, when the font
    // reports no usable height.
    if (h <= 0)
        h = QFontMetrics(QFont()).height();
    m_defRowHeight = h > 0 ? -h : -kCaptionHeight;
}

int CRowPanelCtrl::RowHeight() const
{
    // The absolute value is taken in 64 bits because the lowest 32-bit number has no positive
    // counterpart in 32 bits. The minimum of 1 protects the divisions in VisibleRows and
    // RowFromPoint from a height of 0.
    return std::max(1, Px(std::llabs(static_cast<long long>(m_defRowHeight))));
}

// Counts whole rows: 205 pixels with rows of 20 give 10. A border adds one pixel, so 199 pixels
// then still count as 10. The result is 0 when the window is lower than one row.
long CRowPanelCtrl::VisibleRows() const
{
    return (ClientRect().height() + (m_borderStyle != 0 ? 1 : 0)) / RowHeight();
}

// The bar lies inside the client area at its right edge, so painting and hit testing both have to
// end where it begins.
int CRowPanelCtrl::PaintWidth(int width) const
{
    return m_vScrollBar ? width - m_scroll->sizeHint().width() : width;
}

// Accepts any row up to the last, which may then stand alone at the top. An empty list gives 0.
void CRowPanelCtrl::SetFirstRow(long row)
{
    long count = long(m_rows.size());
    m_firstRow = std::clamp<long>(row, 0, std::max<long>(0, count - 1));
    UpdateScrollBar();
    Repaint();
}

void CRowPanelCtrl::MakeCurSelVisible()
{
    if (m_listIndex == -1)
        return;
    long vis = VisibleRows(), count = long(m_rows.size());
    // A current row that is wholly visible leaves the scroll position alone.
    if (m_listIndex >= m_firstRow && m_listIndex <= m_firstRow + vis - 1)
        return;
    // Near the end, the list shows its last page; elsewhere the current row goes to the top. With
    // 100 rows and 20 visible, row 50 gives a first row of 50, but row 90 gives 80, since 20 + 90
    // is more than 100.
    if (count < vis + m_listIndex) {
        // A list shorter than the window starts at its first row.
        if (m_firstRow + vis != count)
            m_firstRow = std::max<long>(0, count - vis);
    } else {
        m_firstRow = m_listIndex;
    }
    UpdateScrollBar();
    Repaint();
}

void CRowPanelCtrl::PlaceScrollBar()
{
    QRect c = ClientRect();
    int w = m_scroll->sizeHint().width();
    // QRect::right() is the last pixel inside, hence the + 1. A client area from 0 to 199 with a
    // bar 16 wide puts the bar at 184.
    m_scroll->setGeometry(c.right() + 1 - w, c.top(), w, c.height());
    m_scroll->setVisible(m_vScrollBar);
}

void CRowPanelCtrl::UpdateScrollBar()
{
    // The calls below can emit valueChanged. Without the flag, its handler would overwrite
    // m_firstRow, take the focus and call this function again.
    m_scrollUpdating = true;
    long count = long(m_rows.size()), vis = VisibleRows();
    // True when the rows all fit. With 20 visible, 20 rows turn the bar off, while 21 give it a
    // range of 0 to 1.
    if (count <= 1 || count - 1 < vis) {
        m_scroll->setRange(0, 0);
        m_scroll->setPageStep(0);
        m_scroll->setValue(0);
        m_scroll->setEnabled(false);
    } else {
        m_scroll->setEnabled(true);
        m_scroll->setPageStep(int(vis));
        m_scroll->setSingleStep(1);
        // The range has to be set before the value, because setValue limits its argument to the
        // range in force.
        m_scroll->setRange(0, int(count - vis));
        m_scroll->setValue(int(std::max<long>(0, m_firstRow)));
    }
    m_scrollUpdating = false;
}

void CRowPanelCtrl::resizeEvent(QResizeEvent* e)
{
    ControlBase::resizeEvent(e);
    PlaceScrollBar();
    UpdateScrollBar();
}

// Turns a widget position into a row, or -1 for a point outside the client area, over the strip of
// the scroll bar or below the last row. With first row 10 and rows 20 high, y = 45 gives 10 + 2 =
// 12.
long CRowPanelCtrl::RowFromPoint(const QPoint& pt) const
{
    QRect c = ClientRect();
    int x = pt.x() - c.left(), y = pt.y() - c.top();
    if (x < 0 || y < 0 || x >= PaintWidth(c.width()) || y >= c.height())
        return -1;
    long r = std::max<long>(m_firstRow, 0) + y / RowHeight();
    return ValidRow(r) ? r : -1;
}

// Adds up the column widths until they pass x. An unset width ends the search with -1, or is
// passed over when skipUnset is true. With widths 50, -1 and 30, x = 60 gives -1 in the first case
// and column 2 in the second.
long CRowPanelCtrl::ColumnFromX(int x, bool skipUnset) const
{
    // Widths come unchecked from the page, and the sum of several large ones could overflow 32
    // bits.
    long long right = 0;
    for (int i = 0; i < kColumns; ++i) {
        long long w = m_cols[size_t(i)].width;
        if (w == -1) {
            if (skipUnset)
                continue;
            return -1;
        }
        right += w;
        if (right > x)
            return i;
    }
    return -1;
}

void CRowPanelCtrl::Repaint()
{
    if (m_setRedraw)
        InvalidateControl();
}

void CRowPanelCtrl::RepaintRow(long row)
{
    // Callers may pass -1 for no row, or a row that is gone; both end here.
    if (!m_setRedraw || !ValidRow(row))
        return;
    long first = std::max<long>(m_firstRow, 0);
    if (row < first)
        return;
    QRect c = ClientRect();
    // The product can exceed an int in a very long list: 200 million rows of 20 pixels make 4
    // billion. It is narrowed after the test against the bottom edge.
    long long topLL = c.top() + static_cast<long long>(row - first) * RowHeight();
    if (topLL > c.bottom())
        return;
    int top = int(topLL);
    if (top >= c.bottom() + 1)
        return;
    InvalidateControl(QRect(c.left(), top, c.width(), RowHeight()));
}

void CRowPanelCtrl::ColChanged()
{
    SetModifiedFlag();
    Repaint();
}

// A number that is already taken gets the new image. Emptying the list keeps the images, so rows
// added later can refer to them by the same number.
bool CRowPanelCtrl::RegisterBitmap(long number, const QImage& image)
{
    if (number == 0 || image.isNull())
        return false;
    m_bitmaps[number] = image;
    Repaint();
    return true;
}

// ---- input ----

void CRowPanelCtrl::FireMouse(DISPID id, const char* name, QMouseEvent* e)
{
    int button = e->button() == Qt::LeftButton     ? 1
                 : e->button() == Qt::RightButton  ? 2
                 : e->button() == Qt::MiddleButton ? 4
                                                   : 0;
    // A move is not caused by one button, so the event carries the sum of the buttons held: left
    // and right together give 3.
    if (id == DISPID_MOUSEMOVE)
        button = (e->buttons() & Qt::LeftButton ? 1 : 0) | (e->buttons() & Qt::RightButton ? 2 : 0) |
                 (e->buttons() & Qt::MiddleButton ? 4 : 0);
    FireEvent(id, name,
              {std::int32_t(button), std::int32_t(ShiftBits(e->modifiers())), std::int32_t(e->position().x()),
               std::int32_t(e->position().y())});
}

void CRowPanelCtrl::mousePressEvent(QMouseEvent* e)
{
    FireMouse(DISPID_MOUSEDOWN, "MouseDown", e);
    setFocus();
    QPoint pt = e->position().toPoint();
    // The row is looked up after MouseDown has been fired, so it fits the list as it stands then.
    long row = RowFromPoint(pt);
    int x = pt.x() - ClientRect().left();
    if (e->button() == Qt::LeftButton) {
        // The selection changes before ClickCel goes out, so a handler that reads the current row
        // gets the new one. The right button reports its cell without selecting it.
        SelectRow(row, e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier);
        FireEvent(kClickCel, "ClickCel", {std::int32_t(row), std::int32_t(ColumnFromX(x, false))});
    } else if (e->button() == Qt::RightButton) {
        FireEvent(kClickCelRight, "ClickCelRight", {std::int32_t(row), std::int32_t(ColumnFromX(x, true))});
    }
}

void CRowPanelCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends the second press of a double click here and not to mousePressEvent. Other buttons
    // are passed on as ordinary presses, so two quick right clicks both count.
    if (e->button() != Qt::LeftButton) {
        mousePressEvent(e);
        return;
    }
    FireMouse(DISPID_MOUSEDOWN, "MouseDown", e);
    QPoint pt = e->position().toPoint();
    // The first press has already selected the row. Selecting again would undo the toggle in
    // multiple selection.
    FireEvent(kDoubleClickCel, "DoubleClickCel",
              {std::int32_t(RowFromPoint(pt)), std::int32_t(ColumnFromX(pt.x() - ClientRect().left(), false))});
}

void CRowPanelCtrl::mouseMoveEvent(QMouseEvent* e)
{
    if (m_upDown) {
        long row = RowFromPoint(e->position().toPoint());
        // Moves within one row mark nothing; on a change, the row left and the row entered are
        // both repainted. The hot row is followed just while UpDown is on, as it has no other
        // effect on painting.
        if (row != m_hotRow) {
            long old = m_hotRow;
            m_hotRow = row;
            RepaintRow(old);
            RepaintRow(row);
        }
    }
    FireMouse(DISPID_MOUSEMOVE, "MouseMove", e);
}

void CRowPanelCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    FireMouse(DISPID_MOUSEUP, "MouseUp", e);
}

void CRowPanelCtrl::leaveEvent(QEvent* e)
{
    if (m_hotRow != -1) {
        // No further move event arrives once the pointer has left, so the row would keep its hover
        // look.
        long old = m_hotRow;
        m_hotRow = -1;
        RepaintRow(old);
    }
    ControlBase::leaveEvent(e);
}

void CRowPanelCtrl::keyPressEvent(QKeyEvent* e)
{
    FireEvent(DISPID_KEYDOWN, "KeyDown", {std::int32_t(VirtualKey(e->key())), std::int32_t(ShiftBits(e->modifiers()))});
    QByteArray typed = e->text().toLatin1();
    // Arrow keys and the like produce no text and therefore send KeyDown without KeyPress.
    if (!typed.isEmpty())
        FireEvent(DISPID_KEYPRESS, "KeyPress", {std::int32_t(static_cast<unsigned char>(typed[0]))});
    // Read after the two events above have been fired, so the move starts from the state they
    // leave behind.
    const long c = m_listIndex, count = long(m_rows.size()), vis = VisibleRows();
    long target = c;
    bool act = true;
    switch (e->key()) {
    case Qt::Key_PageUp:
        act = c > 0;
        // Moves by one page and stops at the end: with 20 visible, row 5 goes to 0. PageDown
        // mirrors this with the last row.
        target = std::max<long>(0, c - vis);
        break;
    case Qt::Key_PageDown:
        act = c < count - 1;
        target = std::min(count - 1, c + vis);
        break;
    case Qt::Key_End:
        act = c != count - 1;
        target = count - 1;
        break;
    case Qt::Key_Home:
        act = c != 0;
        target = 0;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (c < count - 1)
            target = c + 1;
        else {
            // At the end of the list the key just scrolls the current row back into view, which
            // matters when the bar has moved it out of sight.
            MakeCurSelVisible();
            act = false;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (c > 0)
            target = c - 1;
        else {
            MakeCurSelVisible();
            act = false;
        }
        break;
    default:
        ControlBase::keyPressEvent(e);
        return;
    }
    // In an empty list Home still sets act, with target 0, so the count has to be checked as well.
    if (act && count > 0) {
        // Keys follow the same rules as clicks, so in multiple selection each step toggles the row
        // it reaches.
        SelectRow(target, e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier);
        MakeCurSelVisible();
    }
}

void CRowPanelCtrl::keyReleaseEvent(QKeyEvent* e)
{
    FireEvent(DISPID_KEYUP, "KeyUp", {std::int32_t(VirtualKey(e->key())), std::int32_t(ShiftBits(e->modifiers()))});
}

// ---- painting ----

QColor CRowPanelCtrl::Color(std::int32_t c) const
{
    return TranslateColor(std::uint32_t(c));
}

void CRowPanelCtrl::Draw(QPainter& p, const QRect& bounds)
{
    p.save();
    p.setFont(ToQFont(m_font));
    const int width = PaintWidth(bounds.width());
    const int rh = RowHeight();
    // One past the last pixel, since QRect::bottom() would be one less. The WRect values below use
    // the same exclusive right and bottom edges.
    const int bottom = bounds.top() + bounds.height();
    const QRect clip = p.hasClipping() ? p.clipBoundingRect().toAlignedRect() : bounds;
    long row = std::max<long>(m_firstRow, 0);
    int top = bounds.top();
    // Runs until the window is full, so a last row that is partly visible is painted too. Rows
    // outside the clip are stepped over without painting.
    while (top < bottom) {
        if (row >= long(m_rows.size())) {
            PaintEmptyArea(p, {bounds.left(), top, bounds.left() + width, bottom});
            break;
        }
        WRect rc{bounds.left(), top, bounds.left() + width, top + rh};
        // The last argument carries the selection of mode 0, which is not stored in the row;
        // PaintRow adds the row's own flag to it.
        if (rc.Q().intersects(clip))
            PaintRow(p, row, rc, m_multiSelect == 0 && row == m_listIndex);
        top += rh;
        ++row;
    }
    p.restore();
}

void CRowPanelCtrl::PaintEmptyArea(QPainter& p, const WRect& e)
{
    if (e.Empty())
        return;
    // With a colour set, the area is one plain block. -1 instead continues the column colours and
    // their vertical lines down to the bottom.
    if (m_backEmptyColor != -1) {
        FillRect(p, e, Color(m_backEmptyColor));
        return;
    }
    int x = e.left;
    p.setPen(Color(m_celColor));
    for (int i = 0; i < kColumns && x < e.right; ++i) {
        const PanelColumn& c = m_cols[size_t(i)];
        // An unset width reaches to the right edge, and a set one is cut there.
        int right = c.width == -1 ? e.right : std::min(e.right, x + Px(c.width));
        FillRect(p, {x, e.top, right, e.bottom},
                 c.backColor != -1 ? Color(c.backColor) : Color(std::int32_t(m_backColor)));
        Line(p, right - 1, e.top, right - 1, e.bottom);
        if (c.width == -1)
            break;
        x = right;
    }
    if (x < e.right && m_cols[kColumns - 1].width != -1)
        FillRect(p, {x, e.top, e.right, e.bottom}, Color(std::int32_t(m_backColor)));
}

void CRowPanelCtrl::PaintRow(QPainter& p, long row, const WRect& rc, bool selectedBit)
{
    if (!ValidRow(row))
        return;
    const CPanelRow& r = m_rows[size_t(row)];
    // Layers are painted from back to front: backgrounds with grid lines, the bevel, the fields,
    // then the focus frame. A later layer covers an earlier one, so the order matters.
    const bool selected = selectedBit || r.selected;
    const bool hot = row == m_hotRow;
    const bool flatHover = m_upDown && m_upDownMode == 1;
    const bool bevelled = m_upDown && m_upDownMode == 0 && (hot || selected);

    // Cell backgrounds and grid lines.
    int x = rc.left;
    // Goes one round beyond the columns. That round has no PanelColumn and fills what is left of
    // the row, so the selection colour also reaches the right edge when the columns are narrower
    // than the window.
    for (int i = 0; i < kColumns + 1 && x < rc.right; ++i) {
        const PanelColumn* c = i < kColumns ? &m_cols[size_t(i)] : nullptr;
        int right = (!c || c->width == -1) ? rc.right : x + Px(c->width);
        QColor back;
        // In the 3D up-down mode the bevel shows the selection, so the column colour stays. Flat
        // mode and plain lists use the selection colour.
        if (!selected || (m_upDown && m_upDownMode != 1))
            back = c && c->backColor != -1 ? Color(c->backColor) : Color(std::int32_t(m_backColor));
        else
            back = Color(m_selectBackColor);
        FillRect(p, {x, rc.top, right, rc.bottom}, back);
        p.setPen(Color(m_celColor));
        // Each cell draws its right and bottom lines alone, so neighbouring cells share one line
        // instead of doubling it.
        Line(p, right - 1, rc.top, right - 1, rc.bottom - 1);
        Line(p, right - 1, rc.bottom - 1, x - 1, rc.bottom - 1);
        if (!c || c->width == -1)
            break;
        x = right;
    }

    if (bevelled) {
        WRect b = rc;
        // Swapping the two colours makes a selected row look pressed in and a hovered one raised.
        QColor tl = Color(selected ? m_bevelShadowColor : m_bevelLightColor);
        QColor br = Color(selected ? m_bevelLightColor : m_bevelShadowColor);
        // Each ring lies one pixel further in, starting one pixel inside the row; a row too small
        // for m_bevel rings stops early.
        for (int i = 0; i < m_bevel; ++i) {
            b = b.Inflated(-1, -1);
            if (b.Empty())
                break;
            p.setPen(tl);
            Line(p, b.left, b.top, b.right - 1, b.top);
            Line(p, b.left, b.top, b.left, b.bottom - 1);
            p.setPen(br);
            Line(p, b.right - 1, b.top, b.right - 1, b.bottom);
            Line(p, b.left, b.bottom - 1, b.right, b.bottom - 1);
        }
    }

    const std::string text = r.text.substr(0, 255);
    if (text.empty())
        return;
    const char sep = char(m_divisionChar);
    x = rc.left;
    for (int i = 0; i < kColumns && x < rc.right; ++i) {
        const PanelColumn& c = m_cols[size_t(i)];
        std::string field;
        // A row with fewer fields than columns leaves the remaining cells as plain background.
        if (!SplitField(text, i, sep, field))
            break;
        int right = c.width == -1 ? rc.right : x + Px(c.width);
        // Leaves out the pixel at the right and the bottom that holds the grid lines.
        WRect cell{x, rc.top, c.width == -1 ? rc.right : right - 1, rc.bottom - 1};
        // The rings take the pixels 1 to m_bevel from the edge, so a bevel of 2 moves the contents
        // in by 3.
        if (bevelled)
            cell = cell.Inflated(-(m_bevel + 1), -(m_bevel + 1));
        if (!cell.Empty()) {
            long number = 0;
            if (m_advData && PrefixNumber(field, "$(COL)", number)) {
                // The number is a decimal OLE colour, laid out as 0x00BBGGRR, so "$(COL)255" fills
                // the cell with red.
                if (number >= 0)
                    FillRect(p, cell, Color(std::int32_t(number)));
            } else if (m_advData && PrefixNumber(field, "$(HBMP)", number)) {
                // Only images the host registered; never a handle.
                auto it = m_bitmaps.find(number);
                // An unknown number leaves the background as it is and does not show the directive
                // as text.
                if (number > 0 && it != m_bitmaps.end())
                    DrawBitmap(p, c, cell, it->second);
            } else {
                QColor fore = c.foreColor != -1 ? Color(c.foreColor) : Color(std::int32_t(m_foreColor));
                // In flat mode the hovered row shows by its text, drawn in the selection's
                // background colour. The 3D mode keeps the normal text colour, and a plain list
                // changes it just for selected rows.
                if (flatHover) {
                    if (selected)
                        fore = Color(m_selectForeColor);
                    else if (hot)
                        fore = Color(m_selectBackColor);
                } else if (!m_upDown && selected) {
                    fore = Color(m_selectForeColor);
                }
                DrawCellText(p, c, cell, plat::ToQ(field), fore);
            }
        }
        if (c.width == -1)
            break;
        x = right;
    }
    // The frame marks the current row, which in modes 1 and 2 need not be a selected one.
    if (hasFocus() && !m_noFocusRect && row == m_listIndex) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        FrameRect(p, rc);
    }
}

void CRowPanelCtrl::DrawCellText(QPainter& p, const PanelColumn& c, const WRect& cell, const QString& text,
                                 QColor color)
{
    const int th = Px(m_thick), tv = Px(m_thickV);
    WRect t{cell.left + th, cell.top + tv, cell.right - th, cell.bottom - tv};
    if (t.Empty())
        return;
    // Bit 1 wins over bit 2, so an align value of 3 is centred and not right-aligned.
    int h = c.align & 1 ? Qt::AlignHCenter : c.align & 2 ? Qt::AlignRight : Qt::AlignLeft;
    int v = Qt::AlignVCenter;
    // The vertical bits count just when flag 1 is set; without it, single-line text is centred.
    // With the flag, align 0x22 means right and bottom.
    if (c.flags & 1)
        v = c.align & 0x10 ? Qt::AlignVCenter : c.align & 0x20 ? Qt::AlignBottom : Qt::AlignTop;
    int flags = h | Qt::TextExpandTabs;
    if (c.flags & 2) {
        flags |= Qt::TextWordWrap;
        if (c.flags & 1) {
            // Wrapped text taller than the cell is moved to the top, so that its first lines are
            // seen; centred or bottom alignment would cut them off.
            QRect need = p.fontMetrics().boundingRect(t.Q(), flags, text);
            if (need.height() > t.Height())
                v = Qt::AlignTop;
        } else {
            v = Qt::AlignTop;
        }
    } else {
        flags |= Qt::TextSingleLine;
    }
    p.save();
    // Intersecting keeps the clip already set for the update, while replacing it could paint
    // outside that area. The save and restore around it bring the old clip back.
    p.setClipRect(t.Q(), Qt::IntersectClip);
    p.setPen(color);
    p.drawText(t.Q(), flags | v, text);
    p.restore();
}

void CRowPanelCtrl::DrawBitmap(QPainter& p, const PanelColumn& c, const WRect& cell, const QImage& img)
{
    p.save();
    p.setClipRect(cell.Q(), Qt::IntersectClip);
    // Stretching fills the cell in both directions and does not keep the proportions of the image.
    if (c.stretchBmp) {
        p.drawImage(cell.Q(), img);
    } else {
        // Uses the same align bits as text, but the vertical ones apply here without flag 1. An
        // image larger than the cell starts at a negative offset when centred: 30 wide in a cell
        // of 20 begins 5 pixels to the left, and the clip cuts both sides evenly.
        int x = c.align & 1   ? cell.left + (cell.Width() - img.width()) / 2
                : c.align & 2 ? cell.right - img.width()
                              : cell.left;
        int y = c.align & 0x10   ? cell.top + (cell.Height() - img.height()) / 2
                : c.align & 0x20 ? cell.bottom - img.height()
                                 : cell.top;
        p.drawImage(x, y, img);
    }
    p.restore();
}
