// The serial tool launcher: starts the serial terminal (or any program the
// technician picks) on its own, with no arguments and without a shell.
#pragma once

#include "tessadmin/KitForm.h"

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Starts `path` as the shell's "open" would: a program with an empty
// argument list (a "NAME.EXE" resolves to our program NAME), any other file
// in the desktop's default application with its path as the one argument.
// Never waits for it; the started program is reaped by the system. False
// for an empty or missing path, or when nothing could be started.
bool OpenProgramOrDocument(const std::string& path);

class frmOptions : public KitForm {
public:
    frmOptions();
    void FormLoad() override;
    void cmdLinkToolBrowse_Click();
    // Beeps when the program cannot be started.
    void cmdLinkToolRun_Click();

    QLabel* picTessAdmin;
    QGroupBox* fraLinkTool;
    QLabel* lblLinkTool;
    QLineEdit* txtLinkTool;
    QPushButton *cmdLinkToolBrowse, *cmdLinkToolRun, *cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;
};
