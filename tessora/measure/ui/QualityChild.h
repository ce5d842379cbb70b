// CQualityChild: a batch against its standard. Both colours side by side,
// the batch's difference in the colour-difference chart against the
// installation's tolerance box, both reflectance curves, the differences
// with a pass or fail verdict each, and the same report on paper.
//
// The correction sequence makes the page, sets the two spectres and their
// descriptions (it keeps the spectres alive) and runs it modally: it ends
// with 3702 (go on to the correction) or -1 (back).
#pragma once

#include "chroma/ovChroma.h"
#include "controls/host/OvCurveView.h"
#include "controls/host/OvDeltaGauge.h"
#include "tessora/core/Settings.h"
#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/ShellCommands.h"

#include <QFont>

#include <array>
#include <functional>
#include <string>

class CPicButton;
class QPainter;
class QPrinter;

namespace quality {

// The tolerance box (ΔL, Δa, Δb, batch - standard) and the highest ΔE.
struct Limits {
    double lMin = -1.0, lMax = 1.0;
    double aMin = -1.0, aMax = 1.0;
    double bMin = -1.0, bMax = 1.0;
    double e = 1.0;
};

// Batch - standard.
struct Difference {
    double dE = 0, dL = 0, da = 0, db = 0;
};

Difference Compare(const LabValue& standard, const LabValue& batch);

// TESSORA.INI [Options] Quality_Lm ... Quality_bp and Quality_E (point or
// comma); the defaults where a key is missing.
Limits ReadLimits(const settings::CSettings& s);
double ReadLimitE(const settings::CSettings& s);

// The box test of the button's colour: ΔL, Δa, Δb each within its bounds,
// bounds included. ΔE takes no part.
bool PassesBox(const Difference& d, const Limits& l);

// The verdicts of the ΔE, ΔL, Δa and Δb lines, with the texts of the
// application's table by number.
std::array<std::string, 4> Verdicts(const Difference& d, const Limits& l, const std::function<std::string(int)>& text);

// The report's logo: "<backs>LOGO<suffix>.BMP" when the group suffix makes
// a plain file name, else "<backs>LOGO.BMP".
std::string LogoFile(const std::string& backsDir, const std::string& groupSuffix);

} // namespace quality

class CQualityChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CQualityChild)
public:
    static constexpr int kGaugeId = 3700;
    static constexpr int kCurvesId = 3701;
    static constexpr int kContinueId = 3702;
    static constexpr int kPrintCommand = kCmdPrint;
    // Our own texts: no printer at all, a printer that could not be used.
    static constexpr int kNoPrinterText = 3711;
    static constexpr int kPrintFailedText = 3710;

    CQualityChild();
    ~CQualityChild() override;

    // Refused (the host beeps) without two usable spectres.
    BOOL CanOpen() override;
    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;

    // Command 2024: the print dialog, then the report, one page per copy.
    // Without a printer, or when the printer fails, the operator is told
    // and the page stays as it was.
    void OnPrint();
    // Button 3702: ends the modal run with 3702.
    void OnContinue();

    // The report on `printer`, one page per copy; false when the printer
    // cannot be painted on.
    bool PrintReport(QPrinter& printer, int copies);

    // What the page shows, for its tests and the printout.
    quality::Limits CurrentLimits() const;
    quality::Difference CurrentDifference() const;
    CPicButton* ContinueButton() const { return m_pContinue; }

    // Set by the caller before the page runs; the caller owns the spectres.
    const SPECTRE* m_pStandard = nullptr;
    const SPECTRE* m_pBatch = nullptr;
    std::string m_strStandard;
    std::string m_strBatch;

    CovDeltaGauge m_gauge;             // 3700
    COvCurveView m_curves;             // 3701
    CPicButton* m_pContinue = nullptr; // 3702
    QFont m_fontBold;

    LabValue m_labStandard{0, 0, 0}, m_labBatch{0, 0, 0};
    COLORREF m_rgbStandard = 0, m_rgbBatch = 0;
    BOOL m_bStandardOutOfGamut = FALSE, m_bBatchOutOfGamut = FALSE;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void OnPaint(QPainter& p);
    void PaintReportPage(QPainter& p, QPrinter& printer);
    void ComputeColors();
};
