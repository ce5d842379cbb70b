/*
 * Finds the printer and its paper, then paints the label's fields on it. QueryPaper has to succeed
 * first, because Print and the paper sizes depend on the printer it keeps; until then Print
 * returns 0. Print works in tenths of a millimetre, refined by kFine, and takes each field's
 * rectangle from FieldRect, its font from CellFont and its painting from DrawField.
 */
#include "etiq/LabelPrinter.h"

#include "etiq/LabelDraw.h"
#include "platform/qt/printers.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace etiq {

namespace {

// Fonts are sized in units this much finer than the page's tenths of a
// millimetre, so that a cell height lands within a hundredth of a unit.
constexpr double kFine = 16.0;

} // namespace

QFont CellFont(const CLabelField& field, double cell)
{
    QFont font = field.MakeFont();
    // A trial size of 1000 pixels gives the face's ratio of line height to pixel size, which is
    // then divided out. With a ratio of 1.15 a cell of 768 units needs 768 / 1.15, so 668 pixels.
    font.setPixelSize(1000);
    const double ratio = QFontMetricsF(font).height() / 1000.0;
    font.setPixelSize(std::max(1, int(std::lround(cell / (ratio > 0 ? ratio : 1.0)))));
    return font;
}

CLabelPrinter::CLabelPrinter() = default;
CLabelPrinter::~CLabelPrinter() = default;

void CLabelPrinter::QueryPaper(const QString& storedName, std::unique_ptr<QPrinter> chosen)
{
    if (!chosen) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (plat::SelectPrinter(*printer, storedName))
            chosen = std::move(printer);
    }
    if (!chosen)
        return;
    printer_ = std::move(chosen);
    PrinterName = printer_->outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF") : printer_->printerName();

    const QPageSize size = printer_->pageLayout().pageSize();
    if (size.isValid()) {
        PaperName = size.name();
        const QSizeF mm = size.size(QPageSize::Millimeter);
        PaperWidth = int(std::lround(mm.width() * 10));
        PaperLength = int(std::lround(mm.height() * 10));
    }
    if (PaperWidth == 0 || PaperLength == 0) {
        // The paint rectangle follows the orientation, so a landscape page has its sides swapped
        // back to keep the stored size upright.
        const QRectF area = printer_->pageLayout().paintRect(QPageLayout::Millimeter);
        const bool lying = printer_->pageLayout().orientation() == QPageLayout::Landscape;
        PaperWidth = int(std::lround((lying ? area.height() : area.width()) * 10));
        PaperLength = int(std::lround((lying ? area.width() : area.height()) * 10));
    }
}

int CLabelPrinter::Print(const std::vector<const CLabelField*>& fields, int orientation, int copies)
{
    if (!printer_)
        return 0;
    copies = std::clamp(copies, 1, 100);
    // Orientation, name and copy count belong to the job and must be set before the painter begins
    // it.
    printer_->setPageOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer_->setDocName(QString::fromLatin1(kDocumentName));
    printer_->setCopyCount(copies);
    int pages = 1;
    // When the printer does not take the count, it goes back to 1 and the page is painted `copies`
    // times, so that copies are not multiplied twice.
    if (printer_->copyCount() != copies || !printer_->supportsMultipleCopies()) {
        printer_->setCopyCount(1);
        pages = copies;
    }

    QPainter painter;
    if (!painter.begin(printer_.get()))
        return 0;
    // Tenths of a millimetre from the printable area's top left corner.
    const QRectF area = printer_->pageRect(QPrinter::Millimeter);
    const QRectF page(0, 0, area.width() * 10, area.height() * 10);
    const double dots = printer_->resolution() / 254.0;
    for (int n = 0; n < pages; ++n) {
        if (n > 0 && !printer_->newPage())
            break;
        // Saved and restored for each page, or the scale would multiply up from one copy to the
        // next.
        painter.save();
        painter.scale(dots / kFine, dots / kFine);
        painter.setBackgroundMode(Qt::TransparentMode);
        for (const CLabelField* field : fields) {
            if (!field || field->Print != 1)
                continue;
            // Whole division: a FontHeight of 480 makes a cell of 48 tenths, 4.8 mm, and the lower
            // bound keeps heights under 10 at one tenth.
            const double cell = std::clamp(field->FontHeight / 10, 1, 10000);
            const QRectF r = FieldRect(*field, page, 10, 10);
            const QRectF fine(r.left() * kFine, r.top() * kFine, r.width() * kFine, r.height() * kFine);
            DrawField(painter, *field, fine, CellFont(*field, cell * kFine));
        }
        painter.restore();
    }
    if (!painter.end())
        return 0;
    return pages;
}

} // namespace etiq
