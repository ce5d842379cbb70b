// The spectrophotometer page: SPECMENU.HTM, whose links start everything
// done with the instrument and with measurements: calibrate (3400), measure
// (3401), the stored measurements (3402), download the instrument's stored
// samples (3403), the search by measurement (3404) and the correction of a
// batch without (3405) or with (3406) quality control.
//
// The page holds an instrument only while it calibrates or downloads; an
// instrument that sends its samples by itself posts WM_USER+8 to the page
// while dialog 174 is up, and each sample becomes one measurement.
#pragma once

#include "tessora/shell/ChildWnd.h"

#include <QDialog>

#include <memory>
#include <string>

class CSpectre;
class QLabel;

// Dialog 174: shown while the instrument sends its stored samples by
// itself. Its texts are the instrument's prompt and a second line.
class CSpecPromptDlg : public QDialog {
public:
    explicit CSpecPromptDlg(QWidget* parent = nullptr);
    // Through the prompt seam ("CSpecPromptDlg"); IDOK or IDCANCEL.
    int DoModal();

    std::string m_strText;  // static 1010
    std::string m_strText2; // static 1011

private:
    QLabel* m_pText;
    QLabel* m_pText2;
};

class CSpecMenuChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CSpecMenuChild)
public:
    // The page's links.
    static constexpr UINT kCmdCalibrate = 3400;
    static constexpr UINT kCmdNewMeasure = 3401;
    static constexpr UINT kCmdStoredMeasures = 3402;
    static constexpr UINT kCmdDownload = 3403;
    static constexpr UINT kCmdFormulas = 3404;
    static constexpr UINT kCmdCorrection = 3405;
    static constexpr UINT kCmdQualityCheck = 3406;

    static constexpr UINT kInstrumentData = WM_USER + 8;

    CSpecMenuChild();
    ~CSpecMenuChild() override;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;
    void OnDocumentComplete(const std::string& address) override;

    void OnCalibrate();
    void OnNewMeasure();
    void OnStoredMeasures();
    void OnDownload();
    void OnFormulas();
    void OnCorrection(bool quality);
    LRESULT OnInstrumentData(WPARAM wParam, LPARAM lParam);

    // The pushed samples of the download running now: received, stored.
    int PushedReceived() const { return m_nPushed; }
    int PushedStored() const { return m_nPushedStored; }
    CSpecPromptDlg& PromptDlg() { return *m_pPrompt; }
    bool HoldsInstrument() const { return m_pInstrument != nullptr; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CSpectre> MakeInstrument() const;
    std::string IniFile() const;

    std::unique_ptr<CSpectre> m_pInstrument;
    std::unique_ptr<CSpecPromptDlg> m_pPrompt;
    int m_nPushed = 0;
    int m_nPushedStored = 0;
};
