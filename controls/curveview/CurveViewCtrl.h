// ovCurveView: curves of a value (reflectance in percent by default)
// against wavelength, over a plot with axes, grid, labels, a hue band, a
// lightness band and a legend of curve names.
#pragma once

#include "controls/common/ControlBase.h"

#include <QImage>

#include <vector>

struct CCurvePoint {
    std::int32_t x = 0; // nm
    double y = 0;
};

struct CCurveLine {
    std::uint32_t color = 0;
    std::string text;
    std::vector<CCurvePoint> points;
};

class COvCurveViewCtrl : public ctl::ControlBase {
public:
    explicit COvCurveViewCtrl(QWidget* parent = nullptr);

    void Draw(QPainter& p, const QRect& bounds) override;

    long AddLine(std::uint32_t color, const std::string& text);
    long RemoveLine(long line);
    long GetLineFormText(const std::string& text) const;
    long GetLineFormColor(std::uint32_t color) const;
    long AddLinePoint(long line, long x, double y);
    long RemoveLinePoint(long line, long point);
    bool GetLinePoint(long line, long point, std::int32_t* x, double* y) const;
    bool SetLinePoint(long line, long point, long x, double y);
    long GetLineCount() const { return long(m_lines.size()); }
    long GetLinePointCount(long line) const;
    bool GetLumRange(double* lo, double* hi) const;
    bool SetLumRange(double lo, double hi);
    bool GetLinesLumRange(double* lo, double* hi) const;
    void RemoveAllLines();

    // The plot rectangle for bounds (tests).
    QRect PlotRect(QPainter& p, const QRect& bounds) const;

protected:
    void OnResetState() override;

private:
    void Changed();
    void Repaint();
    bool ValidLine(long i) const { return i >= 0 && i < long(m_lines.size()); }

    std::int32_t m_verticalLines = 3, m_horizontalLines = 4, m_linesColor = 0x808080, m_axesColor = 0;
    std::int32_t m_hueHeight = 10, m_lumWidth = 10, m_borderSpace = 5;
    bool m_showAxesVal = true, m_lockRedraw = false, m_showLineText = true;
    ctl::FontDesc m_lineTextFont;
    std::string m_lumText = "R(%)";

    std::vector<CCurveLine> m_lines;
    long m_xMin = 400, m_xMax = 700;
    double m_yMin = 0, m_yMax = 100;
    int m_precision = 2;
    std::string m_xTitle;
    QImage m_hueBand, m_lumBand; // bitmaps 201 and 202
};
