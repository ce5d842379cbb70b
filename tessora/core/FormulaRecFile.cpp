// CFormulaRec as a custom formula file: an INI-style text that carries one
// formula from shop to shop, read and written with the profile functions.
#include "tessora/core/FormulaRec.h"

#include "tessora/core/ProductRec.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

constexpr const char* kMain = "Tessora";
constexpr const char* kDyes = "Formula";
constexpr size_t kTextLimit = 1024;

std::string Triple(const double v[3])
{
    return FormatDoubleC("%g", v[0]) + ";" + FormatDoubleC("%g", v[1]) + ";" + FormatDoubleC("%g", v[2]);
}

// "50,5; 10;" reads as 50.5, 10, 0: parts trimmed, a comma for the point,
// missing parts 0.
void ReadTriple(const std::string& text, double v[3])
{
    v[0] = v[1] = v[2] = 0;
    size_t start = 0;
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        size_t end = text.find(';', start);
        std::string part = TrimString(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        std::replace(part.begin(), part.end(), ',', '.');
        v[i] = ParseDoubleC(part.c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// A line of the file cannot hold a line break: breaks are written as "|"
// (CR dropped) rather than losing the whole value.
std::string OneLine(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    LineFeedsToPipes(s);
    return s;
}

// Cuts a text at `size` bytes as a line end would: the blanks before the
// cut go too, as the reader drops them when the text is read back.
std::string CutAsLineEnd(std::string s, size_t size)
{
    if (s.size() <= size)
        return s;
    s.resize(size);
    while (!s.empty() && IsSpaceChar(s.back()))
        s.pop_back();
    return s;
}

// A CR inside a value (a file cut or edited elsewhere) is no part of the
// text: the writer drops it too, so what is read is what is written back.
// A NUL byte ends the text as a line end would.
std::string ReadText(const char* key, const std::string& file)
{
    std::string s = GetProfileString(kMain, key, "", file, kTextLimit);
    if (const size_t nul = s.find('\0'); nul != std::string::npos)
        s = CutAsLineEnd(s, nul);
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// A text into its fixed field, cut there as at a line end.
template <std::size_t N> void SetFieldText(char (&field)[N], const std::string& text)
{
    SetRecText(field, CutAsLineEnd(text, N - 1));
}

} // namespace

BOOL CFormulaRec::WriteCustomFile(const std::string& file) const
{
    const COLORREC& c = m_Color;
    const CProductRec* product = nullptr;
    if (m_nProduct != -1 && TheApp())
        product = TheApp()->GetProduct(m_nProduct);
    // The keys in writing order; a null value removes the key.
    struct Key {
        const char* name;
        std::optional<std::string> value;
    };
    const std::vector<Key> head = {
        {"Qualita", std::to_string(c.Quality)},
        {"ColoreLAB", c.Quality ? std::optional<std::string>(Triple(c.Lab)) : std::nullopt},
        {"ColoreLCH", Triple(c.LCH)},
        {"Codice", OneLine(RecText(c.Code))},
        {"Prodotto", OneLine(RecText(c.Name))},
        {"Base", OneLine(RecText(c.Base))},
    };
    std::vector<std::pair<std::string, std::string>> dyes;
    for (int i = 0; i < 5; ++i) {
        std::string code = RecText(c.Dye[i]);
        if (!IsBlank(code))
            dyes.emplace_back(code, std::to_string(c.Quantity[i]));
    }
    std::optional<std::string> none;
    const std::vector<Key> tail = {
        {"FormulaQty", std::to_string(c.BaseQuantity)},
        {"PezzUnit", OneLine(RecText(c.BaseUnit))},
        {"Flags", std::to_string(c.Flags)},
        {"LinkToProd", product ? std::optional<std::string>(product->m_strCode) : none},
        {"ProdDesc", product ? none : std::optional<std::string>(OneLine(m_strProduct))},
        {"Unit", FormatDoubleC("%g", m_dUnit)},
        {"Fraction", FormatDoubleC("%g", m_dFraction)},
        {"Weight", m_bWeight ? "1" : "0"},
        {"Confezione", OneLine(m_strPack)},
        {"Cliente", OneLine(m_strCustomer)},
        {"Data", OneLine(m_strDate)},
        {"Note", OneLine(m_strNote)},
        {"Algoritmo", std::to_string(m_nAlgorithm)},
        {"MatchData", OneLine(m_strMatchData)},
    };

    std::error_code ec;
    if (!std::filesystem::exists(plat::FindPath(file), ec)) {
        // A new file (an export writes hundreds) is written in one go, laid
        // out as the key-by-key road leaves it.
        std::string text = "[Tessora]\r\nVersione=" + std::to_string(m_nVersion) + "\r\n";
        for (const std::vector<Key>* keys : {&head, &tail})
            for (const Key& k : *keys)
                if (k.value)
                    text += std::string(k.name) + "=" + *k.value + "\r\n";
        text += "[Formula]\r\n";
        for (const auto& [code, q] : dyes)
            text += code + "=" + q + "\r\n";
        return plat::WriteFileAtomic(plat::FindPath(file), text) ? TRUE : FALSE;
    }

    if (!WriteProfileInt(kMain, "Versione", m_nVersion, file))
        return FALSE;
    // Every write counts: a disk that fills up half way must not leave a
    // partial file that the export copies as written.
    bool ok = true;
    auto put = [&](const Key& k) {
        ok = WriteProfileString(kMain, k.name, k.value ? k.value->c_str() : nullptr, file) && ok;
    };
    for (const Key& k : head)
        put(k);
    ok = WritePrivateProfileString(kDyes, nullptr, nullptr, file.c_str()) && ok;
    for (const auto& [code, q] : dyes)
        ok = WriteProfileString(kDyes, code.c_str(), q.c_str(), file) && ok;
    for (const Key& k : tail)
        put(k);
    return ok ? TRUE : FALSE;
}

BOOL CFormulaRec::ReadCustomFile(const std::string& file)
{
    m_nVersion = GetProfileInt(kMain, "Versione", 0, file);
    if (m_nVersion != 1 && m_nVersion != 2)
        return FALSE;
    COLORREC& c = m_Color;
    c.Size = COLORREC_SIZE;
    c.Quality = DWORD(GetProfileInt(kMain, "Qualita", 0, file));
    ReadTriple(ReadText("ColoreLAB", file), c.Lab);
    ReadTriple(ReadText("ColoreLCH", file), c.LCH);
    std::string code = ReadText("Codice", file);
    std::string name = ReadText("Prodotto", file);
    SetFieldText(c.Code, code);
    SetFieldText(c.Name, name.empty() ? code : name);
    SetFieldText(c.Base, ReadText("Base", file));
    m_dUnit = GetProfileDouble(kMain, "Unit", 0, file);
    m_dFraction = GetProfileDouble(kMain, "Fraction", 0, file);
    m_bWeight = GetProfileInt(kMain, "Weight", 0, file) ? TRUE : FALSE;

    int slot = 0;
    for (const std::string& key : plat::ProfileKeys(kDyes, file)) {
        if (slot == 5)
            break;
        if (key.empty())
            continue;
        SetFieldText(c.Dye[slot], key);
        c.Quantity[slot] = DWORD(GetProfileInt(kDyes, key.c_str(), 0, file));
        ++slot;
    }

    c.BaseQuantity = DWORD(GetProfileInt(kMain, "FormulaQty", 0, file));
    if (c.BaseQuantity == 0) {
        int ref = GetProfileInt(kMain, "PezzRef", 0, file);
        c.BaseQuantity = DWORD(GetProfileInt(kMain, ("Pezz" + std::to_string(ref)).c_str(), 0, file));
    }
    SetFieldText(c.BaseUnit, ReadText("PezzUnit", file));
    c.Flags = DWORD(GetProfileInt(kMain, "Flags", 0, file));
    c.ExtraData = 0;
    m_nProduct = -1;

    std::string link = ReadText("LinkToProd", file);
    if (!link.empty()) {
        CTessoraApp* app = TheApp();
        for (int i = 0; app && i < app->GetProductCount(); ++i) {
            const CProductRec* p = app->GetProduct(i);
            if (p && p->m_strCode == link) {
                m_nProduct = i;
                m_strProduct = p->m_strDescr;
                if (m_dFraction == 0) {
                    m_dUnit = p->m_dUnit;
                    m_dFraction = p->m_dFraction;
                    m_bWeight = p->m_bWeight;
                }
                break;
            }
        }
    } else
        m_strProduct = ReadText("ProdDesc", file);
    if (m_dFraction == 0)
        m_dUnit = m_dFraction = 1.0;

    m_strPack = ReadText("Confezione", file);
    m_strCustomer = ReadText("Cliente", file);
    m_strDate = ReadText("Data", file);
    m_strNote = ReadText("Note", file);
    m_nAlgorithm = GetProfileInt(kMain, "Algoritmo", 0, file);
    m_strMatchData = ReadText("MatchData", file);
    return TRUE;
}
