// The shipped tools: an operator answers every question; no test control.
#include "tools/common/ToolVariant.h"

#include "platform/qt/qtprompt.h"

void InstallVariantPrompts()
{
    plat::InstallQtPromptHandler();
}

std::unique_ptr<QObject> StartVariant(const char*)
{
    return nullptr;
}
