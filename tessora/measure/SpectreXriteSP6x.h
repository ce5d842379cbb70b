// The X-Rite SP52 / SP60 / SP61 / SP62 / SP64: ASCII commands ended by
// CR LF, replies ended by a status in angle brackets, errors explained from
// XRITESP62.DAT. Identify finds the model, which decides the commands.
#pragma once

#include "tessora/measure/XriteSP6xReply.h"
#include "tessora/measure/XriteStatus.h"

// The command procedure of the family, shared with the CF57 (its own
// message file).
class CXriteSpectre : public CXriteStatusSpectre {
public:
    // One command ended by CR LF; TRUE on status 0. With reports, errors are
    // shown: the "XE" list (status bit 7), the message file's text, text 176
    // with the status, text 177 when no reply came. After an unexplained or
    // unreported error "XE" is sent to clear the instrument.
    BOOL Transact(const std::string& command, std::string* reply, int timeoutSeconds, BOOL report = TRUE);

protected:
    bool ReadErrorList(measure::ErrorList& errors) override;
    void SendClear() override;
    // `reply` repeats the last answer or is not of the command's form: the
    // command's own answer behind it, with status 0, takes its place.
    // False when none came.
    bool AnswerBehind(std::string& reply, int timeoutSeconds,
                      const std::function<bool(const std::string&)>& form = nullptr);
};

class CSpectreXriteSP6x : public CXriteSpectre {
public:
    void SetDefaultSettings() override;
    int Identify(BOOL quiet) override;
    int Calibrate() override;
    int Configure(int unused) override;
    int Measure(SPECTRE* spectre, int index, char* description, char* date) override;
    int ReadReceived(SPECTRE* spectre, char* description, char* date) override;
    int GetStoredCount() override;
    int ClearStored() override;
    std::string GetName() const override;
    std::string GetPromptText() override;
    int GetSettingInt(const char* key, int def) override;

    int m_nModel = 0; // 0 not identified, 1 SP52, 2 SP60, 3 SP61, 4 SP62, 5 SP64
    std::string m_strModel;

protected:
    const char* MessageFileName() const override { return "XRITESP62.DAT"; }

private:
    // Values from TAB-separated fields; 1 unless all 31 came. `index` as
    // Measure's.
    int TabReading(SPECTRE* spectre, std::string reply, int index = -1);
    void ValuesInto(SPECTRE* spectre, const xrite::Values& v) { FillValues(spectre, v.data()); }
};
