// setup-e2e's own commands:
//   page               the class of the page shown (CWelcomeDlg, ...)
//   language <name>    picks the language of that name on the welcome page
//   next, finish, cancel   the wizard's buttons, queued like a click
//   browse <folder>    chooses that folder in the open folder browser
//   result             the installation's result (0 to 3) and completed steps
#include "setup/SetupApp.h"
#include "setup/SetupHelpers.h"
#include "setup/SetupWizard.h"

#include "tools/common/e2e/ToolControl.h"

#include "e2e/TestControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QTimer>

#include <cstdlib>
#include <cstring>

namespace {

// The variant acts as a user without root when the test asks for it.
bool NotRootFromEnvironment()
{
    const char* v = std::getenv("TESSORA_SETUP_NOT_ROOT");
    return v && std::strcmp(v, "1") == 0;
}
const bool g_notRootSeam = (g_SetupNotRootSeam = &NotRootFromEnvironment, true);

CSetupWizard* Wizard()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<CSetupWizard*>(w))
            return s;
    return nullptr;
}

QString Press(QWizard::WizardButton which)
{
    CSetupWizard* w = Wizard();
    if (!w)
        return "ERR no wizard";
    QAbstractButton* b = w->button(which);
    if (!b->isVisible() || !b->isEnabled())
        return "ERR disabled";
    QTimer::singleShot(0, b, [b] { b->click(); });
    return "OK";
}

} // namespace

void RegisterToolCommands(CTestControl& control)
{
    control.Register("page", [](const QString&) {
        CSetupWizard* w = Wizard();
        return w ? w->PageName() : QString("none");
    });
    control.Register("language", [](const QString& name) {
        CSetupWizard* w = Wizard();
        auto* list = w ? w->findChild<QListWidget*>("languages") : nullptr;
        if (!list)
            return QString("ERR no list");
        auto found = list->findItems(name, Qt::MatchFixedString);
        if (found.isEmpty())
            return QString("ERR no such language");
        list->setCurrentItem(found.first());
        return QString("OK");
    });
    control.Register("next", [](const QString&) { return Press(QWizard::NextButton); });
    control.Register("finish", [](const QString&) { return Press(QWizard::FinishButton); });
    control.Register("cancel", [](const QString&) { return Press(QWizard::CancelButton); });
    control.Register("browse", [](const QString& folder) {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                    dlg = d;
        if (!dlg)
            return QString("ERR no folder browser");
        if (QDir(folder).exists()) {
            // Opened in the folder with nothing selected: the folder itself.
            dlg->setDirectory(folder);
            dlg->selectFile(QString());
        } else {
            // A new folder: typed as a name in its parent.
            QDir parent(folder);
            const QString name = parent.dirName();
            if (!parent.cdUp())
                return QString("ERR no such folder");
            dlg->setDirectory(parent);
            dlg->selectFile(name);
        }
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
        return QString("OK");
    });
    control.Register("result", [](const QString&) {
        const CSetupConfig& c = App().m_Config;
        return QString("result=%1 steps=%2").arg(c.m_Result).arg(c.m_CompletedSteps);
    });
}
