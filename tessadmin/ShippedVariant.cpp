// The shipped kit: a technician answers every question; no test control.
#include "tessadmin/KitVariant.h"

#include "platform/qt/qtprompt.h"

void InstallKitPrompts()
{
    plat::InstallQtPromptHandler();
}

std::unique_ptr<QObject> StartKitVariant()
{
    return nullptr;
}
