// Where an update comes from: a removable medium, a folder, or an outside
// program's folder.
#pragma once

#include <QDialog>

#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CUpdateSourceDlg : public QDialog {
public:
    // `mounts` is read for the removable media (tests pass a file of theirs).
    explicit CUpdateSourceDlg(QWidget* parent = nullptr, const std::string& mounts = "/proc/mounts");

    // 0 for a drive or folder, the program's item data for a program, -1
    // until OK.
    int m_nChoice = -1;
    bool m_bOnlyNewer = true;
    std::string m_strPath;

    void SelectSource(int id); // 1005, 1006 or 1007
    void accept() override;

private:
    void ProgramChanged();
    QButtonGroup* m_pRadios;
    QComboBox* m_pDrives;
    QComboBox* m_pPrograms;
    QLineEdit* m_pProgramDir;
    QPushButton* m_pProgramBrowse;
    QLineEdit* m_pFolder;
    QPushButton* m_pFolderBrowse;
    QCheckBox* m_pOnlyNewer;
};
