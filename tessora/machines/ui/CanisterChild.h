// The canister page: the current dispenser's canisters as a grid of
// canister buttons, with fill, purge and fill position; opened with
// "mode=config" (the configuration page) it sets canisters up instead of
// filling them.
#pragma once

#include "tessora/shell/ChildWnd.h"

#include <QRect>

#include <string>
#include <vector>

class CCanButton;
class CMachine;
class CPicButton;

namespace canister_page {

constexpr int kMaxCanisters = 32;

// The Canisters key as the page takes it: the 32 buttons are all there is.
int ShownCount(int key);
// Where canister n (from 0) of `count` sits on the page: 16 to a row.
QRect CanisterRect(int n, int count);
// A canister's level after the fill dialog: 1 add `amount`, 2 set to
// `amount`, 3 fill to the capacity; within 0 and the capacity.
double FilledLevel(int mode, double amount, double level, double capacity);

// The purge of every canister with a colorant: only those canisters, in
// number order, each with the quantity (machine units).
struct PurgeLists {
    std::vector<int> canisters;  // indexes from 0
    std::vector<int> numbers;    // canister numbers from 1
    std::vector<int> quantities; // one per number
};
PurgeLists PurgeOfAll(const std::vector<bool>& withColorant, int quantity);

} // namespace canister_page

class CCanisterChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CCanisterChild)
public:
    CCanisterChild();
    ~CCanisterChild() override;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;
    void OnClose(BOOL closing) override;

    // The command handlers (tests call them as the buttons do).
    void OnCanister(int n);
    void OnFill();
    void OnFillPosition();
    void OnPurge();
    void OnSetup();

    // The selected canister, -1 for none.
    int Selected() const;
    CCanButton* Canister(int n) const { return n >= 0 && n < canister_page::kMaxCanisters ? m_canisters[n] : nullptr; }
    CPicButton* Button(int id) const;

    int m_nCount = 0;
    BOOL m_bChanged = FALSE;
    BOOL m_bSetup = FALSE;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void RefreshCaptions();
    void Reload();
    bool HasColorant(int n) const;
    CMachine* Machine() const;
    QWidget* Owner() { return this; }

    CCanButton* m_canisters[canister_page::kMaxCanisters] = {};
    CPicButton* m_pFill = nullptr;    // 3000
    CPicButton* m_pFillPos = nullptr; // 3001
    CPicButton* m_pPurge = nullptr;   // 3002
    CPicButton* m_pSetup = nullptr;   // 3003
    std::string m_strMachinesFile;
};
