/*
 * Chooses where printing goes: nowhere, to numbered PDF files or to a system printer, in that
 * order of precedence. The environment is read anew on each call, so a change through
 * SetPdfStandIn counts from the next selection.
 */
#include "platform/qt/printers.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstring>

namespace plat {

namespace {

// Only the exact value "1" counts.
bool NoPrinters()
{
    const char* v = std::getenv("TESSORA_NO_PRINTERS");
    return v && std::strcmp(v, "1") == 0;
}

QString PdfFolder()
{
    const char* v = std::getenv("TESSORA_PRINT_PDF");
    return v && *v ? QString::fromLocal8Bit(v) : QString();
}

} // namespace

bool PrintersAvailable()
{
    if (NoPrinters())
        return false;
    // A folder name is enough here; whether it can be created shows only in SelectPrinter.
    if (!PdfFolder().isEmpty())
        return true;
    return !QPrinterInfo::availablePrinters().isEmpty();
}

bool SelectPrinter(QPrinter& printer, const QString& name)
{
    if (NoPrinters())
        return false;
    const QString folder = PdfFolder();
    if (!folder.isEmpty()) {
        QDir dir(folder);
        if (!dir.exists() && !QDir().mkpath(folder))
            return false;
        QString file;
        // Takes the first gap: with 0001 and 0003 present it picks print-0002.pdf. Four digits are
        // a minimum, so 10000 gives print-10000.pdf. The number is not reserved, so until the file
        // is written another selection gets the same one.
        for (int n = 1; n < 100000; ++n) {
            file = dir.filePath(QStringLiteral("print-%1.pdf").arg(n, 4, 10, QLatin1Char('0')));
            if (!QFileInfo::exists(file))
                break;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPrinterName(QString());
        printer.setOutputFileName(file);
        printer.setFullPage(false);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                          QPageLayout::Millimeter));
        return true;
    }
    QPrinterInfo info = name.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(name);
    if (info.isNull())
        info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return false;
    // A printer object set up for PDF earlier must be switched back before it can print on a real
    // device.
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(info.printerName());
    return printer.isValid();
}

bool PdfStandIn(QPrinter& printer)
{
    // The folder is checked before SelectPrinter, which would otherwise set up a real printer.
    if (NoPrinters() || PdfFolder().isEmpty() || !SelectPrinter(printer))
        return false;
    const char* v = std::getenv("TESSORA_PRINT_COPIES");
    const int copies = v && *v ? std::atoi(v) : 1;
    // atoi gives 0 for text without a number, and negatives are raised to 0: "3" gives 3, "-2" and
    // "abc" give 0.
    printer.setCopyCount(std::max(0, copies));
    return true;
}

// Changes the environment of the whole process, which child programs inherit, so call it while no
// other thread is reading the environment. TESSORA_NO_PRINTERS is untouched and still wins.
void SetPdfStandIn(const QString& folder, int copies)
{
    if (folder.isEmpty()) {
        unsetenv("TESSORA_PRINT_PDF");
        unsetenv("TESSORA_PRINT_COPIES");
        return;
    }
    setenv("TESSORA_PRINT_PDF", folder.toLocal8Bit().constData(), 1);
    setenv("TESSORA_PRINT_COPIES", std::to_string(copies).c_str(), 1);
}

} // namespace plat
