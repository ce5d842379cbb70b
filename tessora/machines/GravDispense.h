// Gravimetric dispensing: a FAST or FLUIDFAST turntable doses each colorant
// in steps onto a balance under its dispensing place until the colorant's
// weight is reached, learning the colorant's real density from what
// arrives. The dialog (CGravDispenseDlg) runs this and shows its log; the
// work itself needs no widgets. Settings: the work folder's
// METTLERFAST.ini.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/machines/WeighModel.h"

#include "tessora/machines/Machine.h"

#include <functional>
#include <string>

class CBalance;
class CDispFast;
struct DOSE_LINE;
class CProductRec;

class CGravDispense {
public:
    CBalance* m_pBalance = nullptr;
    CDispFast* m_pMachine = nullptr;
    COLORREC* m_pColor = nullptr;
    CProductRec* m_pProduct = nullptr;
    MachineOwner m_owner = nullptr;

    // What the dialog shows: the log text, a colorant's weighed total, the
    // window kept alive between steps.
    std::function<void(const std::string& text)> log;
    std::function<void(const std::string& code, double grams)> onWeighed;
    std::function<void()> pump;

    // Set by the stop button or a failure; the dispensing stops at its next
    // check.
    int m_bAbort = 0;

    // Runs one dispensing; true when it completed.
    bool Run();

    // The settings file: work folder + "METTLERFAST.ini".
    static std::string SettingsFile();
    // The dose settings of a colorant's section.
    static weigh::DoseSettings ReadDoseSettings(const std::string& file, const std::string& code);

private:
    bool Check(); // pumps; false when the abort flag is set
    void Log(const std::string& text);
    bool Step(const char* what, int result);
    // Doses one colorant until its weight is reached; false on a failure.
    void DoseColorant(DOSE_LINE& line, int force);
};
