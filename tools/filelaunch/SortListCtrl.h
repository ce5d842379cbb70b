// The chooser's list: one row per document (file, type, language), sorted
// by a column on a click of its header; a second click turns the order.
#pragma once

#include "tools/filelaunch/DocItem.h"

#include <QTreeWidget>

#include <vector>

class CSortListCtrl : public QTreeWidget {
public:
    explicit CSortListCtrl(QWidget* parent = nullptr);

    void SetDocuments(std::vector<const CDocItem*> docs);
    void SortByColumn(int column);

    const CDocItem* DocumentAt(int row) const;
    const CDocItem* SelectedDocument() const;
    int SortColumn() const { return m_sortColumn; }
    bool Ascending() const { return m_ascending; }

    // < 0, 0, > 0 as a sorts before, with or after b in `column`; names,
    // then the column's text, without regard to case.
    static int CompareDocItems(const CDocItem& a, const CDocItem& b, int column);

private:
    void Fill();

    std::vector<const CDocItem*> m_docs;
    int m_sortColumn = -1;
    bool m_ascending = true;
};
