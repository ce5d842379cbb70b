// RowPanel40: a list of rows split into up to 32 columns by a separator
// character, with per-column widths, alignment, colours and flags, three
// selection modes, hover bevels, a vertical scroll bar, and cells that
// hold a colour swatch or a registered image instead of text.
#pragma once

#include "controls/common/ControlBase.h"

#include <QImage>

#include <array>
#include <map>
#include <string>
#include <vector>

class QScrollBar;

struct CPanelRow {
    std::string text; // Windows-1252; the columns split by the separator
    std::string data;
    bool selected = false;
};

struct PanelColumn {
    std::int32_t width = -1; // -1: runs to the right edge, ends the columns
    std::int32_t align = 0;  // 1 centre, 2 right; 0x10 vertical centre, 0x20 bottom
    std::int32_t backColor = -1, foreColor = -1;
    bool stretchBmp = false;
    std::int32_t flags = 0; // 1 apply vertical alignment, 2 word wrap
};

class CRowPanelCtrl : public ctl::ControlBase {
public:
    static constexpr int kColumns = 32;
    static constexpr int kScrollBarId = 32765;

    explicit CRowPanelCtrl(QWidget* parent = nullptr);

    void Draw(QPainter& p, const QRect& bounds) override;

    // The methods, as the dispatch interface has them.
    long AddRow(const std::string& text, const std::string& data);
    bool DeleteRow(long row);
    void ResetContent();
    long SetCurSel(long row);
    long GetCurSel() const { return m_listIndex; }
    long GetSelCount() const;
    long GetCount() const { return long(m_rows.size()); }
    void MakeCurSelVisible();
    std::string GetCellText(long row, long col) const;
    void SetCellText(long row, long col, const std::string& text);
    bool GetRowSelected(long row) const;
    void SetRowSelected(long row, bool selected);
    void SetFirstRow(long row);
    long FirstRow() const { return m_firstRow; }
    long VisibleRows() const;
    int RowHeight() const;
    // Images for "$(HBMP)n" cells, by the number the host gives (not 0).
    bool RegisterBitmap(long number, const QImage& image);

    // The field `index` of a row text, or false when the text has none.
    static bool SplitField(const std::string& text, int index, char sep, std::string& out);
    // The row under a point of the client area, -1 for none.
    long RowFromPoint(const QPoint& p) const;
    long ColumnFromX(int x, bool skipUnset) const;
    QScrollBar* ScrollBar() const { return m_scroll; }

protected:
    void OnResetState() override;
    void OnFontChanged() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void AddMembers();
    void Repaint();
    void RepaintRow(long row);
    void PaintRow(QPainter& p, long row, const ctl::WRect& rc, bool selected);
    void PaintEmptyArea(QPainter& p, const ctl::WRect& rc);
    void DrawCellText(QPainter& p, const PanelColumn& col, const ctl::WRect& cell, const QString& text, QColor color);
    void DrawBitmap(QPainter& p, const PanelColumn& col, const ctl::WRect& cell, const QImage& img);
    void SelectRow(long row, bool shift, bool control);
    void SetListIndex(long value);
    void UpdateScrollBar();
    void PlaceScrollBar();
    void ComputeRowHeight();
    QColor Color(std::int32_t c) const;
    int PaintWidth(int width) const;
    void FireMouse(DISPID id, const char* name, QMouseEvent* e);
    bool ValidCol(long c) const { return c >= 0 && c < kColumns; }
    bool ValidRow(long r) const { return r >= 0 && r < long(m_rows.size()); }
    void ColChanged();

    std::vector<CPanelRow> m_rows;
    std::array<PanelColumn, kColumns> m_cols;
    std::int32_t m_selectBackColor = 0, m_selectForeColor = 0, m_backEmptyColor = 0, m_celColor = 0;
    std::int32_t m_bevelLightColor = 0, m_bevelShadowColor = 0;
    std::int32_t m_multiSelect = 0, m_thick = 1, m_thickV = 1, m_bevel = 2, m_upDownMode = 0;
    std::int32_t m_divisionChar = 9, m_defRowHeight = -18;
    bool m_setRedraw = true, m_upDown = false, m_noFocusRect = true, m_advData = false, m_vScrollBar = false;
    long m_firstRow = -1, m_listIndex = -1, m_newIndex = -1, m_hotRow = -1;
    std::map<long, QImage> m_bitmaps;
    QScrollBar* m_scroll = nullptr;
    bool m_scrollUpdating = false;
};
