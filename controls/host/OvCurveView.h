// The host's typed wrapper of the ovCurveView reflectance curve chart.
#pragma once

#include "controls/host/ControlHost.h"

#include "platform/wintypes.h"

// Adds no state of its own: each member is a call to the base class with a fixed DISPID. Those
// numbers must match the control's own table, since a wrong one still compiles. In this class 1 to
// 12 are used as properties and 13 to 30 as methods.
class COvCurveView : public CControlHost {
    Q_OBJECT
public:
    static constexpr const char* kProgId = "OVCURVEVIEW.OvCurveViewCtrl.1";
    static constexpr const char* kClsid = "{7DE1F4C6-F288-11D2-9E6F-00C06C616284}";

    explicit COvCurveView(QObject* parent = nullptr) : CControlHost(parent) {}
    // Must succeed before the other members have an effect. The setters discard Put's result, so a
    // value set earlier is lost without a sign.
    bool Create(QWidget* parent, const QRect& rect, int id) { return CreateControl(kClsid, parent, rect, id); }

    void SetBackColor(COLORREF c) { Put(DISPID_BACKCOLOR, std::int32_t(c)); }
    // Colours travel as signed 32-bit integers and are cast back here, which preserves the bits.
    // With no control the result is 0, the same as black.
    COLORREF GetBackColor() const { return COLORREF(GetLong(DISPID_BACKCOLOR)); }
    void SetVerticalLines(long v) { Put(1, std::int32_t(v)); }
    void SetHorizontalLines(long v) { Put(2, std::int32_t(v)); }
    void SetLinesColor(COLORREF c) { Put(3, std::int32_t(c)); }
    void SetAxesColor(COLORREF c) { Put(4, std::int32_t(c)); }
    void SetShowAxesVal(bool on) { Put(5, on); }
    void SetHueHeight(long v) { Put(6, std::int32_t(v)); }
    void SetLumWidth(long v) { Put(7, std::int32_t(v)); }
    void SetLockRedraw(bool on) { Put(8, on); }
    bool GetLockRedraw() const { return GetBool(8); }
    void SetBorderSpace(long v) { Put(9, std::int32_t(v)); }
    void SetShowLineText(bool on) { Put(10, on); }
    void SetLumText(const std::string& s) { Put(12, s); }

    // Returns the line's index for use with AddLinePoint, or -1 on failure.
    long AddLine(COLORREF col, const std::string& text);
    long AddLinePoint(long line, long x, double y);
    BOOL SetLinePoint(long line, long index, long x, double y);
    bool GetLinePoint(long line, long index, long& x, double& y);
    long GetLineCount();
    long GetLinePointCount(long line);
    void RemoveAllLines() { Call(30); }
    bool SetLumRange(double lo, double hi);
    void Refresh() { Call(DISPID_REFRESH); }

    COLORREF GetLinesColor() const { return COLORREF(GetLong(3)); }
    long GetHueHeight() const { return GetLong(6); }
    long GetLumWidth() const { return GetLong(7); }
};
