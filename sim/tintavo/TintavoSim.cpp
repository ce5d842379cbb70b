/*
 * Answers one matching request from the files of one folder and returns the exit code. RunTintavo
 * first leaves its traces (log line, process id), then lets the [Sim] settings hold or cut short
 * the run, and only then reads the sample and the exchange file. LoadCards builds the cards with
 * Split, and the card nearest to the sample supplies the whole formula or, for a correction, the
 * default colorant codes. The formula goes out before the result line, which replaces the exchange
 * file but keeps its first field.
 */
#include "sim/tintavo/TintavoSim.h"
#include "platform/atomicfile.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace sim {

namespace {

struct Card {
    std::string code, base;
    std::vector<std::pair<std::string, double>> dyes; // cc per litre
    // Same order and scale as the sample taken from SFM.DAT, since the two are subtracted band by
    // band.
    double refl[31] = {};
};

bool WriteWhole(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// Gives one part more than there are separators, so "a;;b" gives three and an empty text gives one
// empty part. CR is dropped everywhere, which lets callers cut CR LF text at LF alone.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// A missing file gives an empty list. A line with fewer than four fields or 31 reflectances is
// passed over.
std::vector<Card> LoadCards(const std::string& folder)
{
    std::vector<Card> cards;
    std::string text;
    if (!plat::ReadWholeFile(plat::FindPath(folder + "CARDS.DAT"), text))
        return cards;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() < 4)
            continue;
        Card c;
        c.code = f[0];
        c.base = f[1];
        // "AB:2.5" becomes the pair AB and 2.5; a piece without a colon, such as the empty one
        // between two blanks, is left out.
        for (const std::string& d : Split(f[2], ' ')) {
            size_t colon = d.find(':');
            if (colon != std::string::npos)
                c.dyes.emplace_back(d.substr(0, colon), std::atof(d.c_str() + colon + 1));
        }
        std::vector<std::string> v = Split(f[3], ';');
        if (v.size() < 31)
            continue;
        for (int i = 0; i < 31; ++i)
            c.refl[i] = std::atof(v[size_t(i)].c_str());
        cards.push_back(std::move(c));
    }
    return cards;
}

std::string Fmt(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

int RunTintavo(const std::string& program, const std::vector<std::string>& args, const std::string& folder)
{
    {
        // The block closes the log before Hang or Delay can hold the run, so a run ended from
        // outside is still recorded.
        std::ofstream log(plat::FindPath(folder + "RUNS.LOG"), std::ios::app);
        log << program;
        for (const std::string& a : args)
            log << " " << a;
        log << "\n";
    }
    {
        // Who runs, whole once it is there: a test waits for this program's end.
        const std::string pid = folder + "TINTAVO.PID";
        WriteWhole(pid + ".new", std::to_string(::getpid()) + "\n");
        std::rename((pid + ".new").c_str(), pid.c_str());
    }
    const std::string ini = plat::FindPath(folder + "TINTAVO.INI");
    if (::GetPrivateProfileInt("Sim", "Hang", 0, ini.c_str()))
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    // Delay comes before NoAnswer and Malformed, so it holds those runs too.
    int delay = int(::GetPrivateProfileInt("Sim", "Delay", 0, ini.c_str()));
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (::GetPrivateProfileInt("Sim", "NoAnswer", 0, ini.c_str()))
        return 0;
    const std::string answer = plat::FindPath(folder + "OLVARO.DAT");
    if (::GetPrivateProfileInt("Sim", "Malformed", 0, ini.c_str())) {
        WriteWhole(answer, "TINTAVO;9;\n;;;\n\x01\x02;x;;;;;;;;;;;;;;;;;;;;\n");
        return 0;
    }
    // "3;1" leaves "1" after the semicolon. Without a semicolon, find gives npos and adding 1
    // wraps to 0, so the whole argument is compared.
    const bool correction = !args.empty() && args[0].size() >= 3 && args[0].substr(args[0].find(';') + 1) == "1";

    std::string sfm;
    // 66 bytes are 4 leading ones, skipped here, and 31 values of 2 bytes.
    if (!plat::ReadWholeFile(plat::FindPath(folder + "SFM.DAT"), sfm) || sfm.size() != 66)
        return 1;
    double sample[31];
    for (int i = 0; i < 31; ++i) {
        // Low byte first, signed: D2 04 is 1234, hence 12.34. The last band reads bytes 64 and 65.
        auto lo = static_cast<unsigned char>(sfm[size_t(4 + 2 * i)]);
        auto hi = static_cast<unsigned char>(sfm[size_t(5 + 2 * i)]);
        sample[i] = double(int16_t(uint16_t(lo | (hi << 8)))) / 100;
    }
    std::string name;
    plat::ReadWholeFile(plat::FindPath(folder + "CAMPFILE.DAT"), name);

    std::string exchange = plat::FindPath(folder + (program == "TAVOIN" ? "OLVARO.IND" : "OLVARO.EDI"));
    if (!plat::PathExists(exchange))
        exchange = plat::FindPath(folder + (program == "TAVOIN" ? "OLVARO.EDI" : "OLVARO.IND"));
    std::string handoff;
    plat::ReadWholeFile(exchange, handoff);

    std::vector<Card> cards = LoadCards(folder);
    const Card* best = nullptr;
    double bestDist = 0;
    for (const Card& c : cards) {
        double d = 0;
        for (int i = 0; i < 31; ++i)
            d += (c.refl[i] - sample[i]) * (c.refl[i] - sample[i]);
        // The strict comparison keeps the earlier card on a tie. best points into cards, which
        // must not change from here on.
        if (!best || d < bestDist) {
            best = &c;
            bestDist = d;
        }
    }
    std::vector<std::string> lines;
    if (best && !correction) {
        lines.push_back("0;0;" + best->base + ";0;");
        for (const auto& [code, cc] : best->dyes)
            lines.push_back(std::to_string(lines.size()) + ";1;" + code + ";" + Fmt("%.0f", cc * 1000) + ";");
    } else if (best) {
        std::vector<std::string> codes;
        std::string extra;
        if (plat::ReadWholeFile(plat::FindPath(folder + "CORRECT.DAT"), extra))
            for (const std::string& c : Split(extra, '\n'))
                if (!c.empty())
                    codes.push_back(c);
        // A missing CORRECT.DAT and one with only blank lines both end here.
        if (codes.empty())
            for (const auto& d : best->dyes)
                codes.push_back(d.first);
        for (const std::string& code : codes)
            lines.push_back(std::to_string(lines.size()) + ";1;" + code + ";50;");
    }
    int size = int(::GetPrivateProfileInt("Sim", "Size", 1000, ini.c_str()));
    std::string text = "TINTAVO;" + std::to_string(lines.size()) + ";" + (best ? best->code : "") + ";" +
                       std::to_string(size) + ";\r\n";
    for (const std::string& l : lines)
        text += l + "\r\n";
    WriteWhole(answer, text);
    // Root of the mean squared difference: 2 off in all 31 bands sums to 124, 124 / 31 is 4, so
    // the result is 2 and is written as 200.
    double de = best ? std::sqrt(bestDist / 31) : 0;
    std::vector<std::string> h = Split(handoff, ';');
    std::string id = h.empty() || h[0].empty() ? std::string("TINTAVO") : h[0];
    WriteWhole(exchange, id + ";" + (name.empty() ? "?" : name) + ";" + (correction ? "1" : "0") + ";" +
                             Fmt("%.0f", de * 100) + ";" + (correction ? "25" : "50") + ";\r\n");
    return 0;
}

} // namespace sim
