// The X-Rite SP68 / SP88: commands ended by LF, replies ending "OK", a
// status, four characters and CR LF; the handshake lines are checked before
// each command (CheckStatus); errors explained from XRITESP68.DAT.
#pragma once

#include "tessora/measure/XriteStatus.h"

class CSpectreXriteSP68 : public CXriteStatusSpectre {
public:
    void SetDefaultSettings() override;
    int Identify(BOOL quiet) override;
    int Calibrate() override;
    int Configure(int unused) override;
    int ShowBanner() override;
    int Measure(SPECTRE* spectre, int index, char* description, char* date) override;
    int ReadReceived(SPECTRE* spectre, char* description, char* date) override;
    int GetStoredCount() override;
    int ClearStored() override;
    std::string GetName() const override { return "X-Rite SP68 / SP88"; }
    int GetSettingInt(const char* key, int def) override;

    BOOL Transact(const std::string& command, std::string* reply, int timeoutSeconds, BOOL report = TRUE,
                  BOOL wait = TRUE);

protected:
    const char* MessageFileName() const override { return "XRITESP68.DAT"; }
    bool ReadErrorList(measure::ErrorList& errors) override;
    void SendClear() override;

private:
    // DSR and CTS up, or the operator retried until they are; false on
    // Cancel.
    bool CheckLine();
};
