/*
 * Turns a product's colour archive into a printed table of formulas for one can size and machine.
 * PrintFormulaBook loads and sorts the records, passes each through MakeBookRecord and draws it in
 * the columns from ComputeBookColumns. The job's converter formula is shared by the rows and takes
 * on the colour being printed, so a row's price has to be asked before the next colour is
 * converted.
 */
#include "tessora/screens/FormulaBook.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/Machine.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>

#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

// Qt refuses a pixel size of zero or less, which a coarse printer resolution could produce after
// rounding down, so 1 is the least.
QFont Arial(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(std::max(1, pixels));
    f.setWeight(QFont::Normal);
    return f;
}

// QRect built from two points includes both corners, hence the subtraction: Box(0, 0, 10, 5) is 10
// wide and 5 high.
QRect Box(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

} // namespace

// "Y" gives true, "yd" false, and empty flags false.
bool BookUsesYLayout(const std::string& flags)
{
    return flags.find_first_of("Yy") != std::string::npos && flags.find_first_of("Dd") == std::string::npos;
}

// Leaves 10 mm at either side and divides the rest by shares that add up to 1 in both layouts. At
// 2100 pixels and 10 pixels per mm, U is 1900, x[0] is 100 and the plain layout puts x[1] at 537.
// Each width is rounded down, so the last edge may fall a few pixels short of the margin.
BookColumns ComputeBookColumns(int width, double pxh, bool yLayout)
{
    BookColumns c;
    c.yLayout = yLayout;
    const double U = width - 20 * pxh;
    const double shares[8] = {yLayout ? 0.15 : 0.23, yLayout ? 0.10 : 0.11, yLayout ? 0.13 : 0.11,
                              yLayout ? 0.13 : 0.11, yLayout ? 0.13 : 0.11, yLayout ? 0.13 : 0.11,
                              yLayout ? 0.13 : 0.11, yLayout ? 0.10 : 0.11};
    c.x[0] = int(10 * pxh);
    for (int i = 1; i <= 8; ++i)
        c.x[i] = c.x[i - 1] + int(U * shares[i - 1]);
    // Measured on the first colorant column and used for the five of them, which holds because
    // they have equal shares. The code gets 31 percent and the three quantity parts 23 percent
    // each.
    const double w = c.x[3] - c.x[2];
    c.s[0] = 0;
    c.s[1] = c.s[0] + int(0.31 * w);
    c.s[2] = c.s[1] + int(0.23 * w);
    c.s[3] = c.s[2] + int(0.23 * w);
    c.s[4] = c.s[3] + int(0.23 * w);
    return c;
}

// Copies the colour to both out and the converter, then replaces out's quantities. On a failed
// conversion out has already been written, so the caller must go by the result.
BOOL MakeBookRecord(const COLORREC* color, COLORREC* out, CFormulaRec& converter, double canSize, CMachine* machine)
{
    if (!color || !out || !machine)
        return FALSE;
    *out = *color;
    converter.m_Color = *color;
    // The can size is taken in thousandths and cut to a whole number: 2.5 becomes 2500.
    const double base = double(DWORD(canSize * 1000));
    BOOL ok;
    if (machine->IsUnitFree()) {
        ok = converter.ConvertDyes(base, machine->m_dUnit, machine->m_dFraction * 100, machine->m_bWeight != 0,
                                   out->Quantity);
        // Bit 2 records which of the two conversions was made; PrintFormulaBook hands it to
        // FormatQuantity, so it must agree with the quantities. The other branch clears it because
        // the archive record may carry it.
        out->Flags |= 2;
    } else {
        ok = converter.ConvertDyes(base, machine->m_dUnit, machine->m_dFraction, machine->m_bWeight != 0,
                                   out->Quantity);
        out->Flags &= ~DWORD(2);
    }
    return ok;
}

// The comparison ignores case: code "A1" with name "a1" prints "A1", with name "Oak" it prints "A1
// - Oak".
std::string BookRowCode(const COLORREC& rec)
{
    const std::string code = RecText(rec.Code);
    const std::string name = RecText(rec.Name);
    return strcasecmp(code.c_str(), name.c_str()) != 0 ? code + " - " + name : code;
}

// Returns 0 without a machine, before the printer is touched. Pages are counted as they are
// started, so a book where no colour converts also gives 0.
int PrintFormulaBook(QPrinter& printer, BookJob& job)
{
    CTessoraApp* app = TheApp();
    CMachine* machine = job.machine;
    if (!machine)
        return 0;
    auto text = [&](int n) { return job.text ? plat::ToQ(job.text(n)) : QString(); };

    // The colours first: a book with none is an empty document.
    std::vector<std::unique_ptr<COLORREC>> colors;
    if (!job.archivePath.empty()) {
        if (ARCHIVE* ar = ArchiveOpen(job.archivePath)) {
            auto rec = std::make_unique<COLORREC>();
            while (ArchiveReadNext(ar, rec.get())) {
                // The filled record moves into the list and a new one is made for the next read;
                // the one left when reading ends is dropped.
                colors.push_back(std::move(rec));
                rec = std::make_unique<COLORREC>();
            }
            ArchiveClose(ar);
        }
    }
    // Sorting works on plain pointers while colors keeps ownership, so colors must live as long as
    // order is used.
    std::vector<COLORREC*> order;
    for (auto& c : colors)
        order.push_back(c.get());
    if (!order.empty())
        SortColorList(order.data(), int(order.size()));

    printer.setDocName(plat::ToQ(job.title));
    QPainter p;
    if (!p.begin(&printer))
        return -1;
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    const QRectF mm = printer.pageRect(QPrinter::Millimeter);
    const int W = page.width(), H = page.height();
    // Pixels per millimetre are taken separately for the two directions, as a printer's
    // resolutions may differ. At 600 dpi there are about 23.6, so a 4 mm row is 94 pixels high.
    const double pxh = W / mm.width(), pxv = H / mm.height();
    auto across = [&](double n) { return int(n * pxh); };
    auto down = [&](double n) { return int(n * pxv); };
    const bool yLayout = BookUsesYLayout(machine->m_strFlags);
    const BookColumns col = ComputeBookColumns(W, pxh, yLayout);
    const int* x = col.x;
    // About half a millimetre, rounded to whole pixels, which keeps cell text off the vertical
    // rules.
    const int narrow = int(0.5 * pxh + 0.499999);
    auto cell = [&](int l, int t, int r, int b) { return Box(l + narrow, t, r - narrow, b); };
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);

    int pages = 0;
    int y = 0;
    const QString banner = QStringLiteral("Olvaro - Tessora ");
    for (COLORREC* color : order) {
        COLORREC rec{};
        // Skipped before the page check, so a colour that does not convert cannot start a page.
        if (!MakeBookRecord(color, &rec, job.converter, job.canSize, machine))
            continue;
        // A y of 0 means that the next row needs a new page. Starting it here, and not when the
        // last one fills up, avoids an empty page at the end. The painter's begin has already
        // opened the first page, so newPage is called from the second on.
        if (y == 0) {
            if (pages > 0)
                printer.newPage();
            ++pages;
            y = down(10);
            p.setFont(Arial(down(2)));
            p.drawText(Box(0, 0, W, H), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, banner);
            p.setFont(Arial(down(4)));
            const QRect head = Box(x[0], y, x[8], H);
            p.drawText(head, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, plat::ToQ(job.date));
            p.drawText(head, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                       text(451) + QStringLiteral(" %1").arg(pages));
            QRect drawn;
            // The drawn rectangle comes back from Qt, and its height moves y past the header text.
            p.drawText(head, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, plat::ToQ(job.header), &drawn);
            y += drawn.height();
            y += down(1);
            p.drawLine(x[0], y, x[8], y);
            y += down(1);
            const std::pair<int, std::string> labels[3] = {
                {147, job.product}, {149, job.canText}, {449, machine->m_strDescr}};
            for (const auto& [label, value] : labels) {
                p.drawText(Box(x[0], y, x[0] + across(50), H), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                           text(label));
                p.drawText(Box(x[0] + across(50), y, x[8], H), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                           plat::ToQ(value), &drawn);
                y += drawn.height();
            }
            y += down(1);
            p.drawLine(x[0], y, x[8], y);
            const int h = down(yLayout ? 9 : 5);
            // The edges x[3] to x[6] are left out because one heading spans the five colorant
            // columns; the rows below draw all nine edges.
            for (int e : {x[0], x[1], x[2], x[7], x[8]})
                p.drawLine(e, y, e, y + h);
            const int v = yLayout ? Qt::AlignTop : Qt::AlignVCenter;
            const std::pair<int, std::pair<int, int>> heads[4] = {
                {64, {x[0], x[1]}}, {527, {x[1], x[2]}}, {37, {x[2], x[7]}}, {92, {x[7], x[8]}}};
            for (const auto& [label, span] : heads)
                p.drawText(cell(span.first, y, span.second, y + h), Qt::AlignHCenter | v | Qt::TextSingleLine,
                           text(label));
            if (yLayout) {
                p.setFont(Arial(int(2.5 * pxv)));
                const QString subs[3] = {QStringLiteral("Y"), QStringLiteral("48"),
                                         QString::number(int(machine->m_dFraction))};
                // Columns 2 to 6 are the colorants; k + 1 skips the sub-column holding the code,
                // which has no caption.
                for (int c = 2; c < 7; ++c)
                    for (int k = 0; k < 3; ++k)
                        p.drawText(cell(x[c] + col.s[k + 1], y, x[c] + col.s[k + 2], y + h),
                                   Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, subs[k]);
            }
            p.drawLine(x[0], y + h, x[8], y + h);
            y += h;
            p.setFont(Arial(down(3)));
        }
        const int rowH = down(4);
        for (int e : {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8]})
            p.drawLine(e, y, e, y + rowH);
        p.drawLine(x[0], y + rowH, x[8], y + rowH);
        const int line = Qt::AlignVCenter | Qt::TextSingleLine;
        p.drawText(cell(x[0], y, x[1], y + rowH), Qt::AlignLeft | line, plat::ToQ(BookRowCode(rec)));
        p.drawText(cell(x[1], y, x[2], y + rowH), Qt::AlignLeft | line,
                   plat::ToQ(RecText(rec.Base)));
        for (int i = 0; i < 5; ++i) {
            const std::string code = RecText(rec.Dye[i]);
            // A blank colorant leaves its cell empty, and the ones after it keep their columns.
            if (IsBlank(code))
                continue;
            std::string qty;
            if (app)
                app->FormatQuantity(qty, rec.Quantity[i], (rec.Flags & 2) ? TRUE : FALSE, machine);
            const int l = x[2 + i], r = x[3 + i];
            if (!yLayout) {
                p.drawText(cell(l, y, r, y + rowH), Qt::AlignLeft | line, plat::ToQ(code));
                p.drawText(cell(l, y, r, y + rowH), Qt::AlignRight | line, plat::ToQ(qty));
                continue;
            }
            std::vector<std::string> parts;
            size_t pos = 0;
            // Splits the quantity at tabs into at most three parts: "1\t12\t3" gives 1, 12 and 3.
            // A text without tabs fills the first part, and the resize below adds empty ones so
            // that the three cells can be drawn.
            while (parts.size() < 3) {
                size_t tab = qty.find('\t', pos);
                parts.push_back(qty.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
                if (tab == std::string::npos)
                    break;
                pos = tab + 1;
            }
            parts.resize(3);
            p.drawText(cell(l + col.s[0], y, l + col.s[1], y + rowH), Qt::AlignLeft | line, plat::ToQ(code));
            for (int k = 0; k < 3; ++k)
                p.drawText(cell(l + col.s[k + 1], y, l + col.s[k + 2], y + rowH), Qt::AlignRight | line,
                           plat::ToQ(parts[size_t(k)]));
        }
        // With prices hidden the column and its heading remain, just empty.
        if (!job.hidePrice) {
            const std::string price =
                job.currency + " " + FormatNumber(job.converter.GetDyesPrice(&rec), job.cents ? 2 : 0, true);
            p.drawText(cell(x[7], y, x[8], y + rowH), Qt::AlignRight | line, plat::ToQ(price));
        }
        y += rowH;
        // The check comes after the row is drawn, so a row may begin just above the 10 mm bottom
        // margin and run into it by up to its own height.
        if (y >= H - down(10))
            y = 0;
    }
    p.end();
    return pages;
}

// The month name follows the C locale in force.
std::string BookDate(const std::tm& when)
{
    char date[64] = {};
    std::strftime(date, sizeof date, "%d %b %Y", &when);
    return date;
}

// The folder must end with its separator, as the parts are simply joined. An empty result makes
// PrintFormulaBook treat the book as having no colours.
std::string BookArchivePath(const std::string& binDir, const std::string& productCode)
{
    return plat::IsPlainFileName(productCode) ? binDir + productCode + ".BIN" : std::string();
}
