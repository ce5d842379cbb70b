// The printer the labels go to: which one, its paper, and the printed page.
#pragma once

#include "etiq/LabelField.h"

#include <QString>

#include <memory>
#include <vector>

class QPrinter;

namespace etiq {

class CLabelPrinter {
public:
    CLabelPrinter();
    ~CLabelPrinter();

    // Makes `chosen` (from the printer dialog) the current printer, or
    // without one the printer named `storedName`, else the default printer.
    // With no printer at all nothing changes. Then reads the printer's name,
    // its paper's name and its upright size (tenths of a millimetre) from
    // its page size, else from its printable area.
    void QueryPaper(const QString& storedName, std::unique_ptr<QPrinter> chosen = nullptr);

    // The current printer, or null when there is none.
    QPrinter* Printer() const { return printer_.get(); }

    // Prints the printed fields on one page in the orientation (1 portrait,
    // 2 landscape), `copies` times: as the job's copy count, or as that many
    // pages on a printer that cannot make copies. Returns the number of
    // pages put out: 0 with no printer or when the document could not start.
    int Print(const std::vector<const CLabelField*>& fields, int orientation, int copies);

    QString PrinterName;
    QString PaperName;
    int PaperWidth = 0; // tenths of a millimetre, paper upright
    int PaperLength = 0;

    // Document name of the print job.
    static constexpr const char* kDocumentName = "ovEtiq";

private:
    std::unique_ptr<QPrinter> printer_;
};

// The font of a printed field: its description with a cell height (ascent
// plus descent) of `cell` units.
QFont CellFont(const CLabelField& field, double cell);

} // namespace etiq
