// Dialog 197: gravimetric dispensing of a formula on a FAST turntable under
// a balance (METTLERFAST). OK starts a dispensing (the dialog stays open for
// another), the stop button ends one at its next check, the reset button
// resets the machine; each step is written to the log field.
#pragma once

#include "tessora/machines/GravDispense.h"

#include <QDialog>

class CBalance;
class CColorListCtrl;
class CDispFast;
class CPlainEdit;
class CProductRec;
class QPushButton;

class CGravDispenseDlg : public QDialog {
public:
    explicit CGravDispenseDlg(QWidget* parent = nullptr);
    ~CGravDispenseDlg() override;

    // Set by the caller before the dialog runs, and kept by it.
    CBalance* m_pBalance = nullptr;
    CDispFast* m_pMachine = nullptr;
    COLORREC* m_pColor = nullptr;
    CProductRec* m_pProduct = nullptr;

    // Fills texts, values and the list (what showing the dialog does).
    void OnInitDialog();
    // Runs one dispensing; true when it completed.
    bool OnOK();
    void OnStop();
    void OnReset();
    void SetRunning(bool running);
    bool IsRunning() const { return m_bRunning; }

    // The unit heading of the list for a machine's units.
    static std::string UnitHeading(double unit, double fraction);

    int exec() override;

protected:
    void reject() override;

private:
    CColorListCtrl* m_pList = nullptr;
    CPlainEdit* m_pLog = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pClose = nullptr;
    QPushButton* m_pStop = nullptr;
    QPushButton* m_pReset = nullptr;
    CGravDispense m_run;
    bool m_bRunning = false;
    bool m_bInitialised = false;
};

// Runs the dialog for the METTLERFAST balance's current request.
int RunGravDispenseDlg(QWidget* parent);
