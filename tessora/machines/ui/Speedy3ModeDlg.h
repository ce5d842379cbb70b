// Dialog 169: the Speedy3 dispense mode. Three large buttons (1025
// gravimetric, 1026 volumetric, 1027 repeated volumetric) end the dialog
// with their id, from which the driver takes mode 0, 1 or 2; Cancel (2)
// ends it with IDCANCEL.
#pragma once

#include <QDialog>

class CSpeedy3ModeDlg : public QDialog {
public:
    explicit CSpeedy3ModeDlg(QWidget* parent = nullptr);
    int m_nMode = -1;
};
