// CTintoManChild: the manual tinting page. The operator dispenses a volume
// formula on a hand-operated dispenser, colorant after colorant in the
// colour record's slot order, each quantity split into the dispenser's
// units, and confirms each; at the end the dispense is logged once.
#pragma once

#include "tessora/machines/ui/DosingPage.h"

#include <vector>

class CTintoManChild : public CDosingPage {
    TESSORA_DECLARE_PAGE(CTintoManChild)
public:
    CTintoManChild();
    ~CTintoManChild() override;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL first) override;
    void OnPageLoaded(int ctrlId) override;
    void OnChar(int key);

    int CurrentStep() const { return m_nStep; }
    int Count() const { return int(m_slots.size()); }
    bool Logged() const { return m_bLogged; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    unsigned BackColor() const override { return 0xFFFFFF; }

private:
    void NextStep();
    void FillList();
    void LogDispense();
    bool IsStep(int i) const { return i >= 0 && i < Count(); }

    int m_nStep = 0;
    std::vector<int> m_slots; // the record's non-blank slots, in order
    bool m_bLogged = false;
};
