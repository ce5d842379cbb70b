// Dialog 148: agitation and recirculation durations (s, 5 to 3600) and
// intervals (min, 0 to 1440); a disabled group has all its controls
// disabled. OK refuses a value out of range with the range message.
#pragma once

#include "tessora/machines/MachineHost.h"

#include <QDialog>

class QGroupBox;
class QLineEdit;

class CAgitationDlg : public QDialog {
public:
    explicit CAgitationDlg(const MachineDialogArgs& values, QWidget* parent = nullptr);
    // Checks and takes the values; false (with the message) when one is out
    // of range, the dialog then staying open.
    bool OnOK();
    MachineDialogArgs m_values;

    QLineEdit* Edit(int id) const;
    QGroupBox* Group(int id) const;

private:
    bool Take(QLineEdit* edit, int low, int high, int& out);
};
