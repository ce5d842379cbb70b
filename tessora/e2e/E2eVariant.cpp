// Tessora-e2e: nothing waits for an operator when the trace and
// TESSORA_AUTO_ANSWER ask so, and the test control listens at
// TESSORA_TEST_SOCKET with Tessora's commands.
#include "tessora/Variant.h"

#include "e2e/AutoAnswer.h"
#include "e2e/TestControl.h"
#include "tessora/e2e/TessoraCommands.h"
#include "tessora/shell/ShellTrace.h"

#include "platform/prompt.h"
#include "platform/qt/qtprompt.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// The dialogs TESSORA_RUN_DIALOGS names (comma-separated) run, to be filled
// and closed with the control's "widget" command.
std::set<std::string> NamedDialogs()
{
    std::set<std::string> names;
    const char* value = std::getenv("TESSORA_RUN_DIALOGS");
    std::string list = value ? value : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty())
            names.insert(name);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

std::optional<int> RunDialogs(const plat::PromptRequest& r)
{
    if (std::optional<int> picked = RunPickedDialog(r))
        return picked;
    static const std::set<std::string> named = NamedDialogs();
    if (!named.count(r.dialog) || !r.run)
        return std::nullopt;
    ShellTrace("DIALOG RUN " + r.dialog);
    int result = r.run();
    ShellTrace("DIALOG END " + r.dialog + " " + std::to_string(result));
    return result;
}

} // namespace

void InstallVariantPrompts()
{
    std::optional<int> answer = AutoAnswerFromEnvironment();
    if (ShellTraceOn() && answer)
        InstallAutoAnswers(*answer, [](const std::string& line) { ShellTrace(line); }, RunDialogs);
    else
        plat::InstallQtPromptHandler();
}

std::unique_ptr<QObject> StartVariant(std::function<CMainW*()> mainWindow)
{
    QString path = CTestControl::SocketFromEnvironment();
    if (path.isEmpty())
        return nullptr;
    auto control = std::make_unique<CTestControl>();
    control->SetPictureFolder(CTestControl::PicturesFromEnvironment());
    RegisterTessoraCommands(*control, std::move(mainWindow));
    QString why;
    if (!control->Listen(path, &why)) {
        std::fprintf(stderr, "Tessora-e2e: no test control: %s\n", qPrintable(why));
        ShellTrace("TEST CONTROL refused: " + why.toStdString());
        return nullptr;
    }
    return control;
}
