/*
 * Holds the state the wizard's pages share, returns it to nothing chosen, and runs a page as a
 * modal dialog.
 */
#include "tessadmin/Wizard.h"

#include "tessadmin/KitHelpers.h"

#include "platform/prompt.h"

#include <QDialog>

namespace wizard {

int WizardResult = 0;
int WizardGroup = 0;
int WizardDispType = 0;
TessoraMachine WizardMachine;
TessoraSpectro* WizardSpectro = nullptr;

void Reset()
{
    WizardResult = 0;
    WizardGroup = 0;
    WizardDispType = 0;
    WizardMachine.SetEmpty();
    // Only the pointer is dropped; the instrument is not deleted.
    WizardSpectro = nullptr;
}

void ShowPage(QDialog* page, const char* className)
{
    page->setObjectName(className);
    KitTrace(std::string("FORM ") + className);
    // The dialog's return value is ignored; WizardResult tells how a page was left.
    plat::DoModal(
        className, [page] { return page->exec(); }, page->parentWidget());
}

} // namespace wizard
