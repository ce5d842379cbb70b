// Tessora-e2e: nothing waits for an operator when the trace and
// TESSORA_AUTO_ANSWER ask so, and the test control listens at
// TESSORA_TEST_SOCKET with Tessora's commands.
#include "tessora/Variant.h"

#include "e2e/AutoAnswer.h"
#include "e2e/TestControl.h"
#include "tessora/e2e/TessoraCommands.h"
#include "tessora/shell/ShellTrace.h"

#include "platform/qt/qtprompt.h"

#include <cstdio>

void InstallVariantPrompts()
{
    std::optional<int> answer = AutoAnswerFromEnvironment();
    if (ShellTraceOn() && answer)
        InstallAutoAnswers(*answer, [](const std::string& line) { ShellTrace(line); }, RunPickedDialog);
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
