// The report list of the pages: a list of rows and columns that keeps one
// CIELAB colour per row. With a swatch column chosen, that column's cell is
// painted in the row's colour and a selected row is painted wholly in its
// colour with black or white text instead of the highlight. It remembers the
// column and direction of the last sort.
#pragma once

#include "chroma/ovChroma.h"
#include "platform/wintypes.h"

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Column formats.
constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;

class CColorListCtrl : public QTreeWidget {
public:
    explicit CColorListCtrl(QWidget* parent = nullptr);
    ~CColorListCtrl() override;

    // The list itself (texts in Windows-1252).
    int InsertColumn(int col, const std::string& heading, int format = LVCFMT_LEFT, int width = -1);
    int GetColumnCount() const { return columnCount(); }
    std::string GetColumnText(int col) const;
    // Inserts a row (its first cell) at `row`, or at the end when `row` is
    // past it; the row's index.
    int InsertItem(int row, const std::string& text);
    BOOL SetItemText(int row, int col, const std::string& text);
    std::string GetItemText(int row, int col) const;
    BOOL SetItemData(int row, LPARAM data);
    LPARAM GetItemData(int row) const;
    int GetItemCount() const { return topLevelItemCount(); }
    BOOL DeleteItem(int row);
    BOOL DeleteAllItems();

    void SetColorColumn(int col) { m_nColorColumn = col; }
    int GetColorColumn() const { return m_nColorColumn; }
    // Inserts a copy of `lab` (or none) at `row` of the row colours; the
    // number of entries.
    int SetItemLab(int row, const LabValue* lab);
    const LabValue* GetItemLab(int row) const;

    int GetSelectedItem() const;
    BOOL SelectItem(int row);
    void SetItemDouble(int row, int col, double value);
    void SetItemInt(int row, int col, int value);

    // The comparison gets the two rows' data and the list, reads the sort
    // column and direction from it and answers <0, 0 or >0.
    using CompareFunc = std::function<int(LPARAM, LPARAM, CColorListCtrl*)>;
    // Same column again: the direction turns; another column: ascending.
    BOOL SortByColumn(int col, const CompareFunc& compare);
    void SetSortAscending(BOOL ascending) { m_bSortAscending = ascending; }
    BOOL IsSortAscending() const { return m_bSortAscending; }
    int GetSortColumn() const { return m_nSortColumn; }

    // The colours a cell is painted in: text and background, as the swatch
    // painting chooses them (invalid colours: the list's own).
    void CellColors(int row, int col, bool selected, QColor* text, QColor* back) const;

private:
    void RowsRemoved(int first, int last);

    BOOL m_bSortAscending = FALSE;
    int m_nSortColumn = -1;
    int m_nColorColumn = -1;
    GammaValues m_Gamma{1.0, 1.0, 1.0};
    MonitorProfile m_Monitor{};
    std::vector<std::unique_ptr<LabValue>> m_Labs;
    std::vector<int> m_ColumnFormat;
    bool m_bReordering = false;
};
