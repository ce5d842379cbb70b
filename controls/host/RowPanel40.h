// The host's typed wrapper of the RowPanel40 list control.
#pragma once

#include "controls/host/ControlHost.h"

#include "platform/wintypes.h"

#include <QImage>

// Wraps the control that CRowPanelCtrl implements: the numbers used here are those its AddMembers
// registers, so a change on one side needs the same change on the other. Rows and columns count
// from 0. An index outside the list is no error there: a read gives a default and a write is
// dropped.
class CRowPanel40 : public CControlHost {
    Q_OBJECT
public:
    static constexpr const char* kProgId = "ROWPANEL40.RowPanelCtrl.1";
    static constexpr const char* kClsid = "{EF6E156B-C834-11D3-89A9-0000E87CA344}";

    explicit CRowPanel40(QObject* parent = nullptr) : CControlHost(parent) {}
    bool Create(QWidget* parent, const QRect& rect, int id) { return CreateControl(kClsid, parent, rect, id); }

    short GetBorderStyle() const { return short(GetLong(DISPID_BORDERSTYLE)); }
    void SetBorderStyle(short v) { Put(DISPID_BORDERSTYLE, std::int32_t(v)); }
    COLORREF GetBackColor() const { return COLORREF(GetLong(DISPID_BACKCOLOR)); }
    void SetBackColor(COLORREF c) { Put(DISPID_BACKCOLOR, std::int32_t(c)); }
    COLORREF GetForeColor() const { return COLORREF(GetLong(DISPID_FORECOLOR)); }
    void SetForeColor(COLORREF c) { Put(DISPID_FORECOLOR, std::int32_t(c)); }
    COLORREF GetSelectBackColor() const { return COLORREF(GetLong(1)); }
    void SetSelectBackColor(COLORREF c) { Put(1, std::int32_t(c)); }
    COLORREF GetSelectForeColor() const { return COLORREF(GetLong(2)); }
    void SetSelectForeColor(COLORREF c) { Put(2, std::int32_t(c)); }
    // The redraw switch (the property of DISPID 3).
    void SetRedraw(bool on) { Put(3, on); }
    // 0 is single selection, 1 toggles a row with each click, and 2 works with Shift and Ctrl. The
    // control checks for this range.
    void SetMultiSelect(long v) { Put(4, std::int32_t(v)); }
    // The horizontal text margin.
    void SetThick(long v) { Put(5, std::int32_t(v)); }
    void SetBackEmptyColor(COLORREF c) { Put(6, std::int32_t(c)); }
    // The grid colour.
    void SetCelColor(COLORREF c) { Put(7, std::int32_t(c)); }
    void SetUpDown(bool on) { Put(8, on); }
    void SetUpDownMode(long v) { Put(12, std::int32_t(v)); }
    void SetDivisionChar(short c) { Put(14, std::int32_t(c)); }
    // Must be on for cells such as "$(COL)255" or "$(HBMP)3" to be drawn as a colour or an image;
    // otherwise they show as plain text.
    void SetAdvData(bool on) { Put(15, on); }
    // A positive height is fixed. Zero or a negative number makes the control measure its font
    // instead.
    void SetDefRowHeight(long v) { Put(16, std::int32_t(v)); }
    void SetVScrollBar(bool on) { Put(17, on); }
    void SetThickV(long v) { Put(18, std::int32_t(v)); }
    long GetFirstRow() const { return GetLong(19); }
    // The control limits this to the range from 0 to the last row.
    void SetFirstRow(long v) { Put(19, std::int32_t(v)); }
    long GetListIndex() const { return GetLong(22); }

    // -1 means the column has no colour of its own and takes the control's background.
    COLORREF GetColBackColor(long col) const { return COLORREF(GetLong(32, {std::int32_t(col)})); }
    void SetColBackColor(long col, COLORREF c) { Put(32, std::int32_t(c), {std::int32_t(col)}); }
    long GetColWidth(long col) const { return GetLong(33, {std::int32_t(col)}); }
    // A width of -1 lets the column fill the rest of the row, which hides the columns after it.
    void SetColWidth(long col, long w) { Put(33, std::int32_t(w), {std::int32_t(col)}); }
    void SetColForeColor(long col, COLORREF c) { Put(34, std::int32_t(c), {std::int32_t(col)}); }
    long GetColAlign(long col) const { return GetLong(35, {std::int32_t(col)}); }
    void SetColAlign(long col, long a) { Put(35, std::int32_t(a), {std::int32_t(col)}); }
    std::string GetList(long row) const { return GetString(36, {std::int32_t(row)}); }
    void SetList(long row, const std::string& s) { Put(36, s, {std::int32_t(row)}); }
    std::string GetItemData(long row) const { return GetString(37, {std::int32_t(row)}); }
    void SetItemData(long row, const std::string& s) { Put(37, s, {std::int32_t(row)}); }
    std::string GetCellText(long row, long col) const { return GetString(38, {std::int32_t(row), std::int32_t(col)}); }
    // Missing fields before col are filled in as empty ones.
    void SetCellText(long row, long col, const std::string& s) { Put(38, s, {std::int32_t(row), std::int32_t(col)}); }
    bool GetRowSelected(long row) const { return GetBool(39, {std::int32_t(row)}); }
    void SetRowSelected(long row, bool on) { Put(39, on, {std::int32_t(row)}); }
    // Bit 1 turns on the vertical alignment bits of ColAlign for text, and bit 2 turns on word
    // wrap.
    void SetColFlags(long col, long f) { Put(40, std::int32_t(f), {std::int32_t(col)}); }
    void SetColStretchBmp(long col, bool on) { Put(41, on, {std::int32_t(col)}); }

    long AddRow(const std::string& text, const std::string& data = {});
    bool DeleteRow(long row);
    long GetCurSel();
    void ResetContent() { Call(27); }
    // Returns the index in force afterwards, which can differ from row when row lies past the end.
    long SetCurSel(long row);
    long GetSelCount();
    long GetCount();
    // Does nothing while there is no current row.
    void MakeCurSelVisible() { Call(31); }
    void Refresh() { Call(DISPID_REFRESH); }
    // An image for "$(HBMP)n" cells.
    bool RegisterBitmap(long number, const QImage& image);

signals:
    void ClickCel(long row, long col);
    void ClickCelRight(long row, long col);
    void DoubleClickCel(long row, long col);

protected:
    void OnEvent(DISPID id, const std::string& name, const std::vector<Variant>& args) override;
};
