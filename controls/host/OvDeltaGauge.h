// The host's typed wrapper of the ovDeltaGauge colour-difference chart.
#pragma once

#include "controls/host/ControlHost.h"

#include "platform/wintypes.h"

// Exposes the control's properties and methods as typed calls. Each property accessor is a Put or
// a Get on a fixed dispatch number, and a setter and its getter must share that number: 3 serves
// both SetLMin and GetLMin. Colours and long values are cast to 32 bits on the way out, as a long
// can be wider than the integer handed to Put.
class CovDeltaGauge : public CControlHost {
    Q_OBJECT
public:
    static constexpr const char* kProgId = "OVDELTAGAUGE.ovDeltaGaugeCtrl.1";
    // Create picks the control by this class id; kProgId takes no part in it.
    static constexpr const char* kClsid = "{5F245328-F3D7-11D2-9E6F-00C06C616284}";

    explicit CovDeltaGauge(QObject* parent = nullptr) : CControlHost(parent) {}
    bool Create(QWidget* parent, const QRect& rect, int id) { return CreateControl(kClsid, parent, rect, id); }

    void SetBackColor(COLORREF c) { Put(DISPID_BACKCOLOR, std::int32_t(c)); }
    COLORREF GetBackColor() const { return COLORREF(GetLong(DISPID_BACKCOLOR)); }
    void SetPlaneXYWidth(long v) { Put(1, std::int32_t(v)); }
    void SetBorderSpace(long v) { Put(2, std::int32_t(v)); }
    void SetLMin(double v) { Put(3, v); }
    void SetLMax(double v) { Put(4, v); }
    void SetXMin(double v) { Put(5, v); }
    void SetXMax(double v) { Put(6, v); }
    void SetYMin(double v) { Put(7, v); }
    void SetYMax(double v) { Put(8, v); }
    void SetLockRedraw(bool on) { Put(9, on); }
    void SetPointRadius(long v) { Put(10, std::int32_t(v)); }
    void SetTextX(const std::string& s) { Put(11, s); }
    void SetTextY(const std::string& s) { Put(12, s); }
    void SetShowAxesVal(bool on) { Put(13, on); }
    void SetLAreaColor(COLORREF c) { Put(14, std::int32_t(c)); }
    void SetLimitPerc(long v) { Put(15, std::int32_t(v)); }
    void SetLimitColor(COLORREF c) { Put(16, std::int32_t(c)); }
    void SetRenderMode(long v) { Put(17, std::int32_t(v)); }
    long GetRenderMode() const { return GetLong(17); }
    void SetRenderType(long v) { Put(18, std::int32_t(v)); }
    long GetRenderType() const { return GetLong(18); }

    long AddPoint(COLORREF col, double l, double x, double y);
    long GetPointCount();
    void RemoveAll() { Call(29); }
    // Goes out as method 26, while GetRefPoint reads through 27. Both keep the order l, x, y.
    void SetRefPoint(double l, double x, double y) { Call(26, {l, x, y}); }
    bool GetRefPoint(double& l, double& x, double& y);
    COLORREF GetRefPointColor();
    void Refresh() { Call(DISPID_REFRESH); }

    long GetPlaneXYWidth() const { return GetLong(1); }
    double GetLMin() const { return GetDouble(3); }
    double GetLMax() const { return GetDouble(4); }
    double GetXMin() const { return GetDouble(5); }
    double GetXMax() const { return GetDouble(6); }
    double GetYMin() const { return GetDouble(7); }
    double GetYMax() const { return GetDouble(8); }
    long GetPointRadius() const { return GetLong(10); }

private:
    // Reads a property as a double for the range getters. d starts at 0, so a conversion that
    // writes nothing reads as 0, and the caller gets no sign of the failure.
    double GetDouble(DISPID id) const
    {
        double d = 0;
        plat::automation::ToDouble(Get(id), d);
        return d;
    }
};
