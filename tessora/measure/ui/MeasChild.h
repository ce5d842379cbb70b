// The measurement page: the operator measures a sample several times with
// the configured spectrophotometer, sees every reading and their average,
// may drop the last one or type a curve in, and saves the average as a
// measurement of Measure.mdb.
//
// The spectrophotometer page uses the same class without a window, to
// store the samples an instrument holds or a reading it sent by itself: it
// attaches its open instrument, calls DownloadSamples or SaveOneReading and
// takes the instrument back before it deletes the page.
#pragma once

#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/ShellCommands.h"

#include "chroma/ovChroma.h"
#include "platform/dao.h"

#include <QFont>
#include <QImage>

#include <exception>
#include <memory>
#include <string>
#include <vector>

class CDaoDatabaseEx;
class CPicButton;
class CSpectre;
class CWaitDlg;
class QPainter;

// Stops the instrument's open sequence. The driver has already told the
// operator why, so the message is often empty.
class CSpectreException : public std::exception {
public:
    CSpectreException() = default;
    explicit CSpectreException(std::string message) : m_strMessage(std::move(message)) {}
    CSpectreException(const CSpectreException&) = default;
    ~CSpectreException() override;
    const char* what() const noexcept override { return m_strMessage.c_str(); }

    std::string m_strMessage;
};

// What a download of stored samples did: `opened` false when no instrument
// could be had; of the `requested` samples, `stored` reached the database,
// `unread` the instrument did not give, `unsaved` could not be written.
struct SampleDownload {
    bool opened = false;
    int requested = 0;
    int stored = 0;
    int unread = 0;
    int unsaved = 0;

    int NotStored() const { return requested - stored; }
    // Only then may the instrument's memory be cleared.
    bool AllStored() const { return opened && stored == requested; }
};

// The date of a reading as an instrument or an operator writes it:
// "YYYY-MM-DD hh:mm[:ss]", the shop's "DD/MM/YYYY[ hh:mm[:ss]]",
// "YYYY/MM/DD[ hh:mm[:ss]]", or the system locale's short form. False
// (out untouched) for anything else.
bool ParseReadingDate(const std::string& text, dao::COleDateTime& out);

class CMeasChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CMeasChild)
public:
    // Commands of the page and of the menu pane.
    static constexpr int kMeasure = 3500, kDrop = 3501, kManual = 3510;
    static constexpr int kBack = kCmdDiscard, kSave = kCmdStore;
    // Results of a modal run.
    static constexpr int kSaved = 1, kLeft = 2;

    CMeasChild();
    ~CMeasChild() override;

    // The open sequence: FALSE keeps the page from opening (the driver has
    // reported why; the caller says the page did not open).
    BOOL CanOpen() override { return OpenInstrument(); }
    BOOL OpenInstrument();
    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;
    void OnClose(BOOL closing) override;

    // ----- used without a window by the spectrophotometer page ----------
    // The page uses the caller's open instrument (and would delete it with
    // itself unless taken back).
    void AttachInstrument(std::unique_ptr<CSpectre> instrument);
    std::unique_ptr<CSpectre> TakeInstrument();
    CSpectre* Instrument() const { return m_pInstrument.get(); }
    // Stores samples 0 .. n-1 of the instrument, each as one measurement
    // with the instrument's own description and date; opens the instrument
    // first when none is attached.
    SampleDownload DownloadSamples(int n);
    // Stores one given reading (the caller keeps it); TRUE when written.
    BOOL SaveOneReading(const SPECTRE* spectre, const char* description, const char* date);
    // The operator's text for a download that left samples behind (or
    // empty when all were stored).
    static std::string NotStoredText(const SampleDownload& result);

    // ----- the page's own work ------------------------------------------
    // Stores the current average; a null description asks for it (dialog
    // 167), a null or blank date takes the current time. TRUE when written;
    // FALSE with nothing to store or when the database refused it.
    BOOL SaveReading(const char* description, const char* date);
    // Average, its CIELAB and the newest reading's distance from it.
    void ComputeAverage();
    void OnMeasure(UINT id);
    void OnManualEntry();
    void OnSave();
    void OnBack();
    LRESULT OnInstrumentData(WPARAM wParam, LPARAM lParam);

    // The type written with each measurement (0 measurements, 1 samples);
    // the page that opens this one may set it first.
    int m_nType = 0;
    // Where measurements go; the application's Measure.mdb when null.
    CDaoDatabaseEx* m_pDatabase = nullptr;

    // What the page shows.
    int ReadingCount() const { return int(m_readings.size()); }
    const SPECTRE* Reading(int i) const { return m_readings[size_t(i)]; }
    const SPECTRE* Average() const { return m_pAverage; }
    const LabValue& Lab() const { return m_lab; }
    double DeltaE() const { return m_deltaE; }
    CPicButton* Button(int id) const;
    // Adds a reading as a measured one would be (the page takes it over).
    void AddReading(SPECTRE* spectre);
    // Draws the page's graph, values and chip (what a paint does).
    void DrawPage(QPainter& p);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void FreeReadings();
    void ReadingsChanged();
    CDaoDatabaseEx* Database() const;
    void DrawColourPlane(QPainter& p, const QRect& r, int barWidth, const LabValue& lab);

    QImage m_graph; // the empty graph, 516 x 292
    QFont m_fontBold;
    std::vector<SPECTRE*> m_readings; // owned, oldest first
    SPECTRE* m_pAverage = nullptr;    // owned
    LabValue m_lab{0, 0, 0};
    double m_deltaE = 0;
    std::unique_ptr<CSpectre> m_pInstrument;
    CPicButton* m_pButtons[3] = {};
    CWaitDlg* m_pWait = nullptr;
};
