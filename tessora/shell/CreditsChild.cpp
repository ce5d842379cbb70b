/*
 * Shows CREDITS.HTM through the base class's HTML page creation and passes FALSE for both menu
 * states when activated.
 */
#include "tessora/shell/CreditsChild.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/PageHost.h"

TESSORA_IMPLEMENT_PAGE(CCreditsChild)

BOOL CCreditsChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    return CreateHtmlPage(host, ctrlId, background, "CREDITS.HTM");
}

void CCreditsChild::OnActivate(BOOL)
{
    if (m_pHost)
        m_pHost->SetMenuState(FALSE, FALSE);
}
