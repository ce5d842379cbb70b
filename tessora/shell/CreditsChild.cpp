#include "tessora/shell/CreditsChild.h"

#include "tessora/shell/MainW.h"
#include "tessora/core/TessoraApp.h"

TESSORA_IMPLEMENT_PAGE(CCreditsChild)

BOOL CCreditsChild::Create(CMainW* parent, int ctrlId, const QImage* background)
{
    SetBackBitmap(background);
    if (!CreateWnd(parent, ctrlId))
        return FALSE;
    CTessoraApp* app = TheApp();
    if (app)
        LoadPage(app->m_strBacksDir + app->m_strLanguage + "CREDITS.HTM", TRUE, TRUE);
    return TRUE;
}

void CCreditsChild::OnActivate(BOOL)
{
    if (m_pMainW)
        m_pMainW->SetMenuState(FALSE, FALSE);
}
