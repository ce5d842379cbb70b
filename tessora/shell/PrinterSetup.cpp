#include "tessora/shell/PrinterSetup.h"

#include "platform/prompt.h"

#include <QAbstractPrintDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

bool PrinterSetup(QPrinter& printer, void* owner)
{
    if (printer.printerName().isEmpty()) {
        QPrinterInfo def = QPrinterInfo::defaultPrinter();
        if (!def.isNull())
            printer.setPrinterName(def.printerName());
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
    if (!printer.isValid()) {
        plat::MessageBox("DevNames", {}, MB_ICONSTOP, owner);
        return false;
    }
    return true;
}
