// Wizard page 1: the colorant group.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class frmWizGroup : public QDialog {
public:
    explicit frmWizGroup(QWidget* parent = nullptr);
    void ShowPicture();
    void cmdNext_Click();

    QListWidget* lstGroup;
    QLabel* picGroup;
    QLabel* lblDescription;
    QPushButton *cmdBack, *cmdNext, *cmdCancel;
};

// The caption and buttons all wizard pages share.
void WizardPageFrame(QDialog* page, int pageNumber, QPushButton*& back, QPushButton*& next, QPushButton*& cancel,
                     class QBoxLayout* buttons);
