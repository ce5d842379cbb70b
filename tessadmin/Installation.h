// The installation data the kit's windows edit, read from the main
// program's folder: database folder, colorant groups with their pictures,
// trademarks, the machines of MACHINES.INI, and on demand the product and
// colorant lists (their record classes plug in as a template parameter).
#pragma once

#include "tessadmin/modMain.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/textlines.h"

#include <functional>
#include <string>
#include <vector>

bool LoadInstallation();
bool LoadTrademarks();
bool IsKnownTrademark(const std::string& code);
void LoadMachines();
int CompactMachineArray();

// Writes MACHINES.INI whole: the machines of `order` (0-based indices into
// Machines, in the order given) as "Machine 0", "Machine 1", ...; every
// section and key the kit does not manage stays as it was. The file is
// copied to its next numbered backup first; when no backup can be made,
// `askWithoutBackup` decides (false: nothing written). The new file
// replaces the old one whole or not at all.
enum class MachinesSave { Written, Declined, Failed };
MachinesSave SaveMachinesFile(const std::vector<int>& order, const std::function<bool()>& askWithoutBackup,
                              std::string* backupMade = nullptr);

// Product and colorant lists: one algorithm over a record class with
// ReadFromLine(line), IsEmpty(), Code() and Description().
template <class Record>
int LoadDataFile(const std::string& path, std::vector<Record>& records, std::string& header, std::string& errors,
                 const std::string& defaultHeader, const std::string& errorPrefix)
{
    header = defaultHeader;
    errors.clear();
    std::string data;
    if (!plat::ReadWholeFile(plat::FindPath(path), data))
        return 0;
    const std::vector<std::string> lines = plat::SplitLines(data);
    if (!lines.empty())
        header = lines[0];
    std::vector<Record> kept;
    for (size_t i = 1; i < lines.size(); ++i) {
        Record r;
        r.ReadFromLine(lines[i]);
        if (!r.IsEmpty()) {
            kept.push_back(std::move(r));
        } else {
            if (!errors.empty())
                errors += "\r\n";
            errors += errorPrefix + r.Code() + " - " + r.Description();
        }
    }
    records = std::move(kept);
    return int(records.size());
}

std::string DefaultProdHeader();
std::string DefaultColbaseHeader();

template <class Record> int LoadProdFile(std::vector<Record>& records, std::string& header, std::string& errors)
{
    return LoadDataFile(modMain::DatabaseDir + "PROD.DAT", records, header, errors, DefaultProdHeader(), "Prod - ");
}

template <class Record> int LoadColbaseFile(std::vector<Record>& records, std::string& header, std::string& errors)
{
    return LoadDataFile(modMain::ColorantGroupDir + "COLBASE.DAT", records, header, errors, DefaultColbaseHeader(),
                        "ColBase - ");
}

// Closes gaps in a record list (empty records move to the end and go).
template <class Record> int CompactArray(std::vector<Record>& records)
{
    std::vector<Record> kept;
    for (auto& r : records)
        if (!r.IsEmpty())
            kept.push_back(std::move(r));
    records = std::move(kept);
    return int(records.size());
}
