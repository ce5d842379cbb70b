// The configuration page: the technician's entry into prices, canisters,
// statistics, updates and the supplier data import.
#pragma once

#include "tessora/shell/ChildWnd.h"

class CConfigChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CConfigChild)
public:
    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;
    void OnPageLoaded(int ctrlId) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnCommand(UINT id);
};
