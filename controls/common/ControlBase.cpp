/*
 * Connects automation, persistence and painting to one set of member fields. A call by name is
 * turned into an id, and Invoke then runs a lambda from the dispatch table that reads or writes a
 * field; a stream or bag is loaded through separate lambdas in the exchange list, which do not
 * mark the control modified. The lambdas hold raw pointers to the fields, so a field must live as
 * long as the control. Changes end in InvalidateControl, and the screen, images and foreign
 * painters all reach the same Draw.
 */
#include "controls/common/ControlBase.h"

#include "controls/common/AboutBox.h"
#include "controls/common/OleColor.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <atomic>
#include <cmath>

namespace ctl {

using namespace plat::automation;

namespace {
// Atomic, so the count stays right if controls are made or destroyed on different threads.
std::atomic<int> g_live{0};
}

ControlBase::ControlBase(QWidget* parent) : QWidget(parent)
{
    ++g_live;
    // Qt's backing store double-buffers; the controls paint every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ControlBase::~ControlBase()
{
    --g_live;
}

int ControlBase::LiveCount()
{
    return g_live.load();
}

// The index is tested first, so a missing argument gives false instead of a read past the end. The
// other readers below work the same way.
bool ArgLong(const std::vector<Variant>& a, size_t i, std::int32_t& v)
{
    return i < a.size() && ToLong(a[i], v);
}
// Also refuses infinities and NaN; v may already hold such a value when false comes back, so use
// it only after true.
bool ArgDouble(const std::vector<Variant>& a, size_t i, double& v)
{
    return i < a.size() && ToDouble(a[i], v) && std::isfinite(v);
}
bool ArgBool(const std::vector<Variant>& a, size_t i, bool& v)
{
    return i < a.size() && ToBool(a[i], v);
}
bool ArgString(const std::vector<Variant>& a, size_t i, std::string& v)
{
    return i < a.size() && ToString(a[i], v);
}

// Takes only a variant that already holds a font, with no conversion from other types. A size of
// 1000 passes and 1000.5 does not. On failure `out` keeps its old value, which lets the loaders
// pass the live field directly.
bool ValidFont(const Variant& v, FontDesc& out)
{
    auto p = std::get_if<FontDesc>(&v);
    if (!p || p->face.empty() || !std::isfinite(p->size) || p->size <= 0 || p->size > 1000)
        return false;
    out = *p;
    return true;
}

QFont ControlBase::ToQFont(const FontDesc& f)
{
    QFont font(plat::ToQ(f.face));
    // Qt wants a point size above zero, so a zero or negative size becomes 8.
    font.setPointSizeF(f.size > 0 ? f.size : 8.0);
    // A weight outside Qt's usual scale is pulled to its nearest end: 0 becomes 100, 400 stays,
    // 1000 becomes 900.
    font.setWeight(QFont::Weight(std::clamp(f.weight / 1, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeout);
    return font;
}

HRESULT ControlBase::GetIDOfName(const std::string& name, DISPID& id) const
{
    return m_disp.IdOfName(name, id);
}

HRESULT ControlBase::Invoke(DISPID id, CallKind kind, std::vector<Variant>& args, Variant* result)
{
    return m_disp.Invoke(id, kind, args, result);
}

template <class F>
void ControlBase::StockField(DISPID id, const char* name, PropExchange::Type type, F* field, F def,
                             const Accept<std::int32_t>& ok, const Changed& changed)
{
    // Values travel as signed 32-bit numbers whatever the field's type. A colour such as
    // 0x80000005 goes out as -2147483643, and the cast back to the unsigned field restores the
    // same bits.
    m_disp.Property(
        id, name, 0,
        [field](std::vector<Variant>&, Variant& out) {
            out = std::int32_t(*field);
            return S_OK;
        },
        [this, field, ok, changed](std::vector<Variant>&, const Variant& v) -> HRESULT {
            std::int32_t n = 0;
            if (!ToLong(v, n))
                return DISP_E_TYPEMISMATCH;
            if (ok && !ok(n))
                return CTL_E_INVALIDPROPERTYVALUE;
            *field = F(n);
            // The flag is set before the callback runs, so the callback already sees the control
            // as modified.
            SetModifiedFlag();
            changed();
            return S_OK;
        });
    // Loading applies the same check but neither marks the control modified nor calls `changed`;
    // LoadStream and LoadBag refresh the control once after all entries are read.
    m_px.Add(
        name, type, [field] { return Variant(std::int32_t(*field)); },
        [field, ok](const Variant& v) {
            std::int32_t n = 0;
            if (!ToLong(v, n) || (ok && !ok(n)))
                return false;
            *field = F(n);
            return true;
        },
        std::int32_t(def));
}

void ControlBase::AddStock(unsigned flags, std::uint32_t backDefault, std::uint32_t foreDefault)
{
    using T = PropExchange::Type;
    // Also keeps the narrowing to short in StockField harmless, since only 0 and 1 reach the cast.
    auto zeroOrOne = [](std::int32_t v) { return v == 0 || v == 1; };
    // The stock block of the stream, in this order.
    if (flags & kStockAppearance)
        StockField(DISPID_APPEARANCE, "Appearance", T::Short, &m_appearance, short(1), zeroOrOne,
                   [this] { InvalidateControl(); });
    if (flags & kStockBackColor)
        StockField(DISPID_BACKCOLOR, "BackColor", T::Color, &m_backColor, backDefault, {},
                   [this] { OnBackColorChanged(); });
    // Set outside the flag test, so a control without the stock property still starts with its own
    // background. The foreground below is treated alike.
    m_backColor = backDefault;
    if (flags & kStockBorderStyle)
        StockField(DISPID_BORDERSTYLE, "BorderStyle", T::Short, &m_borderStyle, short(0), zeroOrOne, [this] {
            OnFontChanged(); // the client area changed
            InvalidateControl();
        });
    // Written out instead of using StockField, because the value is a bool and has to be passed on
    // to the widget as well. The field holds the control's own setting; Qt's isEnabled() is also
    // false when a parent is disabled.
    if (flags & kStockEnabled) {
        m_disp.Property(
            DISPID_ENABLED, "Enabled", 0,
            [this](std::vector<Variant>&, Variant& out) {
                out = m_enabled;
                return S_OK;
            },
            [this](std::vector<Variant>&, const Variant& v) -> HRESULT {
                bool b = false;
                // Converted into a local first, so a value of the wrong type leaves the current
                // state alone.
                if (!ToBool(v, b))
                    return DISP_E_TYPEMISMATCH;
                m_enabled = b;
                setEnabled(b);
                SetModifiedFlag();
                InvalidateControl();
                return S_OK;
            });
        m_px.Add(
            "Enabled", T::Bool, [this] { return Variant(m_enabled); },
            [this](const Variant& v) {
                if (!ToBool(v, m_enabled))
                    return false;
                setEnabled(m_enabled);
                return true;
            },
            true);
    }
    if (flags & kStockFont) {
        m_disp.Property(
            DISPID_FONT, "Font", 0,
            [this](std::vector<Variant>&, Variant& out) {
                out = m_font;
                return S_OK;
            },
            [this](std::vector<Variant>&, const Variant& v) -> HRESULT {
                FontDesc f;
                if (!ValidFont(v, f))
                    return DISP_E_TYPEMISMATCH;
                m_font = f;
                SetModifiedFlag();
                // The font hook runs before the repaint request, so sizes derived from the font
                // are up to date when drawing happens.
                OnFontChanged();
                InvalidateControl();
                return S_OK;
            });
        m_px.Add(
            "Font", T::Font, [this] { return Variant(m_font); },
            [this](const Variant& v) {
                if (!ValidFont(v, m_font))
                    return false;
                OnFontChanged();
                return true;
            },
            FontDesc{});
    }
    if (flags & kStockForeColor)
        StockField(DISPID_FORECOLOR, "ForeColor", T::Color, &m_foreColor, foreDefault, {},
                   [this] { InvalidateControl(); });
    m_foreColor = foreDefault;
    // Registered without a putter, so an attempt to assign it ends in DISP_E_MEMBERNOTFOUND.
    if (flags & kStockHwnd)
        m_disp.Property(DISPID_HWND, "hWnd", 0, [this](std::vector<Variant>&, Variant& out) {
            // No native handle here: an identifier of the window that stays
            // the same for its life.
            out = std::int32_t(reinterpret_cast<std::uintptr_t>(this) & 0x7FFFFFFF);
            return S_OK;
        });
    m_disp.Method(DISPID_REFRESH, "Refresh", 0, [this](std::vector<Variant>&, Variant&) {
        InvalidateControl();
        // Paints at once, before the call returns; the update requested by InvalidateControl alone
        // would wait for the event loop.
        repaint();
        return S_OK;
    });
    m_disp.Method(DISPID_ABOUTBOX, "AboutBox", 0, [this](std::vector<Variant>&, Variant&) {
        ShowAboutBox();
        return S_OK;
    });
}

namespace {

// A property read and written through a field: `convert` takes the value
// from a variant (false: a type mismatch), `ok` may refuse it, `ch` hears of
// a change.
template <class T, class Convert>
void FieldProperty(DispatchTable& disp, DISPID id, const std::string& name, T* f, Convert convert,
                   std::function<bool(T)> ok, std::function<void()> ch)
{
    // The new value is converted and checked in a local, so a refused assignment leaves the field
    // as it was. Unlike StockField this does not set the modified flag; a control that wants it
    // set must do so in `ch`.
    disp.Property(
        id, name, 0,
        [f](std::vector<Variant>&, Variant& out) {
            out = *f;
            return S_OK;
        },
        [f, convert, ok, ch](std::vector<Variant>&, const Variant& v) -> HRESULT {
            T value{};
            if (!convert(v, value))
                return DISP_E_TYPEMISMATCH;
            if (ok && !ok(value))
                return CTL_E_INVALIDPROPERTYVALUE;
            *f = value;
            if (ch)
                ch();
            return S_OK;
        });
}

} // namespace

void ControlBase::PropLong(DISPID id, const std::string& name, std::int32_t* f, Accept<std::int32_t> ok, Changed ch)
{
    FieldProperty(m_disp, id, name, f, [](const Variant& v, std::int32_t& n) { return ToLong(v, n); }, ok, ch);
}

// Nothing is stored here: each read calls `get`, and `put` is called for every accepted value,
// even one equal to the current value.
void ControlBase::PropLongVia(DISPID id, const std::string& name, std::function<std::int32_t()> get,
                              Accept<std::int32_t> ok, std::function<void(std::int32_t)> put)
{
    m_disp.Property(
        id, name, 0,
        [get](std::vector<Variant>&, Variant& out) {
            out = get();
            return S_OK;
        },
        [ok, put](std::vector<Variant>&, const Variant& v) -> HRESULT {
            std::int32_t n = 0;
            if (!ToLong(v, n))
                return DISP_E_TYPEMISMATCH;
            if (ok && !ok(n))
                return CTL_E_INVALIDPROPERTYVALUE;
            put(n);
            return S_OK;
        });
}

void ControlBase::PropDouble(DISPID id, const std::string& name, double* f, Accept<double> ok, Changed ch)
{
    // The finite test is part of the conversion, so NaN or infinity is reported as a type mismatch
    // and never reaches `ok`.
    FieldProperty(
        m_disp, id, name, f, [](const Variant& v, double& d) { return ToDouble(v, d) && std::isfinite(d); }, ok, ch);
}

void ControlBase::PropBool(DISPID id, const std::string& name, bool* f, Changed ch)
{
    FieldProperty(m_disp, id, name, f, [](const Variant& v, bool& b) { return ToBool(v, b); }, Accept<bool>{}, ch);
}

void ControlBase::PropString(DISPID id, const std::string& name, std::string* f, Changed ch)
{
    FieldProperty(
        m_disp, id, name, f, [](const Variant& v, std::string& s) { return ToString(v, s); }, Accept<std::string>{},
        ch);
}

void ControlBase::PropFont(DISPID id, const std::string& name, FontDesc* f, Changed ch)
{
    FieldProperty(
        m_disp, id, name, f, [](const Variant& v, FontDesc& font) { return ValidFont(v, font); }, Accept<FontDesc>{},
        ch);
}

// The loader returns false without touching the field when the value does not convert or `ok`
// refuses it. Pass the same `ok` as to the property, or a stream could bring in a value that
// automation would refuse.
void ControlBase::PxLong(const std::string& name, std::int32_t* f, std::int32_t def, Accept<std::int32_t> ok,
                         PropExchange::Type type)
{
    m_px.Add(
        name, type, [f] { return Variant(*f); },
        [f, ok](const Variant& v) {
            std::int32_t n = 0;
            if (!ToLong(v, n) || (ok && !ok(n)))
                return false;
            *f = n;
            return true;
        },
        def);
}

void ControlBase::PxDouble(const std::string& name, double* f, double def, Accept<double> ok)
{
    m_px.Add(
        name, PropExchange::Type::Double, [f] { return Variant(*f); },
        [f, ok](const Variant& v) {
            double d = 0;
            if (!ToDouble(v, d) || !std::isfinite(d) || (ok && !ok(d)))
                return false;
            *f = d;
            return true;
        },
        def);
}

void ControlBase::PxBool(const std::string& name, bool* f, bool def)
{
    m_px.Add(
        name, PropExchange::Type::Bool, [f] { return Variant(*f); }, [f](const Variant& v) { return ToBool(v, *f); },
        def);
}

void ControlBase::PxString(const std::string& name, std::string* f, std::string def)
{
    m_px.Add(
        name, PropExchange::Type::String, [f] { return Variant(*f); },
        [f](const Variant& v) { return ToString(v, *f); }, def);
}

void ControlBase::PxFont(const std::string& name, FontDesc* f, FontDesc def)
{
    m_px.Add(
        name, PropExchange::Type::Font, [f] { return Variant(*f); }, [f](const Variant& v) { return ValidFont(v, *f); },
        def);
}

// Defaults of the persisted fields come first, then the control's own state, then whatever depends
// on the font. The flag is cleared after the hooks, so changes they make do not leave a new
// control marked as modified.
void ControlBase::ResetProperties()
{
    m_px.ResetDefaults();
    OnResetState();
    OnFontChanged();
    m_modified = false;
    InvalidateControl();
}

// The control's own state is reset before reading, so that loaded values are not overwritten by
// it. The refresh and the clearing of the flag happen even when the stream is bad; only the return
// value tells the caller.
bool ControlBase::LoadStream(const std::string& bytes)
{
    OnResetState();
    bool ok = m_px.LoadStream(bytes);
    OnFontChanged();
    m_modified = false;
    InvalidateControl();
    return ok;
}

void ControlBase::LoadBag(const PropertyBag& bag)
{
    OnResetState();
    m_px.LoadBag(bag);
    OnFontChanged();
    m_modified = false;
    InvalidateControl();
}

QRect ControlBase::ClientRect() const
{
    // A sunken border takes two pixels on each side and a flat one takes one. With a 100 by 50
    // widget and the sunken border, the client area is 96 by 46 at (2, 2).
    int b = m_borderStyle ? (m_appearance ? 2 : 1) : 0;
    return rect().adjusted(b, b, -b, -b);
}

void ControlBase::InvalidateControl(const QRect& r)
{
    // Counts requests, not paints: Qt may merge several updates into one paint event. A null
    // rectangle, the default argument, stands for the whole widget.
    ++m_invalidateCount;
    if (r.isNull())
        update();
    else
        update(r);
}

void ControlBase::FireEvent(DISPID id, const std::string& name, const std::vector<Variant>& args)
{
    // Without a sink the event is dropped.
    if (m_sink)
        m_sink(id, name, args);
}

void ControlBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_borderStyle) {
        QRect r = rect();
        if (m_appearance) {
            // Sunken client edge.
            p.setPen(palette().color(QPalette::Dark));
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
            p.setPen(Qt::black);
            // An outline drawn with a one-pixel pen reaches one pixel further than the rectangle's
            // size, hence -2 and not -1. At width 100 it runs from column 1 to 98, just inside the
            // edge lines.
            p.drawRect(r.adjusted(1, 1, -2, -2));
        } else {
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    QRect c = ClientRect();
    // The clip is given in widget coordinates and so must come before the translation. Draw then
    // sees a client area that starts at (0, 0) and cannot paint over the border.
    p.setClipRect(c);
    p.translate(c.topLeft());
    Draw(p, QRect(QPoint(0, 0), c.size()));
}

HRESULT ControlBase::DoVerb(int verb)
{
    if (verb != OLEIVERB_PROPERTIES)
        return E_NOTIMPL;
    ShowProperties();
    return S_OK;
}

// The pointer must really be a QPainter, as the cast cannot check it. The clip is intersected with
// the caller's and undone by restore. No border is drawn, and Draw gets bounds that may start away
// from (0, 0), so it has to honour their origin.
HRESULT ControlBase::DrawTo(void* painter, int x, int y, int width, int height)
{
    if (!painter || width <= 0 || height <= 0)
        return E_INVALIDARG;
    auto* p = static_cast<QPainter*>(painter);
    p->save();
    p->setClipRect(QRect(x, y, width, height), Qt::IntersectClip);
    Draw(*p, QRect(x, y, width, height));
    p->restore();
    return S_OK;
}

QImage ControlBase::Render(const QSize& size)
{
    QImage img(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    img.fill(Qt::white);
    QPainter p(&img);
    Draw(p, QRect(QPoint(0, 0), size));
    return img;
}

int ControlBase::ShowProperties()
{
    SheetSpec spec = PropertySheetSpec();
    // The sheet is created inside the callback, so it exists only if DoModal runs it, and it is
    // destroyed as soon as exec returns.
    return plat::DoModal(
        "CControlPropertySheet",
        [this, spec] {
            CControlPropertySheet sheet(this, spec, this);
            return sheet.exec();
        },
        this);
}

AboutText ControlBase::About() const
{
    // With the name Dial and version 2.0 this gives "About Dial Control" and "Dial Control,
    // Version 2.0".
    return {"About " + m_facts.name + " Control", m_facts.name + " Control, Version " + m_facts.version};
}

void ControlBase::ShowAboutBox()
{
    AboutText a = About();
    plat::DoModal(
        "CAboutDlg",
        [this, a] {
            CAboutDlg dlg(QString::fromStdString(a.caption), QString::fromStdString(a.version), this);
            return dlg.exec();
        },
        this);
}

} // namespace ctl
