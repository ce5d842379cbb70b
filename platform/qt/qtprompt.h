// The application's handler of the prompt seam: message boxes as
// QMessageBox with the Windows button sets and answers, modal dialogs run,
// the beep through Qt. Tests install plat::ScriptedPrompts instead.
#pragma once

namespace plat {

// Installs the Qt handler (needs a QApplication). A request made on another
// thread is shown on the user-interface thread, the caller waiting for the
// answer.
void InstallQtPromptHandler();

} // namespace plat
