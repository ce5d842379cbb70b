#include "tessora/shell/PrinterSetup.h"

#include "platform/prompt.h"
#include "platform/qt/printers.h"

#include <QAbstractPrintDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <cstdio>

namespace {
// The print dialog's error for "no default printer".
constexpr unsigned kNoDefaultPrinter = 0x1008;
} // namespace

bool PrinterSetup(QPrinter& printer, void* owner)
{
    // The PDF stand-in answers without a dialog.
    if (plat::PdfStandIn(printer))
        return true;
    // A printer that is not already a file: the default one when it names
    // none, and none at all is the dialog's own failure, with its code.
    const bool toFile = !printer.outputFileName().isEmpty();
    if (!toFile && printer.printerName().isEmpty() && !plat::SelectPrinter(printer)) {
        char text[32];
        std::snprintf(text, sizeof text, "PrintDlg %X", kNoDefaultPrinter);
        plat::MessageBox(text, {}, MB_ICONSTOP, owner);
        return false;
    }
    int r = plat::DoModal(
        "PrintDialog",
        [&]() {
            QPrintDialog dlg(&printer, static_cast<QWidget*>(owner));
            dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
            dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
            dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
            return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        },
        owner);
    if (r != IDOK)
        return false;
    // A printer without a name, or one whose settings are not usable.
    if (printer.outputFileName().isEmpty() && printer.printerName().isEmpty()) {
        plat::MessageBox("DevNames", {}, MB_ICONSTOP, owner);
        return false;
    }
    if (!printer.isValid()) {
        plat::MessageBox("DevMode", {}, MB_ICONSTOP, owner);
        return false;
    }
    return true;
}
