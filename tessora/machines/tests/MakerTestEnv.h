// What the tests of the maker-library and DDE drivers share: an operator
// who answers every message and dialog (by dialog name or a piece of the
// text, OK or Yes otherwise) and keeps what was asked, a formula, and the
// dispense log read back.
#pragma once

#include "tessora/machines/tests/MachineTestEnv.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"

#include "platform/makerlib.h"
#include "platform/prompt.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class MakerOperator {
public:
    MakerOperator()
    {
        previous_ = plat::SetPromptHandler([this](const plat::PromptRequest& r) {
            if (r.kind == plat::PromptRequest::Beep)
                return 0;
            asked.push_back(r.kind == plat::PromptRequest::Dialog ? r.dialog : r.text);
            captions.push_back(r.caption);
            for (auto& [key, answer] : answers)
                if (r.dialog == key || (!r.text.empty() && r.text.find(key) != std::string::npos)) {
                    if (key == "CSpeedy3ModeDlg" && onMode)
                        onMode();
                    return answer;
                }
            if (r.kind == plat::PromptRequest::Dialog)
                return r.dialog == "CInitCountdownDlg" ? IDOK : IDCANCEL;
            return r.style & MB_YESNO ? IDYES : IDOK;
        });
    }
    ~MakerOperator() { plat::SetPromptHandler(previous_); }
    bool Saw(const std::string& piece) const
    {
        for (auto& a : asked)
            if (a.find(piece) != std::string::npos)
                return true;
        return false;
    }
    std::map<std::string, int> answers;
    std::vector<std::string> asked;
    std::vector<std::string> captions; // of each request, in order
    std::function<void()> onMode;

private:
    plat::PromptHandler previous_;
};

inline COLORREC MakerFormula(std::vector<std::pair<const char*, DWORD>> lines, DWORD base = 1000)
{
    COLORREC r{};
    SetRecText(r.Code, "RED 12");
    SetRecText(r.Base, "B1");
    SetRecText(r.BaseUnit, "L");
    r.BaseQuantity = base;
    for (size_t i = 0; i < lines.size(); ++i) {
        SetRecText(r.Dye[i], lines[i].first);
        r.Quantity[i] = lines[i].second;
    }
    return r;
}

inline std::vector<std::pair<std::string, DWORD>> MakerLog(CTessoraApp& app, int type)
{
    std::vector<DISPENSELOG_REC> out;
    app.ReadDispenseLog(out, type, 0, 0, 99999999);
    std::vector<std::pair<std::string, DWORD>> r;
    for (auto& x : out)
        r.emplace_back(x.Name(), x.quantity);
    return r;
}

// The lines a simulator library recorded, through its "..._Received" entry.
inline std::vector<std::string> SimReceived(const plat::MakerLibrary& lib, const char* entry)
{
    auto fn = lib.EntryAs<int (*)(char*, int)>(entry);
    std::vector<std::string> out;
    if (!fn)
        return out;
    std::string buf(size_t(fn(nullptr, 0)) + 1, '\0');
    fn(buf.data(), int(buf.size()));
    buf.resize(buf.size() - 1);
    size_t s = 0;
    while (s < buf.size()) {
        size_t e = buf.find('\n', s);
        out.push_back(buf.substr(s, e - s));
        s = e + 1;
    }
    return out;
}
