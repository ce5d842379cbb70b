// Wizard page 2: the machine type.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class frmWizDisp : public QDialog {
public:
    explicit frmWizDisp(QWidget* parent = nullptr);
    void ShowType();
    // Takes the value for WizardResult: the constructor passes 1 for Back and 2 for Next.
    void Leave(int result);

    QListWidget* lstDisp;
    QLabel* picDisp;
    QLabel* lblDetail;
    QLabel* lblDescription;
    QPushButton *cmdBack, *cmdNext, *cmdCancel;
};
