// The wait dialogs: modeless plain, progress, busy and measuring dialogs
// opened through the application object, and the modal cancellable dialog
// under which a worker waits for an outside program.
#pragma once

#include "tessora/shell/Operation.h"

#include "controls/host/OvCurveView.h"
#include "controls/host/OvDeltaGauge.h"

#include <QDialog>
#include <QLabel>
#include <QPixmap>

#include <string>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

class CWaitDlg : public QDialog {
public:
    explicit CWaitDlg(QWidget* parent = nullptr);
    virtual void SetPos(int position, const char* text) = 0;
    virtual void SetRange(int upper) = 0;
    virtual void SetText(const char* text);
    QString Text() const;

protected:
    void InitDialog();
    QLabel* m_pText; // control 1010
};

class CPlainWaitDlg : public CWaitDlg {
public:
    explicit CPlainWaitDlg(QWidget* parent = nullptr);
    void SetPos(int, const char*) override {}
    void SetRange(int) override {}
};

class CProgressWaitDlg : public CWaitDlg {
public:
    explicit CProgressWaitDlg(QWidget* parent = nullptr);
    void SetPos(int position, const char* text) override;
    void SetRange(int upper) override;
    QProgressBar* Progress() const { return m_pProgress; }

protected:
    QProgressBar* m_pProgress; // control 1030
};

// The pictures of the busy (195) and measuring (194) dialogs.
QPixmap WaitPicture(int id);

class CBusyWaitDlg : public CWaitDlg {
public:
    explicit CBusyWaitDlg(QWidget* parent = nullptr);
    void SetPos(int position, const char* text) override;
    void SetRange(int upper) override;
    QProgressBar* Progress() const { return m_pProgress; }
    QString CentredText() const { return m_pCentred->text(); }

private:
    QLabel* m_pCentred;        // control 1011
    QProgressBar* m_pProgress; // control 1030
};

// The measuring dialog hosts the real display controls: the reflectance
// curves (ovCurveView, 1071) and the colours of the standard and the sample
// (ovDeltaGauge, 1075 and 1076, filled with the measured colour). A control
// that is not registered is reported on standard error and left out.
class CMeasureWaitDlg : public CProgressWaitDlg {
public:
    explicit CMeasureWaitDlg(QWidget* parent = nullptr);
    QString CentredText() const { return m_pCentred->text(); }
    void SetCentredText(const char* text);
    COvCurveView* Curve() const { return m_pCurve; }
    CovDeltaGauge* Standard() const { return m_pStandard; }
    CovDeltaGauge* Sample() const { return m_pSample; }

private:
    QLabel* m_pCentred;        // 1011
    COvCurveView* m_pCurve;    // 1071
    CovDeltaGauge* m_pStandard; // 1075
    CovDeltaGauge* m_pSample;   // 1076
};

class CCancelWaitDlg : public CWnd {
public:
    explicit CCancelWaitDlg(QWidget* parent = nullptr);
    ~CCancelWaitDlg() override;

    // Runs through the prompt seam: the worker's posted result.
    int DoModal();
    // The modal run itself.
    int RunDialog();

    COperation::Proc m_proc;
    std::uintptr_t m_value1 = 0;
    std::uintptr_t m_value2 = 0;

    COperation& Operation() { return m_op; }
    QString ProgressText() const;
    void OnCancel();

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void closeEvent(QCloseEvent* e) override;

private:
    COperation m_op;
    QLabel* m_pMessage;  // 1144
    QLabel* m_pProgress; // 1145
    QPushButton* m_pCancel;
    bool m_bDone = false;
    int m_nResult = 0;
};
