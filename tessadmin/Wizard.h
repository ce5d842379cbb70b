// The dispenser wizard's state, shared by its pages and the serial
// settings dialog, and how a page is shown.
#pragma once

#include "tessadmin/TessoraMachine.h"
#include "tessadmin/TessoraSpectro.h"

class QDialog;
class QWidget;

namespace wizard {

// How the last page was left: 0 cancelled or closed, 1 Back, 2 Next,
// 3 Finish.
extern int WizardResult;
// A group slot 1..32, -1 for the no-group choice, 0 before any choice,
// kOwnGroup for the edited machine's own group when it is not loaded here.
extern int WizardGroup;
inline constexpr int kOwnGroup = -2;
// A type index 1..19, 0 before any choice.
extern int WizardDispType;
extern TessoraMachine WizardMachine;
// The instrument the serial dialog edits; null while a machine is edited.
extern TessoraSpectro* WizardSpectro;

void Reset();

// Shows a page modally through the prompt seam under its class name.
void ShowPage(QDialog* page, const char* className);

} // namespace wizard
