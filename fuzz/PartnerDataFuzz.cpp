// The administration kit's product data inputs: a partner database file
// read through the reader the conversion uses, and lines of PROD.DAT and
// COLBASE.DAT through the kit's line records. Any file opens or is refused
// without a crash; a line the kit reads writes back and reads again to the
// same record. Input: the database file, "==", PROD.DAT lines, "==",
// COLBASE.DAT lines.
#include "fuzz/FuzzSupport.h"

#include "tessadmin/PartnerDb.h"
#include "tessadmin/TessoraColbase.h"
#include "tessadmin/TessoraProd.h"

#include "platform/jetread.h"

#include <sstream>

namespace {
// A field as it reads back: a CR or LF inside was written as a blank, and
// blanks at its ends go.
std::string AsReadBack(std::string f)
{
    for (char& c : f)
        if (c == '\r' || c == '\n')
            c = ' ';
    const size_t b = f.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return f.substr(b, f.find_last_not_of(" \t") - b + 1);
}

template <class Record> void RoundTrip(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Record r;
        r.ReadFromLine(line);
        const std::string written = r.WriteToLine();
        FUZZ_CHECK(written.find_first_of("\r\n") == std::string::npos);
        Record again;
        again.ReadFromLine(written);
        for (int k = 1; k <= Record::kFields; ++k)
            FUZZ_CHECK(again.Field(k) == AsReadBack(r.Field(k)));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader program's reading itself, here, where a crash is a finding.
    plat::SetJetReadInProcess(true);
    const std::vector<std::string> parts = fuzz::Parts(data, size, 3);
    const std::string file = fuzz::ScratchDir() + "Max.mdb";
    fuzz::WriteFile(file, parts.empty() ? std::string() : parts[0]);
    std::string error;
    if (std::unique_ptr<PartnerDatabase> db = OpenPartnerDatabase(file, "tivon", error)) {
        std::vector<PartnerRow> rows;
        for (auto [table, order] : {std::pair{"Prodotti", "Cod_Prodotto"}, std::pair{"Coloranti", "Riferimento"},
                                    std::pair{"Latt_Prodotti", "CodiceProdotto"}})
            if (db->Select(table, order, rows, error))
                for (const PartnerRow& r : rows)
                    FUZZ_CHECK(r.values.size() < 10000);
        std::vector<PartnerValue> packings;
        db->Packings("1001", packings, error);
    } else {
        FUZZ_CHECK(!error.empty() && error.find("tivon") == std::string::npos);
    }
    RoundTrip<TessoraProd>(parts.size() > 1 ? parts[1] : std::string());
    RoundTrip<TessoraColbase>(parts.size() > 2 ? parts[2] : std::string());
    return 0;
}
