/*
 * Keeps one map from class name to runner: registration fills it, and running a dialog looks the
 * name up and passes the runner's int back through plat::DoModal.
 */
#include "tessora/shell/NamedDialogs.h"

#include "tessora/shell/ShellTrace.h"

#include "platform/prompt.h"

#include <map>

namespace {

// A static inside the function is built on the first call, so registrations made during static
// initialisation still find the map ready.
std::map<std::string, NamedDialogRunner>& Runners()
{
    static std::map<std::string, NamedDialogRunner> runners;
    return runners;
}

} // namespace

void RegisterNamedDialog(const std::string& className, NamedDialogRunner runner)
{
    if (runner)
        Runners()[className] = std::move(runner);
    else
        Runners().erase(className);
}

bool IsNamedDialogRegistered(const std::string& className)
{
    return Runners().count(className) != 0;
}

std::optional<int> RunNamedDialog(const std::string& className, QWidget* parent)
{
    auto it = Runners().find(className);
    if (it == Runners().end()) {
        plat::Beep();
        ShellTrace("BEEP no dialog " + className);
        return std::nullopt;
    }
    // The copy keeps the callable alive should the dialog replace or remove its own registration
    // while it runs.
    NamedDialogRunner runner = it->second;
    return plat::DoModal(
        className, [&] { return runner(parent); }, parent);
}
