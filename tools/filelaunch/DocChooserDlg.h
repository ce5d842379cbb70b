// The chooser shown when several documents match: a list with file, type
// and language, OK and Cancel.
#pragma once

#include "tools/filelaunch/DocItem.h"

#include <QDialog>

#include <memory>
#include <vector>

class CSortListCtrl;
class QPushButton;

class CDocChooserDlg : public QDialog {
public:
    explicit CDocChooserDlg(const std::vector<std::unique_ptr<CDocItem>>& docs, QWidget* parent = nullptr);

    // The document chosen with OK (the selected row when the dialog was
    // answered without running), or none.
    const CDocItem* Chosen() const;
    CSortListCtrl* List() const { return m_list; }
    void OnOK();

private:
    void OnInitDialog(const std::vector<std::unique_ptr<CDocItem>>& docs);

    CSortListCtrl* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    const CDocItem* m_chosen = nullptr;
};
