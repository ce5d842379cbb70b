// The balance interface of the weighing pages: zero, tare, read a weight,
// and a weight-repeat thread that streams readings to a sink the page gives
// (kind 1 stable, 2 not stable, value grams x 1000 truncated toward zero;
// kind 3 an error, value its code). The pages pass a sink that sends the
// reading to their window as WM_USER+6 (wParam the kind, lParam the value). A balance is configured like a
// machine and stands in the machine list through its CMachine part.
//
// Result codes are the balance's reply codes (MtSics.h); 3 not supported.
#pragma once

#include "tessora/core/SerialComm.h"
#include "tessora/machines/Machine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class CBalance : public CSerialComm, public CMachine {
public:
    static constexpr UINT kReadingMessage = 0x0400 + 6; // WM_USER+6
    enum Reading : WPARAM { kStable = 1, kUnstable = 2, kError = 3 };
    // Where a repeat's readings go; called on the user-interface thread.
    using ReadingSink = std::function<void(WPARAM kind, LPARAM value)>;

    CBalance();
    ~CBalance() override;

    // The serial face.
    void SetDefaultSettings() override;
    int Open(BOOL overlapped) override;
    void Close() override;
    // The port's keys, then Precision (a decimal comma accepted, default 0.1).
    void LoadSettings(const char* file, const char* section);

    // The balance face.
    virtual int Identify(int unused);
    virtual int Configure(int unused);
    virtual int Zero();
    virtual int Tare();
    virtual int ReadWeight(double* grams, BOOL stable);
    virtual int StartRepeat(ReadingSink sink);
    virtual int StopRepeat(double* weight);
    virtual BOOL IsRepeating();

    // The machine face: the machine list opens no balance (the pages do).
    int Open() override { return 3; }
    void Close(CWnd*) override {}
    BOOL IsBalance() override { return TRUE; }

    double m_dPrecision = 0.1;

protected:
    // Readings go to the sink on the user-interface thread; those still on
    // their way when the repeat stops are dropped (EndReadings), so none
    // arrives after StopRepeat returns.
    void BeginReadings(ReadingSink sink);
    void PostReading(WPARAM kind, LPARAM value);
    void EndReadings();
    static LPARAM Milligrams(double grams);

private:
    struct Relay;
    std::shared_ptr<Relay> m_relay;
};
