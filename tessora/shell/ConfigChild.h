// The configuration page: the technician's entry into prices, canisters,
// statistics, updates and the supplier data import.
#pragma once

#include "tessora/shell/ChildWnd.h"

class CConfigChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CConfigChild)
public:
    // The page's commands (its links and WM_COMMAND).
    static constexpr UINT kCmdPrices = 3100;
    static constexpr UINT kCmdCanisters = 3101;
    static constexpr UINT kCmdStatistics = 3102;
    static constexpr UINT kCmdUpdateFromPackage = 3103;
    static constexpr UINT kCmdUpdateDatabases = 3104;
    static constexpr UINT kCmdInstrument = 3105;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;
    void OnPageLoaded(int ctrlId) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnCommand(UINT id);
};
