// The printers the programs print on. Qt Print Support gives the system's
// printers; two settings put a stand-in in their place, so that printing can
// be tried without a printer and checked afterwards:
//   TESSORA_PRINT_PDF=<folder>  every printer is a PDF printer (A4, no
//                               margins) writing "print-0001.pdf", "print-0002.pdf", ...
//                               into that folder, the next free number each time
//                               a printer is selected;
//   TESSORA_PRINT_COPIES=<n>    with TESSORA_PRINT_PDF: the copy count the
//                               print dialog answers (1 when unset);
//   TESSORA_NO_PRINTERS=1       there is no printer at all.
// With TESSORA_PRINT_PDF the print dialog is not shown: it answers at once
// with the PDF printer (PdfStandIn).
#pragma once

#include <QString>

class QPrinter;

namespace plat {

// Sets `printer` up as the printer named `name`, or as the default printer
// when the name is empty or names no printer. False when there is none
// (`printer` is left as it was).
bool SelectPrinter(QPrinter& printer, const QString& name = {});

// True when a printer can be selected at all.
bool PrintersAvailable();

// With TESSORA_PRINT_PDF set: selects the next PDF file with the copy count
// of TESSORA_PRINT_COPIES and answers true, in place of a print dialog.
bool PdfStandIn(QPrinter& printer);
// The same two settings for this process (an empty folder clears them).
void SetPdfStandIn(const QString& folder, int copies = 1);

} // namespace plat
