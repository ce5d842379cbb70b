// What the three display controls share: a widget that answers automation
// calls (DispatchTable), the stock properties, the modified flag, events to
// one sink, persistence through one exchange list, the about box and the
// "properties" verb. Each control draws through one Draw(painter, bounds),
// which serves the screen, images and printers.
#pragma once

#include "controls/common/DispatchTable.h"
#include "controls/common/GdiHelpers.h"
#include "controls/common/PropExchange.h"
#include "controls/common/PropertySheet.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class QImage;
class QPainter;

namespace ctl {

// Stock properties a control carries.
enum StockFlags : unsigned {
    kStockBackColor = 1,
    kStockForeColor = 2,
    kStockFont = 4,
    kStockBorderStyle = 8,
    kStockAppearance = 16,
    kStockEnabled = 32,
    kStockHwnd = 64,
};

struct AboutText {
    std::string caption; // "About ... Control"
    std::string version; // "... Control, Version ..."
};

// What the about box and the "properties" verb show of a control: its name
// and version, and its property sheet.
struct ControlFacts {
    std::string name;
    std::string version;
    SheetSpec sheet;
};

class ControlBase : public QWidget, public plat::automation::Object {
public:
    explicit ControlBase(QWidget* parent);
    ~ControlBase() override;

    // Automation.
    HRESULT GetIDOfName(const std::string& name, DISPID& id) const override;
    HRESULT Invoke(DISPID id, CallKind kind, std::vector<Variant>& args, Variant* result) override;
    void Advise(plat::automation::EventSink sink) override { m_sink = std::move(sink); }
    void* Window() override { return static_cast<QWidget*>(this); }
    HRESULT DoVerb(int verb) override;
    HRESULT DrawTo(void* painter, int x, int y, int width, int height) override;

    // Drawing into any device: the widget, an image or a printer page.
    virtual void Draw(QPainter& painter, const QRect& bounds) = 0;
    QImage Render(const QSize& size);

    // Persistence.
    std::string SaveStream() const { return m_px.SaveStream(); }
    bool LoadStream(const std::string& bytes);
    void SaveBag(PropertyBag& bag) const { m_px.SaveBag(bag); }
    void LoadBag(const PropertyBag& bag);
    // A new control without persisted data.
    void ResetProperties();

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    // How often the control asked to be repainted (tests of the redraw locks).
    int InvalidateCount() const { return m_invalidateCount; }

    // The "properties" verb and the about box, both modal through the
    // prompt seam.
    int ShowProperties();
    void ShowAboutBox();
    const SheetSpec& PropertySheetSpec() const { return m_facts.sheet; }
    // "About <name> Control" and "<name> Control, Version <version>".
    AboutText About() const;

    // Stock property values.
    std::uint32_t BackColor() const { return m_backColor; }
    std::uint32_t ForeColor() const { return m_foreColor; }
    const FontDesc& StockFont() const { return m_font; }
    short BorderStyle() const { return m_borderStyle; }
    short Appearance() const { return m_appearance; }
    static QFont ToQFont(const FontDesc& f);

    // Live controls of this library (DllCanUnloadNow).
    static int LiveCount();

protected:
    // Registers the stock properties (dispatch members and, in the stock
    // block at the head of the stream, the persisted ones) and the stock
    // Refresh and AboutBox methods. Call before the control's own entries.
    void AddStock(unsigned flags, std::uint32_t backDefault, std::uint32_t foreDefault);
    // What the about box and the property sheet show; the control's
    // constructor sets it once.
    void SetFacts(ControlFacts facts) { m_facts = std::move(facts); }
    // The control's own property defaults (called by ResetProperties).
    virtual void OnResetState() {}
    virtual void OnFontChanged() {}
    virtual void OnBackColorChanged() { InvalidateControl(); }
    // The client rectangle inside the border.
    QRect ClientRect() const;

    void InvalidateControl(const QRect& r = QRect());

    // Plain properties: a field, what the setter accepts (null: anything)
    // and what an accepted change does.
    using Changed = std::function<void()>;
    template <class V> using Accept = std::function<bool(V)>;
    void PropLong(DISPID id, const std::string& name, std::int32_t* f, Accept<std::int32_t> ok, Changed ch);
    // A long property through the control's own code: `put` takes a value
    // `ok` accepts (null: anything) and does all a change needs.
    void PropLongVia(DISPID id, const std::string& name, std::function<std::int32_t()> get, Accept<std::int32_t> ok,
                     std::function<void(std::int32_t)> put);
    void PropDouble(DISPID id, const std::string& name, double* f, Accept<double> ok, Changed ch);
    void PropBool(DISPID id, const std::string& name, bool* f, Changed ch);
    void PropString(DISPID id, const std::string& name, std::string* f, Changed ch);
    void PropFont(DISPID id, const std::string& name, FontDesc* f, Changed ch);
    // Persisted fields; a loaded value the setter would refuse takes the
    // default.
    void PxLong(const std::string& name, std::int32_t* f, std::int32_t def, Accept<std::int32_t> ok = {},
                PropExchange::Type type = PropExchange::Type::Long);
    void PxDouble(const std::string& name, double* f, double def, Accept<double> ok = {});
    void PxBool(const std::string& name, bool* f, bool def);
    void PxString(const std::string& name, std::string* f, std::string def);
    void PxFont(const std::string& name, FontDesc* f, FontDesc def);
    void FireEvent(DISPID id, const std::string& name, const std::vector<Variant>& args);
    void paintEvent(QPaintEvent* e) override;

    // A stock property over one field: the automation member and the stream
    // entry. A value `ok` refuses is an invalid value (and is not loaded); a
    // change through automation marks the control modified, then `changed`.
    template <class F>
    void StockField(DISPID id, const char* name, PropExchange::Type type, F* field, F def,
                    const Accept<std::int32_t>& ok, const Changed& changed);

    DispatchTable m_disp;
    PropExchange m_px;
    std::uint32_t m_backColor = 0x80000005;
    std::uint32_t m_foreColor = 0x80000008;
    FontDesc m_font;
    short m_borderStyle = 0;
    short m_appearance = 1;
    bool m_enabled = true;

private:
    ControlFacts m_facts;
    plat::automation::EventSink m_sink;
    bool m_modified = false;
    int m_invalidateCount = 0;
};

// Common argument readers for the dispatch lambdas.
bool ArgLong(const std::vector<Variant>& a, size_t i, std::int32_t& v);
bool ArgDouble(const std::vector<Variant>& a, size_t i, double& v);
bool ArgBool(const std::vector<Variant>& a, size_t i, bool& v);
bool ArgString(const std::vector<Variant>& a, size_t i, std::string& v);
// A font that can be drawn: a face and a positive size.
bool ValidFont(const Variant& v, FontDesc& out);

} // namespace ctl
