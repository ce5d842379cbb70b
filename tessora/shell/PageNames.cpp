#include "tessora/shell/PageNames.h"

#include <iterator>

namespace {

struct CommandPage {
    UINT id;
    const char* page;
};

const CommandPage kPages[] = {
    {2032, "CCreditsChild"},  {2034, "CManChild"},   {2036, "CConfigChild"},   {2037, "CTintoChild"},
    {2038, "CSpecMenuChild"}, {2039, "CColorSearchChild"}, {3100, "CPriceChild"}, {3101, "CCanisterChild"}, {3102, "CStatChild"},
    {2903, "CCanisterChild"}, // the tinting page's link
};

} // namespace

const char* PageOfCommand(UINT id)
{
    for (const CommandPage& p : kPages)
        if (p.id == id)
            return p.page;
    return nullptr;
}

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
