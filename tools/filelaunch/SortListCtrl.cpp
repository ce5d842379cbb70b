/*
 * Shows documents as rows kept in step with m_docs, a vector of pointers the list does not own.
 * SetDocuments stores the vector and fills the rows in the order given; a header click goes to
 * SortByColumn, which reorders the vector and fills the rows again. Each row carries its index
 * into m_docs, and DocumentAt and SelectedDocument go back to the document through that index.
 */
#include "tools/filelaunch/SortListCtrl.h"

#include <QHeaderView>

#include <algorithm>

CSortListCtrl::CSortListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    setColumnCount(3);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int c) { SortByColumn(c); });
}

void CSortListCtrl::SetDocuments(std::vector<const CDocItem*> docs)
{
    m_docs = std::move(docs);
    Fill();
}

int CSortListCtrl::CompareDocItems(const CDocItem& a, const CDocItem& b, int column)
{
    int c = 0;
    if (column == 1)
        c = QString::compare(a.typeText, b.typeText, Qt::CaseInsensitive);
    else if (column == 2)
        c = QString::compare(a.languageText, b.languageText, Qt::CaseInsensitive);
    // Equal types or languages fall back to the name, and column 0 arrives here with c still 0.
    if (c == 0)
        c = QString::compare(a.DisplayName(), b.DisplayName(), Qt::CaseInsensitive);
    return c;
}

void CSortListCtrl::SortByColumn(int column)
{
    if (column == m_sortColumn) {
        m_ascending = !m_ascending;
    } else {
        m_sortColumn = column;
        m_ascending = true;
    }
    // Read before the sort: the rows hold indexes into m_docs, which would name other documents
    // once the vector is reordered.
    const CDocItem* selected = SelectedDocument();
    std::stable_sort(m_docs.begin(), m_docs.end(), [this](const CDocItem* a, const CDocItem* b) {
        int c = CompareDocItems(*a, *b, m_sortColumn);
        // Turning the sign also turns the name order among equal texts.
        return m_ascending ? c < 0 : c > 0;
    });
    Fill();
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (DocumentAt(i) == selected)
            setCurrentItem(topLevelItem(i));
}

void CSortListCtrl::Fill()
{
    clear();
    for (size_t i = 0; i < m_docs.size(); ++i) {
        const CDocItem* d = m_docs[i];
        auto* row = new QTreeWidgetItem(this);
        row->setText(0, d->DisplayName());
        row->setIcon(0, d->GetIcon());
        row->setText(1, d->typeText);
        row->setText(2, d->languageText);
        row->setData(0, Qt::UserRole, qulonglong(i));
    }
}

const CDocItem* CSortListCtrl::DocumentAt(int row) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return nullptr;
    return m_docs[size_t(item->data(0, Qt::UserRole).toULongLong())];
}

const CDocItem* CSortListCtrl::SelectedDocument() const
{
    QList<QTreeWidgetItem*> sel = selectedItems();
    if (sel.isEmpty())
        return nullptr;
    return DocumentAt(indexOfTopLevelItem(sel.front()));
}
