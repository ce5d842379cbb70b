// The tinting page: the current dispenser's service commands as links of an
// HTML page made for its kind (TINTO_<kind>.HTM, else TINTO.HTM), and a bar
// with the machine's description and a button to choose another dispenser.
// The machine that was current when the page opened is current again when
// it closes.
#pragma once

#include "tessora/shell/ChildWnd.h"

#include <string>
#include <vector>

class CMachine;
class CPicButton;

namespace tinto_page {

// The positions the purge of all canisters falls back on: canisters 1 to
// `count` (at most 32), each with quantity 1.
std::vector<int> PurgeNumbers(int count);

// Whether each command element of the page is switched on for `m` (null:
// none is), in the order of kSwitched.
extern const int kSwitched[8];
std::vector<bool> ElementStates(CMachine* m);

} // namespace tinto_page

class CTintoChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CTintoChild)
public:
    // The page's links and its machine button.
    static constexpr UINT kCmdChooseMachine = 2122;
    static constexpr UINT kCmdReset = 2900;
    static constexpr UINT kCmdShelf = 2901;
    static constexpr UINT kCmdRecirculateOnce = 2902;
    static constexpr UINT kCmdCanisters = 2903;
    static constexpr UINT kCmdServiceWindow = 2904;
    static constexpr UINT kCmdCalibrate = 2905;
    static constexpr UINT kCmdPurgeAll = 2906;
    static constexpr UINT kCmdAgitationOn = 2950;
    static constexpr UINT kCmdAgitationOff = 2951;
    static constexpr UINT kCmdRecirculationOn = 2952;
    static constexpr UINT kCmdRecirculationOff = 2953;
    static constexpr UINT kCmdTimerSettings = 2954;

    CTintoChild();
    ~CTintoChild() override;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;
    void OnClose(BOOL closing) override;
    void OnPageLoaded(int ctrlId) override;
    // The browser's history does not lead back here: back closes the page.
    BOOL GoBack() override { return FALSE; }

    void OnCommand(UINT id);
    // The page for the current machine (TINTO.HTM when its kind has none);
    // the name of the page asked for.
    std::string LoadMachinePage();

    int m_nSavedMachine = -2;               // -2: not activated yet; -1: none was current
    CPicButton* m_pMachineButton = nullptr; // 2123
    CPicButton* m_pChoiceButton = nullptr;  // 2122

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void SelectMachineOnFirstActivation();
    void ShowMachineName();
    void PurgeAll(CMachine* m);
    void TimerSettings();
};
