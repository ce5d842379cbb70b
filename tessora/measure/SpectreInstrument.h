// The abstract spectrophotometer: a serial port (CSerialComm) with the
// operations every instrument model answers, the factory that turns the
// configured key into a model, and the instrument table the choice dialog
// lists.
//
// Results of Identify, Calibrate, Configure, ShowBanner, Measure,
// ReadReceived and ClearStored: 0 done, 1 error (the caller stops), 3 not
// supported (the caller goes on). GetStoredCount: the count, -1 when it
// cannot be read, -2 when the model keeps samples but cannot count them.
//
// Calling order: CreateSpectre, LoadSettings(TESSORA.INI, "Serial"),
// Open(TRUE), Identify, then Configure / ShowBanner / Calibrate /
// AllocSpectre + Measure / GetStoredCount + Measure(n) + ClearStored /
// AllocSpectre + ReadReceived as the page needs, Close, delete.
#pragma once

#include "tessora/core/SerialComm.h"
#include "tessora/core/TextFormat.h"
#include "tessora/measure/ReplyText.h"
#include "tessora/core/Spectre.h"
#include "tessora/measure/SpectreTable.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where an instrument finds its settings, message files and texts. Made
// from the running application by CreateSpectre; tests fill it by hand.
struct SpectreEnvironment {
    std::string iniFile;                  // TESSORA.INI
    std::string languageDir;              // folder of TESSORA.DAT and the message files, with "/"
    std::function<std::string(int)> text; // the translated text table
};

class CSpectre : public CSerialComm {
public:
    // Where the bytes an instrument drops are told: what was on the line
    // before a command, or behind a reply, never stands for an answer. The
    // program points it at its trace; none by default.
    using LineLog = std::function<void(const std::string& line)>;
    static LineLog SetLineLog(LineLog log);

    static constexpr int kDone = 0, kError = 1, kUnsupported = 3;
    static constexpr int kDescSize = 128; // description and date buffers
    static constexpr int kShortReadingText = 5385;

    CSpectre();
    ~CSpectre() override;

    virtual int Identify(BOOL quiet);
    virtual int Calibrate();
    virtual int Configure(int unused);
    virtual int ShowBanner();
    // A zero-filled spectre of 400..700 nm by 10 nm; SpectreAlloc's result.
    virtual int AllocSpectre(SPECTRE** out);
    // index -1 takes a new reading, n >= 0 reads stored sample n + 1. The
    // description and date buffers hold 128 bytes and may be null.
    virtual int Measure(SPECTRE* spectre, int index, char* description, char* date) = 0;
    virtual int ReadReceived(SPECTRE* spectre, char* description, char* date);
    virtual int GetStoredCount();
    virtual int ClearStored();
    virtual std::string GetName() const = 0;
    virtual std::string GetPromptText();
    virtual double GetSettingDouble(const char* key, double def);
    virtual int GetSettingInt(const char* key, int def);
    virtual std::string GetSettingString(const char* key, const char* def);
    // Message boxes shown so far: lets a caller tell a failure the
    // instrument has explained from one it has not.
    int BoxesShown() const { return m_nBoxes; }

    SpectreEnvironment m_Env;

protected:
    // A text of the table.
    std::string Text(int n) const;
    // A task-modal box with the display name as caption (or `caption`).
    int Box(const std::string& text, UINT style) const;
    int Box(const std::string& text, UINT style, const std::string& caption) const;
    // Calibration prompts: OK/Cancel with text 192 as caption.
    bool AskCalibration(int text) const;
    // The end of a calibration: text 204 (information) for 0, text 203
    // (stop) otherwise; returns the result.
    int CalibrationResult(int result) const;
    // A reply that held fewer values than a whole reading: tells the operator
    // (stop box) and returns 1, so no failed reading passes in silence.
    int ShortReading() const;

    // The shared reply polling. Drains a blocking port and clears the
    // receive buffer, sends `bytes`, waits 100 ms, then polls at most
    // 2T + 5 times (100 ms apart for the first five polls, 500 ms after),
    // each poll appending what arrived to `reply` and asking `complete`.
    // With restartOnData a poll that brings data starts the count again
    // (bounded all the same, so a babbling line cannot hold the program).
    // Waits go through the port's clock.
    enum class Poll { Complete, TimedOut, SendFailed };
    Poll SendAndPoll(const std::string& bytes, int timeoutSeconds,
                     const std::function<bool(const std::string&)>& complete, std::string& reply,
                     bool restartOnData = false);
    // Before a command: first wait for an answer still owed (OweAnswer),
    // then take out whatever the line holds (a blocking port's queue, the
    // receive buffer) and log it, so nothing already there is read as the
    // answer to `command`.
    void PrepareExchange(const std::string& command = {});
    // Takes out what the line holds and logs it as dropped `why`.
    void DrainLine(const std::string& why);
    // Logs bytes dropped `why`.
    void LogDropped(const std::string& why, const std::string& bytes) const;
    // A command was sent without waiting for its answer: the next exchange
    // first waits (at most the time-out's polls) for the text that
    // `complete` accepts and drops it, so it cannot stand for its own.
    void OweAnswer(std::function<bool(const std::string&)> complete, int timeoutSeconds);
    // Appends what the port has received (the receive buffer, or the
    // system's queue on a blocking port); true when anything came.
    bool TakeReceived(std::string& reply);
    // The receive buffer without taking it out.
    bool PeekReceived(std::string& text);
    // Waits a moment (five polls) for more than `text` to be buffered;
    // true with the buffer in `text` when more came, false when the line
    // stayed quiet.
    bool AwaitMore(std::string& text);
    // A reading was taken from the receive buffer and more is buffered
    // behind it: the owner hears of it again, as the receive thread told it
    // only once for both.
    void AnnounceRest();
    void FillValues(SPECTRE* spectre, const double* values, int count = measure::kValues);

    // Two readings cannot be the very same (the next stored sample, the
    // next press): one equal to a recent one is a copy of an earlier answer
    // that came before this command's own. `index` is Measure's (-1 a new
    // reading or a push); the same stored sample read again may repeat.
    bool RepeatsLast(const double* values, int index = -1) const;
    // The reading was taken: the next one is compared with it.
    void KeepReading(const double* values, int index = -1);
    // A repeat with no other answer behind it: told (text 5385), refused.
    int RepeatedReading();
    // The command's own answer behind a copy: `rest` holds what followed
    // the copy in the text taken; what the line brings is added, at most
    // the time-out's polls, until `complete`.
    bool ReplyBehind(std::string& rest, int timeoutSeconds, const std::function<bool(const std::string&)>& complete);
    static void CopyText(char* buffer, const std::string& text);

private:
    // The polls of SendAndPoll, after the send.
    Poll PollReply(int timeoutSeconds, const std::function<bool(const std::string&)>& complete, std::string& reply,
                   bool restartOnData);

    mutable int m_nBoxes = 0;
    // The recent readings, newest last, with the index each was read for.
    struct Kept {
        std::array<double, measure::kValues> values;
        int index;
    };
    std::vector<Kept> m_recent;
    std::function<bool(const std::string&)> m_owed;
    int m_nOwedTimeout = 0;
};

// A new instrument for the key (exact match), or null: BYKCOLORGUIDE,
// MINOLTACM508C, RANDOM, XRITESP62, XRITESP68, HUNTERLABMS, XRITECF57.
// The environment comes from the running application when there is one.
// Asks the drivers' registrations (SpectreFactory.cpp), so it finds them
// only where tessora_instruments_all is linked.
std::unique_ptr<CSpectre> CreateSpectre(const char* key);
