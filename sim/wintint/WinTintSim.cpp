#include "sim/wintint/WinTintSim.h"

#include "tessora/machines/WinTintFiles.h"

#include "platform/dbase.h"
#include "platform/nocase.h"
#include "platform/profile.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace sim {

namespace {

std::string Slash(std::string d)
{
    if (!d.empty() && d.back() != '/')
        d += '/';
    return d;
}

} // namespace

WinTintSim::WinTintSim(const std::string& folder) : folder_(Slash(folder))
{
    const std::string ini = folder_ + "SIM.INI";
    slot_ = plat::ProfileGet("Sim", "Mailslot", "\\\\.\\mailslot\\COROB_FormulaLink", ini);
    local_ = Slash(plat::ProfileGet("Sim", "Local", folder_, ini));
    record_ = plat::ProfileGet("Sim", "Record", folder_ + "RECEIVED.LOG", ini);
    error = plat::ProfileGet("Sim", "Error", "", ini);
    slow = std::atoi(plat::ProfileGet("Sim", "Slow", "0", ini).c_str());
}

void MakeDemoTanks(const std::string& path)
{
    using F = plat::DbaseTable::Field;
    using K = plat::DbaseTable::FieldKind;
    std::vector<F> fields = {{"ID", K::Integer, 4, 0},    {"TANK_NO", K::Integer, 4, 0}, {"NAME", K::Text, 10, 0},
                             {"MAX_Q", K::Double, 10, 1}, {"MIN_Q", K::Double, 10, 1},   {"CUR_Q", K::Double, 12, 3}};
    for (int i = 6; i < 12; ++i)
        fields.push_back({"F" + std::to_string(i), K::Text, 4, 0});
    fields.push_back({"COMMENT", K::Text, 12, 0});
    plat::DbaseTable t;
    if (!t.Create(path, fields))
        return;
    const char* codes[] = {"TW", "BK", "YO", "RO", "BO", "HY", "YB", "OR",
                           "RN", "MG", "VI", "BU", "BL", "GR", "GO", "UM"};
    for (int row = 0; row < 16; ++row) {
        t.WriteInteger(row, 0, row + 1);
        t.WriteInteger(row, 1, row + 1);
        t.WriteText(row, 2, codes[row]);
        t.WriteDouble(row, 3, 2000);
        t.WriteDouble(row, 4, 200);
        t.WriteDouble(row, 5, 1500);
        t.WriteText(row, 12, codes[row]);
    }
}

bool WinTintSim::Start()
{
    // A first start by hand gets the demo colorants' table.
    if (FILE* f = std::fopen((local_ + "TANKS.DBF").c_str(), "rb"))
        std::fclose(f);
    else
        MakeDemoTanks(local_ + "TANKS.DBF");
    if (slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    if (error == "noslot")
        return true;
    return reader_.Create(slot_);
}

bool WinTintSim::Step(int ms)
{
    std::string message;
    if (error == "noslot") {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 100));
        return true;
    }
    if (!reader_.Read(message, ms))
        return true;
    if (message == "QUIT")
        return false;
    if (slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    std::string line = Handle(message);
    if (FILE* f = std::fopen(record_.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
    return true;
}

std::string WinTintSim::Handle(const std::string& message)
{
    if (message.empty() || message.back() != '\0')
        return "BAD message not ended by a zero byte";
    const std::string path = message.substr(0, message.size() - 1);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "BAD cannot read " + path;
    std::stringstream ss;
    ss << in.rdbuf();
    wintint::ParsedFormula f;
    std::string why;
    if (!wintint::ParseFormula(ss.str(), f, why))
        return "BAD " + why;
    std::string done = "OK " + path;
    if (error == "nolower")
        return done;
    plat::DbaseTable tanks;
    if (!tanks.OpenForUpdate(local_ + "TANKS.DBF"))
        return "BAD " + tanks.Error();
    int comment = tanks.FindField("COMMENT"), cur = tanks.FindField("CUR_Q");
    if (comment < 0 || cur < 0)
        return "BAD TANKS without COMMENT or CUR_Q";
    for (const auto& [code, q] : f.items) {
        double cc = q * f.unit / f.fraction;
        for (int row = 0; row < tanks.RecordCount(); ++row) {
            double level = 0;
            if (plat::EqualsNoCase(tanks.Text(row, comment), code) && tanks.Number(row, cur, level)) {
                tanks.WriteDouble(row, cur, level > cc ? level - cc : 0.0);
                break;
            }
        }
        done += " " + code;
    }
    return done;
}

} // namespace sim
