#include "tessora/machines/MachineText.h"

#include "tessora/core/TessoraApp.h"

namespace {

const char* Fallback(int n)
{
    switch (n) {
    case 9:
        return "Cancel";
    case 45:
        return "Tessora";
    case 54:
        return "Can shelf";
    case 68:
        return "Insert the can";
    case 69:
        return "no canister holds this colorant";
    case 75:
        return "the canister would run empty";
    case 76:
        return "Some canisters fall below their reserve. Dispense anyway?";
    case 94:
        return "OK";
    case 137:
        return "Lower the shelf";
    case 138:
        return "Ignore";
    case 141:
        return "Initialise the dispenser?";
    case 142:
        return "Raise the shelf";
    case 143:
        return "Move the shelf to...";
    case 161:
        return "Agitation and recirculation";
    case 162:
        return "Agitation";
    case 163:
        return "Recirculation";
    case 164:
        return "Duration:";
    case 165:
        return "Repeat every:";
    case 166:
        return "sec.";
    case 167:
        return "min.";
    case 334:
        return "Choice of the dispensing machine";
    case 366:
        return "Open the machine %s?";
    default:
        return "";
    }
}

} // namespace

std::string MachineText(int n)
{
    if (CTessoraApp* app = TheApp()) {
        const std::string& t = app->GetText(n);
        if (!t.empty())
            return t;
    }
    return Fallback(n);
}
