// The shipped program: an operator answers every question; no test control.
#include "tessora/Variant.h"

#include "platform/qt/qtprompt.h"

void InstallVariantPrompts()
{
    plat::InstallQtPromptHandler();
}

std::unique_ptr<QObject> StartVariant(std::function<CMainW*()>)
{
    return nullptr;
}
