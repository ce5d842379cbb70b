// Modal dialogs by class name, for dialogs that one part opens and another
// builds: the builder registers a runner under the dialog's class name, the
// opener runs it through plat::DoModal by that name. A name nobody has
// registered yet gives the refusal beep.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

using NamedDialogRunner = std::function<int(QWidget* parent)>;

// Registers (or, with an empty runner, removes) the runner of a dialog.
void RegisterNamedDialog(const std::string& className, NamedDialogRunner runner);
bool IsNamedDialogRegistered(const std::string& className);
// Runs the dialog modally through the prompt seam; no value (after the
// refusal beep) when no such dialog is registered.
std::optional<int> RunNamedDialog(const std::string& className, QWidget* parent);
