/*
 * A list control with the Windows list calls on top of QTreeWidget, whose rows can each carry a
 * Lab colour. Texts and row data live in the tree items, the colours in m_Labs by row index, so
 * whatever moves or removes rows must do the same to m_Labs. InsertItem() adds no colour;
 * SetItemLab() for the same row follows it. For painting, SwatchDelegate asks CellColors(), which
 * converts the Lab value with the monitor and gamma data read in the constructor.
 */
#include "tessora/widgets/ColorListCtrl.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDataRole = Qt::UserRole + 1;

// The lowest byte is red: 0x0000FF is pure red, 0xFF0000 pure blue.
QColor FromColorRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

Qt::Alignment AlignOf(int format)
{
    switch (format) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Paints the swatch cells and the selected rows in the rows' colours.
class SwatchDelegate : public QStyledItemDelegate {
public:
    explicit SwatchDelegate(CColorListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_list->GetColorColumn() < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        QColor text, back;
        m_list->CellColors(index.row(), index.column(), selected, &text, &back);
        // The copy is filled with the cell's text, font and alignment, which the drawing of a
        // selected row below takes from it.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* w = option.widget;
        if (!selected) {
            // The swatch cell: its colour under the ordinary drawing.
            if (back.isValid()) {
                painter->fillRect(option.rect, back);
                opt.backgroundBrush = back;
            }
            QStyledItemDelegate::paint(painter, opt, index);
            return;
        }
        // A selected row: wholly in its colour, black or white text, and no
        // highlight of the style's.
        painter->save();
        // The fill covers the whole cell, the text only the inner rectangle the style gives, so no
        // gap shows between the columns' colours.
        painter->fillRect(option.rect, back);
        QStyle* style = w ? w->style() : QApplication::style();
        QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        painter->setPen(text);
        painter->setFont(opt.font);
        QString shown = opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textRect.width());
        painter->drawText(textRect, int(opt.displayAlignment) | Qt::TextSingleLine, shown);
        painter->restore();
    }

private:
    CColorListCtrl* m_list;
};

// With a swatch column no focus frame is laid over the rows: some styles
// fill it with a tint that would change a selected row's colour.
class SwatchStyle : public QProxyStyle {
public:
    // QWidget::setStyle() does not take ownership, so the list becomes the parent and deletes the
    // style.
    explicit SwatchStyle(CColorListCtrl* list) : m_list(list) { setParent(list); }
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        if (pe == PE_FrameFocusRect && m_list->GetColorColumn() >= 0)
            return;
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

private:
    CColorListCtrl* m_list;
};

} // namespace

CColorListCtrl::CColorListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    // The library's defaults stand when nothing is stored.
    ovReadRegister(&m_Monitor, &m_Gamma);
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    setItemDelegate(new SwatchDelegate(this));
    setStyle(new SwatchStyle(this));
    // Rows removed by any route take their colours with them.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Only top-level rows have colours. During SortByColumn() the rows are taken out
                // and put back while it holds the colours itself, so nothing may be erased then.
                if (!parent.isValid() && !m_bReordering)
                    RowsRemoved(first, last);
            });
}

CColorListCtrl::~CColorListCtrl()
{
    // Empties the list while m_Labs still exists; the base class's destructor runs after the
    // members are gone.
    DeleteAllItems();
}

int CColorListCtrl::InsertColumn(int col, const std::string& heading, int format, int width)
{
    int n = columnCount();
    // A position out of range is moved to the nearest end, and the position really used is
    // returned: with 3 columns, 9 becomes 3.
    col = std::clamp(col, 0, n);
    QTreeWidgetItem* head = headerItem();
    QStringList labels;
    for (int i = 0; i < n; ++i)
        labels << head->text(i);
    labels.insert(col, plat::ToQ(heading));
    // m_ColumnFormat runs parallel to the columns; InsertItem() reads it for each cell it aligns.
    m_ColumnFormat.insert(m_ColumnFormat.begin() + col, format);
    setColumnCount(n + 1);
    // Cells of existing rows move right with their column.
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* it = topLevelItem(r);
        // Goes from the right so that no text is overwritten before it is copied: with 3 columns
        // and col 1, cell 3 takes 2, cell 2 takes 1, then cell 1 is blanked. The row's data stays
        // at column 0, where GetItemData() reads it.
        for (int c = n; c > col; --c)
            it->setText(c, it->text(c - 1));
        it->setText(col, QString());
    }
    setHeaderLabels(labels);
    // Every heading is aligned again, as those right of the new column have moved by one.
    for (int c = 0; c <= n; ++c)
        head->setTextAlignment(c, AlignOf(m_ColumnFormat[size_t(c)]));
    // A negative width leaves the column at Qt's default.
    if (width >= 0)
        setColumnWidth(col, width);
    return col;
}

std::string CColorListCtrl::GetColumnText(int col) const
{
    if (col < 0 || col >= columnCount())
        return {};
    // The heading as a 256-character buffer holds it.
    std::string s = plat::FromQ(headerItem()->text(col));
    if (s.size() > 255)
        s.resize(255);
    return s;
}

int CColorListCtrl::InsertItem(int row, const std::string& text)
{
    // The row is clamped like a column in InsertColumn(), so callers should go on with the
    // returned index.
    row = std::clamp(row, 0, topLevelItemCount());
    auto* it = new QTreeWidgetItem;
    for (int c = 0; c < columnCount(); ++c)
        it->setTextAlignment(c, AlignOf(m_ColumnFormat[size_t(c)]));
    it->setText(0, plat::ToQ(text));
    insertTopLevelItem(row, it);
    return row;
}

BOOL CColorListCtrl::SetItemText(int row, int col, const std::string& text)
{
    QTreeWidgetItem* it = topLevelItem(row);
    if (!it || col < 0 || col >= columnCount())
        return FALSE;
    it->setText(col, plat::ToQ(text));
    return TRUE;
}

std::string CColorListCtrl::GetItemText(int row, int col) const
{
    QTreeWidgetItem* it = topLevelItem(row);
    return it ? plat::FromQ(it->text(col)) : std::string();
}

BOOL CColorListCtrl::SetItemData(int row, LPARAM data)
{
    QTreeWidgetItem* it = topLevelItem(row);
    if (!it)
        return FALSE;
    // Kept under a role of its own in column 0, apart from the text, and as 64 bits so that a
    // pointer fits.
    it->setData(0, kDataRole, QVariant::fromValue<qlonglong>(qlonglong(data)));
    return TRUE;
}

LPARAM CColorListCtrl::GetItemData(int row) const
{
    QTreeWidgetItem* it = topLevelItem(row);
    // A missing row and a row without data both give 0.
    return it ? LPARAM(it->data(0, kDataRole).toLongLong()) : 0;
}

BOOL CColorListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= topLevelItemCount())
        return FALSE;
    // takeTopLevelItem() hands the item over to the caller, hence the delete; its removal signal
    // drops the row's colour through RowsRemoved().
    delete takeTopLevelItem(row);
    return TRUE;
}

BOOL CColorListCtrl::DeleteAllItems()
{
    clear();
    // clear() resets the model instead of announcing removed rows, so RowsRemoved() does not run
    // and the colours are dropped here.
    m_Labs.clear();
    return TRUE;
}

void CColorListCtrl::RowsRemoved(int first, int last)
{
    // m_Labs can be shorter than the list; rows past its end have no colour to lose.
    if (first < 0 || size_t(first) >= m_Labs.size())
        return;
    // last is inclusive: first 1 and last 2 of five colours give end 3, and entries 1 and 2 go.
    size_t end = std::min(m_Labs.size(), size_t(last) + 1);
    m_Labs.erase(m_Labs.begin() + first, m_Labs.begin() + long(end));
}

int CColorListCtrl::SetItemLab(int row, const LabValue* lab)
{
    size_t at = std::min(m_Labs.size(), size_t(std::max(row, 0)));
    // Inserts, never replaces: with three colours, a new one at row 1 moves the old 1 and 2 to 2
    // and 3. Call it once for each inserted row, with null for a row without a colour, so that the
    // indexes stay in step. The value is copied; the result is the new number of entries.
    m_Labs.insert(m_Labs.begin() + long(at), lab ? std::make_unique<LabValue>(*lab) : nullptr);
    return int(m_Labs.size());
}

const LabValue* CColorListCtrl::GetItemLab(int row) const
{
    if (row < 0 || size_t(row) >= m_Labs.size())
        return nullptr;
    // The list keeps ownership; the pointer lasts until the row is removed, and a sort does not
    // change it.
    return m_Labs[size_t(row)].get();
}

int CColorListCtrl::GetSelectedItem() const
{
    for (int r = 0; r < topLevelItemCount(); ++r)
        if (topLevelItem(r)->isSelected())
            return r;
    return -1;
}

BOOL CColorListCtrl::SelectItem(int row)
{
    if (row < 0 || row >= topLevelItemCount())
        return FALSE;
    QTreeWidgetItem* it = topLevelItem(row);
    // Makes the row current as well as selected, so the keyboard goes on from it.
    setCurrentItem(it);
    it->setSelected(true);
    return TRUE;
}

void CColorListCtrl::SetItemDouble(int row, int col, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.02f", value);
    // The point stays a point whatever the locale.
    for (char* p = buf; *p; ++p)
        if (*p == ',')
            *p = '.';
    SetItemText(row, col, buf);
}

void CColorListCtrl::SetItemInt(int row, int col, int value)
{
    SetItemText(row, col, std::to_string(value));
}

BOOL CColorListCtrl::SortByColumn(int col, const CompareFunc& compare)
{
    // A new column starts ascending, the same column again turns the direction round. This happens
    // even without a compare function, when the rows stay as they are.
    if (col != m_nSortColumn) {
        m_nSortColumn = col;
        m_bSortAscending = TRUE;
    } else
        m_bSortAscending = !m_bSortAscending;
    if (!compare)
        return FALSE;

    // Each row keeps its colour through the sort.
    struct Row {
        QTreeWidgetItem* item;
        std::unique_ptr<LabValue> lab;
        LPARAM data;
    };
    // Taking the items out loses the current row and the selection. The items themselves are not
    // deleted, so these pointers serve to restore both at the end.
    QTreeWidgetItem* current = currentItem();
    QList<QTreeWidgetItem*> selected = selectedItems();
    std::vector<Row> rows;
    m_bReordering = true;
    const int n = topLevelItemCount();
    for (int r = 0; r < n; ++r) {
        // Data and colours are collected before any row is taken out, while the indexes still
        // match. m_Labs keeps its length and is refilled below in the new order.
        Row row{nullptr, nullptr, GetItemData(r)};
        if (size_t(r) < m_Labs.size())
            row.lab = std::move(m_Labs[size_t(r)]);
        rows.push_back(std::move(row));
    }
    // From the last row up, so that the indexes of the remaining rows stay valid.
    for (int r = n - 1; r >= 0; --r)
        rows[size_t(r)].item = takeTopLevelItem(r);
    // Equal rows keep their former order. The sort itself ignores m_bSortAscending; compare
    // receives the list and decides the direction. The list is empty at this point, so compare has
    // to work from the data values, not from rows.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return compare(a.data, b.data, this) < 0; });
    for (int r = 0; r < n; ++r) {
        addTopLevelItem(rows[size_t(r)].item);
        if (size_t(r) < m_Labs.size())
            m_Labs[size_t(r)] = std::move(rows[size_t(r)].lab);
    }
    m_bReordering = false;
    if (current)
        setCurrentItem(current);
    for (QTreeWidgetItem* it : selected)
        it->setSelected(true);
    return TRUE;
}

void CColorListCtrl::CellColors(int row, int col, bool selected, QColor* text, QColor* back) const
{
    *text = QColor();
    *back = QColor();
    // Invalid colours tell the delegate to leave the drawing to the style.
    if (m_nColorColumn < 0)
        return;
    const LabValue* lab = GetItemLab(row);
    // A selected row is coloured in every column: white on black without a Lab value, otherwise on
    // its own colour, with black text only above L 60; 60 itself still gives white, 61 black.
    if (selected) {
        if (!lab) {
            *text = Qt::white;
            *back = Qt::black;
            return;
        }
        *text = lab->L > 60 ? QColor(Qt::black) : QColor(Qt::white);
        *back = FromColorRef(ovLabToRGB(lab, &m_Monitor, &m_Gamma, nullptr));
        return;
    }
    // In an unselected row only the swatch cell is coloured, and only when the row has a Lab
    // value.
    if (col == m_nColorColumn && lab)
        *back = FromColorRef(ovLabToRGB(lab, &m_Monitor, &m_Gamma, nullptr));
}
