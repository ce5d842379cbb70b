// The formula book of a product: every colour of its archive converted to
// one can for a machine, as a table printed page after page. The dialog that
// asks for can, machine and header is CFormulaBookDlg (PrintDialogs.h).
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/core/FormulaRec.h"

#include <ctime>
#include <functional>
#include <string>

class CMachine;
class QPrinter;

// Column edges x0 to x8 of the book table, and in the Y layout the offsets
// of a colorant column's four sub-columns.
struct BookColumns {
    int x[9] = {};
    int s[5] = {};
    bool yLayout = false;
};
BookColumns ComputeBookColumns(int width, double pxPerMmAcross, bool yLayout);
// The Y layout: the machine's flags hold a Y and no D (either case).
bool BookUsesYLayout(const std::string& machineFlags);

// The colour converted to `canSize` (product units) for the machine, into
// out; the converter formula carries the product's unit, fraction and
// weight flag and gets the colour. False when the colour does not convert.
BOOL MakeBookRecord(const COLORREC* color, COLORREC* out, CFormulaRec& converter, double canSize,
                    CMachine* machine);

struct BookJob {
    std::string archivePath; // empty: no colours
    std::string title;       // the document's name
    std::string date;        // "%d %b %Y" when printing started
    std::string header;
    std::string product;     // description
    std::string canText;     // "%g %s"
    CMachine* machine = nullptr;
    double canSize = 0;
    CFormulaRec converter;
    bool hidePrice = false;
    bool cents = false;
    std::string currency;
    std::function<std::string(int)> text; // the text table
};

// The archive a product code names in the BIN folder; empty when the code
// is not a plain file name (it must not reach another folder).
// The header's date: "%d %b %Y" of strftime, two-digit day ("05 Mar 2025").
std::string BookDate(const std::tm& when);
std::string BookArchivePath(const std::string& binDir, const std::string& productCode);

// Prints the book; the number of pages, -1 when the document could not be
// started.
int PrintFormulaBook(QPrinter& printer, BookJob& job);

// The quantity text of a book cell.
std::string BookRowCode(const COLORREC& rec);
