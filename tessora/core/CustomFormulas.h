// The shop's custom formulas as the custom formula pages see them: the
// rows of the list with their filters and order, the import of waiting
// custom formula files into Custom.mdb, and the export of formulas into a
// folder another shop takes in. No widgets.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CDaoDatabaseEx;
class CTessoraApp;

// One formula of the list.
struct CManListRow {
    long id = 0;
    std::string product, code, tin, customer, date;
    double tinNumber = 0;
    std::time_t dateValue = 0;
    // Columns 0 product, 1 code, 2 tin, 3 customer, 4 date; ties by id.
    int Compare(const CManListRow& other, int column) const;
};

namespace custom {

// The list's columns as the database names them.
extern const char* const kColumns[5];

// Tins by number (closer than 0.001 counts as equal), dates as day/month/
// year (year first, missing parts 0).
int CompareNumberText(const std::string& a, const std::string& b);
int CompareDayMonthYear(const std::string& a, const std::string& b);
// "d/m/y" (slashes, backslashes or dashes) at midnight; `now` when the
// text does not have exactly three parts.
std::time_t DateValue(const std::string& text, std::time_t now);

// The values of one column for its filter, in the filter's order; throws
// the database's exception.
std::vector<std::string> DistinctValues(CDaoDatabaseEx& db, int column);
// The formulas whose columns equal every non-blank filter, newest first;
// throws the database's exception.
std::vector<CManListRow> ListFormulas(CDaoDatabaseEx& db, const std::array<std::string, 5>& filters);

struct ImportResult {
    bool versionOk = true;
    int files = 0;  // "*.txt" found
    int stored = 0; // stored and deleted
    // A file that was read but could not be stored: the database cannot be
    // written (held by another program, full, damaged). The take-in stops
    // there, the files stay for the next time.
    bool writeFailed = false;
};
// Stores every custom formula file of the folder as a new formula and
// deletes it; a file that cannot be read or stored stays. Then custom.dat
// goes and the database is compacted. `step` hears of each file.
ImportResult ImportTextFiles(CTessoraApp& app, CDaoDatabaseEx& db, int group, const std::string& folder,
                             const std::function<void(int done, int total)>& step = {});

// False for a folder the export must never empty: the root, the home
// folder, the work or program folder, one holding any of them, or a link.
bool IsSafeExportFolder(CTessoraApp& app, const std::string& folder);

struct ExportResult {
    bool ok = true;
    int written = 0;
    int error = 0;      // errno of the failure
    std::string failed; // the file that failed
};
// Empties the folder, makes CUSTOM/ (or CUSTOM/<group>/ when the custom
// folders differ by group), writes one file per formula under a free name,
// then the marker TESSORA.1. Stops at the first failure.
ExportResult ExportFormulas(CTessoraApp& app, CDaoDatabaseEx& db, int group, const std::vector<long>& ids,
                            const std::string& folder);

} // namespace custom
