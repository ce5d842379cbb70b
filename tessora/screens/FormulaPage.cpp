/*
 * Draws a formula as a printed page laid out in millimetres and sends it to a printer.
 * PrintFormulaPageJob derives the pixels per millimetre from the printer and calls
 * PaintFormulaPage once a copy. That paints from top to bottom: logos, heading, seven single rows,
 * a wrapped text block and the colorant table. The height DrawTabbed returns for the block decides
 * where the table starts, so those steps must keep their order.
 */
#include "tessora/screens/FormulaPage.h"

#include "platform/codepage.h"
#include "tessora/core/Bitmaps.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <vector>

namespace {

QFont Arial(int pixels, int weight)
{
    QFont f(QStringLiteral("Arial"));
    // A millimetre size can truncate to 0 at low resolution, and Qt does not accept a pixel size
    // below 1.
    f.setPixelSize(std::max(1, pixels));
    f.setWeight(QFont::Weight(weight));
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// Right and bottom are exclusive here, while a QRect built from two points includes both, hence
// the subtraction: Box(0, 0, W, H) covers 0 to W - 1.
QRect Box(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Text with its tabs expanded to stops every eight average characters, as
// text drawing expands them; with wrap, words that do not fit start a new
// line at the left edge. The height of the text drawn.
int DrawTabbed(QPainter& p, const QRect& r, const QString& text, bool vcenter, bool wrap)
{
    const QFontMetrics fm(p.font());
    const int tab = std::max(1, 8 * fm.averageCharWidth());
    const int lineH = fm.height();
    struct Piece {
        QString text;
        int x, line;
    };
    std::vector<Piece> pieces;
    int line = 0;
    for (const QString& l : text.split('\n')) {
        int x = 0;
        const QStringList segments = l.split('\t');
        for (int i = 0; i < segments.size(); ++i) {
            // Moves to the next stop strictly beyond x: with stops every 40 pixels, 35 goes to 40
            // and 40 goes to 80.
            if (i > 0)
                x = (x / tab + 1) * tab;
            if (!wrap) {
                pieces.push_back({segments[i], x, line});
                x += fm.horizontalAdvance(segments[i]);
                continue;
            }
            const QStringList words = segments[i].split(' ');
            for (int w = 0; w < words.size(); ++w) {
                // The space is measured with the word after it. When that word opens a new line,
                // the bare word is used, so the line has no indent.
                const QString word = (w > 0 ? QStringLiteral(" ") : QString()) + words[w];
                const int width = fm.horizontalAdvance(word);
                // The test for x > 0 keeps a word wider than the box on its own line, where it
                // runs over the edge, instead of leaving a blank line before it.
                if (x > 0 && x + width > r.width()) {
                    ++line;
                    x = 0;
                    pieces.push_back({words[w], x, line});
                    x += fm.horizontalAdvance(words[w]);
                    continue;
                }
                pieces.push_back({word, x, line});
                x += width;
            }
        }
        ++line;
    }
    const int height = line * lineH;
    // Centring uses the height of one line, so it suits single-line text; further lines would run
    // on below.
    const int top = vcenter ? r.top() + (r.height() - lineH) / 2 : r.top();
    for (const Piece& piece : pieces)
        p.drawText(r.left() + piece.x, top + piece.line * lineH + fm.ascent(), piece.text);
    return height;
}

QString Lines(const std::string& s)
{
    QString q = plat::ToQ(s);
    // DrawTabbed splits at the line feed alone, so a carriage return would otherwise stay in the
    // drawn text.
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}

} // namespace

// W and H are in pixels, pxh and pxv in pixels per millimetre, and the plain numbers below are
// millimetres. c.rows must hold at least eight entries.
void PaintFormulaPage(QPainter& p, int W, int H, double pxh, double pxv, const FormulaPageContent& c)
{
    auto across = [&](double n) { return int(n * pxh); };
    auto down = [&](double n) { return int(n * pxv); };
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);

    p.setFont(Arial(down(2), 400));
    p.drawText(Box(0, 0, W, H), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
               QStringLiteral("Olvaro - Tessora "));

    const int logoLeft = int((W - 100 * pxh) / 2);
    // The fallback logo is drawn only if the first one could not be.
    if (!DrawBitmapFile(p, logoLeft, 0, across(100), across(20), c.logo))
        DrawBitmapFile(p, logoLeft, 0, across(100), across(20), c.logoFallback);
    DrawBitmapFile(p, logoLeft, H - down(20), across(100), across(20), c.vendor);

    p.setFont(Arial(down(6), 700));
    p.drawText(Box(0, down(30), W, down(40)), Qt::AlignCenter | Qt::TextSingleLine, plat::ToQ(c.heading));
    p.drawLine(0, down(40), W, down(40));

    const QFont fields = Arial(down(4), 400);
    p.setFont(fields);
    for (int k = 1; k <= 7; ++k) {
        // Each row box is 10 mm high from y + 5: the first spans 45 to 55 mm and the seventh ends
        // at 115 mm, where the wrapped block begins.
        const int y = 30 + 10 * k;
        DrawTabbed(p, Box(across(10), down(y + 5), W, down(y + 15)), plat::ToQ(c.rows[k - 1]), true, false);
    }
    const int drawn = DrawTabbed(p, Box(across(10), down(115), W, down(135)), Lines(c.rows[7]), false, true);
    // Back to millimetres. A block 15 mm high ends at 130 mm, y becomes 125, the rule is drawn at
    // 135 and the table header spans 140 to 150.
    int y = 110 + int(drawn / pxv);

    p.drawLine(0, down(y + 10), W, down(y + 10));
    y += 10;

    // The colorant table: the first box reaches the middle of the page, each
    // further column is 25 mm wide and shares its left border.
    std::vector<std::pair<int, int>> spans;
    int top = down(y + 5), bottom = down(y + 15);
    spans.push_back({across(10), W / 2});
    for (size_t i = 1; i < c.headers.size(); ++i) {
        const int prev = spans.back().second;
        spans.push_back({prev - 1, prev + across(25)});
    }
    for (size_t i = 0; i < c.headers.size(); ++i) {
        const QRect r = Box(spans[i].first, top, spans[i].second, bottom);
        p.drawRect(r);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, plat::ToQ(c.headers[i]));
    }
    for (const auto& row : c.cells) {
        top = bottom - 1;
        bottom = bottom + across(10);
        const QRect first = Box(spans[0].first, top, spans[0].second, bottom);
        p.drawRect(first);
        // The first column holds two cells split by a tab, so from the second column on, header i
        // belongs to cell i + 1. Missing cells print as empty.
        const std::string text = (row.size() > 0 ? row[0] : std::string()) + "\t" + (row.size() > 1 ? row[1] : "");
        DrawTabbed(p, first.adjusted(across(5), 0, 0, 0), plat::ToQ(text), true, false);
        for (size_t i = 1; i < spans.size(); ++i) {
            const QRect r = Box(spans[i].first, top, spans[i].second, bottom);
            p.drawRect(r);
            const size_t cell = i + 1;
            p.drawText(r.adjusted(0, 0, -across(5), 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       plat::ToQ(cell < row.size() ? row[cell] : std::string()));
        }
    }
}

bool PrintFormulaPageJob(QPrinter& printer, const FormulaPageContent& content, int copies)
{
    printer.setDocName(plat::ToQ(content.title));
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    const QRectF mm = printer.pageRect(QPrinter::Millimeter);
    // The same page area in pixels and in millimetres gives the scale: 2100 pixels over 210 mm is
    // 10.
    const double pxh = page.width() / mm.width(), pxv = page.height() / mm.height();
    // A count below 1 still prints one copy. The page break comes before each further copy, so no
    // blank page follows the last.
    for (int i = 0; i < std::max(1, copies); ++i) {
        if (i > 0)
            printer.newPage();
        PaintFormulaPage(p, page.width(), page.height(), pxh, pxv, content);
    }
    p.end();
    return true;
}
