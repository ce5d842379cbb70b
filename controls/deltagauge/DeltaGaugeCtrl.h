// ovDeltaGauge: measured colours around a reference, on a chroma plane
// (X, Y) beside a lightness bar (L), with a tolerance ellipse and band.
#pragma once

#include "controls/common/ControlBase.h"

#include "chroma/ovChroma.h"

#include <QImage>

#include <vector>

// One type serves both the measured points in m_points and the reference in m_ref. A default one
// is colour 0 at the origin, which is how m_ref starts.
struct CGaugePoint {
    std::uint32_t color = 0;
    double L = 0, X = 0, Y = 0;
};

class CovDeltaGaugeCtrl : public ctl::ControlBase {
public:
    explicit CovDeltaGaugeCtrl(QWidget* parent = nullptr);

    void Draw(QPainter& p, const QRect& bounds) override;

    // The methods, as the dispatch interface has them.
    long AddPoint(std::uint32_t col, double l, double x, double y);
    long RemovePoint(long i);
    long GetPointFromColor(std::uint32_t col) const;
    std::uint32_t GetPointColor(long i) const;
    bool SetPointColor(long i, std::uint32_t col);
    bool GetPoint(long i, double* l, double* x, double* y) const;
    bool SetPoint(long i, double l, double x, double y);
    // The reference is a plain member that exists from construction, so it takes no index and has
    // no result to check, unlike SetPoint.
    void SetRefPoint(double l, double x, double y);
    void GetRefPoint(double* l, double* x, double* y) const;
    long GetPointCount() const { return long(m_points.size()); }
    void RemoveAll();
    std::uint32_t GetRefPointColor() const;

    // The half range of the plane, in scale units (tests).
    int HalfRange() const;
    bool PlaneCacheDirty() const { return m_planeDirty; }
    bool BarCacheDirty() const { return m_barDirty; }

protected:
    void OnResetState() override;

private:
    void Changed();
    void Repaint();
    LabValue RefLab() const;
    QColor RefColor(double dL = 0) const;
    void DrawPlane(QPainter& p, ctl::WRect P);
    void DrawBar(QPainter& p, ctl::WRect Q);
    void DrawPlaneGradient(QPainter& p, ctl::WRect P);
    void DrawBarGradient(QPainter& p, ctl::WRect Q);
    void Circle(QPainter& p, int x, int y, int r, std::uint32_t fill);

    std::int32_t m_planeXYWidth = 100, m_borderSpace = 2, m_pointRadius = 5, m_limitPerc = 0;
    // The default ranges are symmetric about 0, from -1 to 1 on each of the three axes.
    double m_lMin = -1, m_lMax = 1, m_xMin = -1, m_xMax = 1, m_yMin = -1, m_yMax = 1;
    bool m_lockRedraw = false, m_showAxesVal = true;
    std::string m_textX = "C", m_textY = "H";
    // Red, green and blue are equal in this grey, so it reads the same in either byte order.
    // Another default would have to respect the order the drawing code expects.
    std::int32_t m_lAreaColor = 0xC0C0C0, m_limitColor = 0xC0C0C0;
    std::int32_t m_renderMode = 0, m_renderType = 0;

    std::vector<CGaugePoint> m_points;
    CGaugePoint m_ref;
    MonitorProfile m_monitor{};
    GammaValues m_gamma{1, 1, 1};
    QImage m_planeCache, m_barCache;
    // Both flags start true because the two images start null: nothing has been rendered that a
    // first draw could reuse. The plane and the bar have separate flags, so one can be stale
    // without the other.
    bool m_planeDirty = true, m_barDirty = true;
};
