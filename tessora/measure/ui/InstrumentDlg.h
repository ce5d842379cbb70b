// The instrument choice of the configuration page: the display names of
// the instrument table, the configured key preselected; OK writes the
// chosen key to TESSORA.INI [Options] Instrument ("NONE" when none is
// chosen).
#pragma once

#include <QDialog>

#include <string>

class QListWidget;

class CInstrumentDlg : public QDialog {
public:
    CInstrumentDlg(QWidget* parent, std::string iniFile);

    // The row of the table to show chosen (-1 none).
    void Select(int row);
    int Selected() const;
    void accept() override;

    std::string m_strKey; // after OK: what was written

private:
    std::string m_strIni;
    QListWidget* m_pList;
};
