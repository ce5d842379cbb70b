/*
 * Asks for one of three modes and reports the answer as the dialog's result code. A static
 * initialiser enters a factory under the class name in the host's dialog table, so callers reach
 * the dialog by name without including its header. The factory destroys the dialog on return, so
 * the caller gets the button's id and not m_nMode.
 */
#include "tessora/machines/ui/Speedy3ModeDlg.h"

#include "tessora/machines/MachineHost.h"
#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellDialogs.h"
#include "tessora/shell/TessoraShell.h"

#include "platform/prompt.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

CSpeedy3ModeDlg::CSpeedy3ModeDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(MachineQText(407));
    auto* lay = new QGridLayout(this);
    // Icons 175 to 177 beside the buttons: the weight, the measure and the
    // repeated measure.
    const QStyle::StandardPixmap icons[3] = {QStyle::SP_DriveHDIcon, QStyle::SP_FileDialogContentsView,
                                             QStyle::SP_BrowserReload};
    for (int i = 0; i < 3; ++i) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QString::number(175 + i));
        icon->setPixmap(style()->standardIcon(icons[i]).pixmap(32, 32));
        QPushButton* b = MachineButton(this, 1025 + i, 408 + i);
        b->setMinimumSize(240, 48);
        lay->addWidget(icon, i, 0);
        lay->addWidget(b, i, 1);
        // The click handler runs long after the loop has ended, so i and id are captured by value.
        // The middle button, i = 1, has icon 176, text 409, id 1026 and mode 1.
        const int id = 1025 + i;
        connect(b, &QPushButton::clicked, this, [this, i, id] {
            m_nMode = i;
            done(id);
        });
    }
    QPushButton* cancel = MachineButton(this, 2, 9);
    lay->addWidget(cancel, 3, 1, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    ApplyDialogFont(this);
}

namespace {

const bool s_registered = [] {
    Host().dialogs["CSpeedy3ModeDlg"] = [](MachineDialogArgs& a) {
        QWidget* parent = a.owner.Window();
        // Without an owner window the dialog is parented to the main window, if there is a shell.
        if (!parent)
            if (CTessoraShell* shell = TheShell())
                parent = shell->MainWindow();
        CSpeedy3ModeDlg dlg(parent);
        return dlg.exec();
    };
    return true;
}();

} // namespace
