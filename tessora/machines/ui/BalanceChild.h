// CBalanceChild: the weighing page. The operator weighs a formula on a
// balance colorant by colorant, from the smallest target to the largest,
// with the live weight on a slider; a weight outside the balance's
// precision asks whether to go on, rescale the rest, or weigh on. Nothing
// is sent to a machine, no level changes and no dispense is logged.
#pragma once

#include "tessora/machines/WeighModel.h"
#include "tessora/machines/ui/DosingPage.h"

#include <vector>

class CBalance;

class CBalanceChild : public CDosingPage {
    TESSORA_DECLARE_PAGE(CBalanceChild)
public:
    enum Question { kNone = 0, kOvershoot = 1, kShortfall = 2, kLoad = 3 };

    CBalanceChild();
    ~CBalanceChild() override;

    // A balance of the caller's instead of the current machine's.
    void UseBalance(CBalance* balance) { m_pGivenBalance = balance; }

    BOOL CanOpen() override;
    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL first) override;
    void OnClose(BOOL closing) override;
    void OnHide() override;
    BOOL OnLink(CWebWnd* source, const char* link) override;
    void OnPageLoaded(int ctrlId) override;
    void OnChar(int key);
    void OnWeight(WPARAM kind, LPARAM value);

    int CurrentLine() const { return m_nCurLine; }
    int QuestionOpen() const { return m_nQuestion; }
    const std::vector<WEIGH_LINE>& Lines() const { return m_lines; }
    int Decimals() const { return m_nDecimals; }
    // The current line waits for a tare the balance refused: no weight is
    // read until one is taken (Enter tries again).
    bool TareOwed() const { return m_bTareOwed; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    unsigned BackColor() const override { return 0xA0A0A0; }

private:
    void NextLine();
    // Tares for the current line and starts the readings; a refused tare is
    // told (retry or leave the line waiting) and starts nothing.
    void TareAndWeigh();
    void FillList();
    BOOL CheckColorantLoad();
    void WeighOn();
    void ToNextLine();
    bool IsLine(int i) const { return i >= 0 && i < int(m_lines.size()); }

    int m_nCurLine = -1;
    int m_nQuestion = kNone;
    std::vector<WEIGH_LINE> m_lines;
    CBalance* m_pBalance = nullptr;
    CBalance* m_pGivenBalance = nullptr;
    int m_nDecimals = 1;
    double m_dLoadLimit = 0;
    double m_dLoad = 0;
    double m_dLastWeight = 0;
    bool m_bTareOwed = false;
};
