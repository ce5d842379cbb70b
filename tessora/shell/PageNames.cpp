/*
 * Maps command ids to page class names in one table, scanned forwards for a lookup and listed
 * whole for the set of commands. Names instead of classes let the shell refer to pages it does not
 * include.
 */
#include "tessora/shell/PageNames.h"

#include "tessora/shell/ConfigChild.h"
#include "tessora/shell/ShellCommands.h"

#include <iterator>

namespace {

struct CommandPage {
    UINT id;
    const char* page;
};

// The first entry with a matching id wins, so an id belongs here once. A page may appear under
// several ids, as CCanisterChild does.
const CommandPage kPages[] = {
    {kCmdCredits, "CCreditsChild"},
    {kCmdManualFormulas, "CManChild"},
    {kCmdConfiguration, "CConfigChild"},
    {kCmdTinting, "CTintoChild"},
    {kCmdSpectro, "CSpecMenuChild"},
    {kCmdColorSearch, "CColorSearchChild"},
    {CConfigChild::kCmdPrices, "CPriceChild"},
    {CConfigChild::kCmdCanisters, "CCanisterChild"},
    {CConfigChild::kCmdStatistics, "CStatChild"},
    {2903, "CCanisterChild"}, // CTintoChild::kCmdCanisters (the page sits above the shell)
};

} // namespace

const char* PageOfCommand(UINT id)
{
    for (const CommandPage& p : kPages)
        if (p.id == id)
            return p.page;
    return nullptr;
}

// The wizard is a sequence, so its command is not in kPages and PageOfCommand gives null for it.
const std::vector<const char*>& ColorWizardPages()
{
    static const std::vector<const char*> pages{"CProdChild", "CChoiseChild", "CColorChild"};
    return pages;
}

std::vector<UINT> PageCommands()
{
    std::vector<UINT> ids;
    for (const CommandPage& p : kPages)
        ids.push_back(p.id);
    return ids;
}
