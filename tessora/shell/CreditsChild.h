// The credits page: a fixed HTML page of the installation.
#pragma once

#include "tessora/shell/ChildWnd.h"

class CCreditsChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CCreditsChild)
public:
    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;
};
