/*
 * Reads label sheet layouts and label lines from an INI file, fills in their placeholders and
 * prints the labels with Qt. A layout's place in the list equals its section number, and the same
 * number addresses its lines and its stored start label. PrintSheet asks LabelWalk which label
 * numbers go on which page, then turns each number into a row, a column and a rectangle in device
 * pixels. Lengths stay in tenths of a millimetre until that last step.
 */
#include "tessora/screens/LabelSheet.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <strings.h>

namespace {

int IniInt(const std::string& ini, const std::string& section, const char* key, int def)
{
    return int(GetPrivateProfileInt(section.c_str(), key, def, ini.c_str()));
}

// A missing key and an empty one both come back as an empty string, which is what ends the section
// loop and the line loop. The buffer holds 1023 characters and a terminator; longer values are
// cut.
std::string IniString(const std::string& ini, const std::string& section, const std::string& key)
{
    char buf[1024] = {};
    GetPrivateProfileString(section.c_str(), key.c_str(), "", buf, sizeof buf, ini.c_str());
    return buf;
}

std::string Section(int index)
{
    return "Layout" + std::to_string(index);
}

std::string Trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

} // namespace

// The three parts are joined as they are, so the folder strings must carry their own separators.
std::string LabelsIniPath()
{
    const CTessoraApp* app = TheApp();
    return app ? app->m_strDatabaseDir + app->m_strLanguage + "LABELS.INI" : std::string();
}

// Reading stops at the first section without a Nome, so a gap in the numbering hides the later
// sections. That stop also keeps position n in the result equal to section "Layout<n>", which
// WriteLabelStart and ReadLabelLines rely on.
std::vector<LabelLayoutEntry> ReadLabelLayouts(const std::string& ini)
{
    std::vector<LabelLayoutEntry> out;
    for (int n = 0;; ++n) {
        const std::string sec = Section(n);
        std::string name = IniString(ini, sec, "Nome");
        if (name.empty())
            break;
        LABELLAYOUT l;
        l.MargineSup = IniInt(ini, sec, "MargineSup", 10);
        l.MargineSx = IniInt(ini, sec, "MargineSx", 10);
        l.PassoOrizz = IniInt(ini, sec, "PassoOrizz", 10);
        l.PassoVert = IniInt(ini, sec, "PassoVert", 10);
        l.Larghezza = IniInt(ini, sec, "Larghezza", 10);
        l.Altezza = IniInt(ini, sec, "Altezza", 10);
        l.NumeroOrizz = IniInt(ini, sec, "NumeroOrizz", 10);
        l.NumeroVert = IniInt(ini, sec, "NumeroVert", 10);
        l.MargineInt = IniInt(ini, sec, "MargineInt", 10);
        l.BottomUp = IniInt(ini, sec, "BottomUp", 1);
        // Needs BottomUp and both label counts read before it, since they form the default. A
        // bottom-up sheet of 3 by 8 labels starts at 23, a top-down one at 0.
        l.LblStart = IniInt(ini, sec, "LblStart", l.BottomUp ? l.NumeroOrizz * l.NumeroVert - 1 : 0);
        out.push_back({std::move(name), l});
    }
    return out;
}

bool WriteLabelStart(const std::string& ini, int index, int start)
{
    return WritePrivateProfileString(Section(index).c_str(), "LblStart", std::to_string(start).c_str(),
                                     ini.c_str()) != FALSE;
}

int LabelCount(const LABELLAYOUT& l)
{
    return l.NumeroOrizz > 0 && l.NumeroVert > 0 ? l.NumeroOrizz * l.NumeroVert : 0;
}

int FirstLabelOfWalk(const LABELLAYOUT& l)
{
    return l.BottomUp ? LabelCount(l) - 1 : 0;
}

bool LayoutPrintable(const LABELLAYOUT& l)
{
    return LabelCount(l) > 0 && l.PassoOrizz > 0 && l.PassoVert > 0 && l.Larghezza > 0 && l.Altezza > 0;
}

// Splits at semicolons into at most ten trimmed fields and pads the list to ten, so a short line
// still parses. "Name;1;50" gives text "Name", flags 1 and height 50, with zeros and an empty face
// for the rest. Numbers that cannot be read become 0. The text itself cannot contain a semicolon.
CLabelLine CLabelLine::Parse(const std::string& riga)
{
    std::vector<std::string> f;
    size_t pos = 0;
    while (f.size() < 10) {
        size_t semi = riga.find(';', pos);
        f.push_back(Trimmed(riga.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos)));
        if (semi == std::string::npos)
            break;
        pos = semi + 1;
    }
    f.resize(10);
    auto num = [&](int i) { return int(std::strtol(f[size_t(i)].c_str(), nullptr, 10)); };
    CLabelLine line;
    line.text = f[0];
    line.flags = num(1);
    line.height = num(2);
    line.weight = num(3);
    // Only the low byte counts, so 256 reads as not italic.
    line.italic = (num(4) & 0xFF) != 0;
    line.underline = (num(5) & 0xFF) != 0;
    line.face = f[6];
    return line;
}

std::string TodayText()
{
    const std::tm t = plat::LocalNow();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buf;
}

std::string ExpandPlaceholder(const std::string& text, const LabelValues& v)
{
    const size_t open = text.find("$(");
    if (open == std::string::npos)
        return text;
    const size_t from = open + 2;
    // The name ends at the ")" that closes the "$(", nested pairs included.
    int depth = 1;
    size_t close = std::string::npos;
    for (size_t i = from; i < text.size() && depth > 0; ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && --depth == 0)
            close = i;
    }
    // A "$(" that is never closed is printed as written.
    if (close == std::string::npos)
        return text;
    const std::string name = text.substr(from, close - from);
    const std::string rest = text.substr(close + 1);

    const CFormulaRec* f = v.formula;
    const COLORREC* r = v.record;
    // Lists the record's dyes as "code quantity" joined by " - ", leaving out slots with a blank
    // code. With bit 2 of Flags set the quantity is in hundredths, so 250 prints as 2.5; without
    // it 250 prints as 250.
    auto formula = [&]() {
        std::string out;
        if (!r)
            return out;
        for (int i = 0; i < 5; ++i) {
            const std::string code = RecText(r->Dye[i]);
            if (IsBlank(code))
                continue;
            if (!out.empty())
                out += " - ";
            out += code + " ";
            out += (r->Flags & 2) ? FormatDoubleC("%g", r->Quantity[i] / 100.0) : std::to_string(r->Quantity[i]);
        }
        return out;
    };
    const struct {
        const char* name;
        std::function<std::string()> value;
    } table[] = {
        {"NOME", [&] { return f ? f->m_strProduct : std::string(); }},
        {"CODICE", [&] { return f ? RecText(f->m_Color.Code) : std::string(); }},
        {"BASE", [&] { return f ? RecText(f->m_Color.Base) : std::string(); }},
        {"CONFEZ",
         [&] {
             return r ? FormatDoubleC("%g", r->BaseQuantity / 1000.0) + " " +
                            RecText(r->BaseUnit)
                      : std::string();
         }},
        {"DATA", [&] { return f ? f->m_strDate : std::string(); }},
        {"NOTE", [&] { return f ? f->m_strNote : std::string(); }},
        {"CLIENTE", [&] { return f ? f->m_strCustomer : std::string(); }},
        {"DATASTAMPA", [&] { return v.today; }},
        {"FORMULA", formula},
    };

    std::string value;
    if (!IsBlank(text.substr(from))) {
        value = name;
        for (const auto& p : table) {
            // Compares only as many characters as were typed, ignoring case, and the first match
            // wins, so the table order matters. "N" selects NOME and "NOT" selects NOTE; "DATA"
            // stops at DATA, while "DATAS" reaches DATASTAMPA. A name longer than an entry cannot
            // match it.
            if (name.size() <= std::strlen(p.name) && strncasecmp(name.c_str(), p.name, name.size()) == 0) {
                value = p.value();
                break;
            }
        }
    }
    return text.substr(0, open) + value + rest;
}

std::vector<CLabelLine> ReadLabelLines(const std::string& ini, int index, const LabelValues& values)
{
    std::vector<CLabelLine> lines;
    for (int k = 0;; ++k) {
        std::string riga = IniString(ini, Section(index), "Riga" + std::to_string(k));
        if (riga.empty())
            break;
        CLabelLine line = CLabelLine::Parse(riga);
        line.text = ExpandPlaceholder(line.text, values);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Splits the requested labels into pages and moves *start along. With 24 labels bottom-up, *start
// 1 and count 3, the first page gets 1 and 0, the walk wraps to 23 for the second page, and *start
// ends at 22. A new page is added only while labels remain, so none is empty.
std::vector<std::vector<int>> LabelWalk(const LABELLAYOUT& l, int* start, int count)
{
    std::vector<std::vector<int>> pages;
    if (!LayoutPrintable(l) || count < 1)
        return pages;
    const int labels = LabelCount(l);
    const int step = l.BottomUp ? -1 : 1;
    if (*start < 0 || *start >= labels)
        *start = FirstLabelOfWalk(l);
    int printed = 0;
    while (printed < count) {
        pages.emplace_back();
        // The walk visits the labels in number order (backwards bottom-up),
        // so the labels of one page follow on from *start to the walk's end.
        bool wrapped = false;
        while (printed < count && !wrapped) {
            pages.back().push_back(*start);
            ++printed;
            *start += step;
            if (*start < 0 || *start >= labels) {
                *start = FirstLabelOfWalk(l);
                wrapped = true;
            }
        }
    }
    return pages;
}

int QtTextFlags(int dt)
{
    // Clipping is off, so text larger than its rectangle is drawn in full. In each group the first
    // test wins: centred before right, single line before word wrap, vertically centred before
    // bottom.
    int f = Qt::TextDontClip;
    f |= (dt & 1) ? Qt::AlignHCenter : (dt & 2) ? Qt::AlignRight : Qt::AlignLeft;
    if (dt & 0x20) // single line
        f |= Qt::TextSingleLine;
    else if (dt & 0x10)
        f |= Qt::TextWordWrap;
    f |= (dt & 4) ? Qt::AlignVCenter : (dt & 8) ? Qt::AlignBottom : Qt::AlignTop;
    if (dt & 0x40)
        f |= Qt::TextExpandTabs;
    return f;
}

namespace {

// A font whose character height (the em, as Windows counts a negative
// height) is the given number of pixels.
QFont CharFont(const std::string& face, int pixels, int weight, bool italic, bool underline)
{
    QFont font(face.empty() ? QStringLiteral("Arial") : plat::ToQ(face));
    font.setPixelSize(std::max(1, pixels));
    // A weight of 0 or less keeps the font's default weight.
    if (weight > 0)
        font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

// A font whose cell (ascent plus descent) is the given number of pixels.
QFont CellFont(const char* face, int cell, int weight)
{
    // Measures the face at 1000 pixels to learn its cell height per pixel of em, then scales the
    // em down. With a ratio of 1.15, a cell of 115 pixels needs an em of 100.
    QFont probe(QString::fromLatin1(face));
    probe.setPixelSize(1000);
    const double ratio = QFontMetricsF(probe).height() / 1000.0;
    return CharFont(face, int(cell / (ratio > 0 ? ratio : 1.0)), weight, false, false);
}

} // namespace

int PrintSheet(QPrinter& printer, const LABELLAYOUT& l, const std::vector<CLabelLine>& lines, int* start, int count,
               bool test)
{
    // The walk runs on a copy, so *start keeps its value when the document cannot be started.
    int next = *start;
    const std::vector<std::vector<int>> pages = LabelWalk(l, &next, count);
    if (pages.empty())
        return 0;

    printer.setDocName(QStringLiteral("Tessora"));
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    const QRectF mm = printer.pageRect(QPrinter::Millimeter);
    const double W = page.width(), H = page.height();
    const double ox = page.left(), oy = page.top();
    // Device pixels per tenth of a millimetre, separately across and down because the two
    // resolutions may differ. At 300 dpi this is about 1.18.
    const double sx = W / (mm.width() * 10.0), sy = H / (mm.height() * 10.0);

    QPainter p;
    if (!p.begin(&printer))
        return -1;
    const int cols = l.NumeroOrizz;
    int printed = 0;
    for (size_t pg = 0; pg < pages.size(); ++pg) {
        if (pg > 0 && !printer.newPage())
            break;
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        for (int label : pages[pg]) {
            // Labels are numbered row by row from the top left, also on bottom-up sheets. The
            // division relies on cols being above 0, which holds because LabelWalk returns no
            // pages for any other layout.
            const int r = label / cols, c = label % cols;
            // The layout measures from the paper's corner but the painter starts at the printable
            // area's corner, hence the offset. With a margin of 100 and a pitch of 300, row 2
            // begins at 700 tenths, 70 mm down the paper.
            const double top = (l.MargineSup + double(l.PassoVert) * r) * sy - oy;
            const double bottom = top + l.Altezza * sy;
            const double left = (l.MargineSx + double(l.PassoOrizz) * c) * sx - ox;
            const double right = left + l.Larghezza * sx;
            QRect in;
            if (l.MargineInt > 0)
                in.setCoords(int(left + l.MargineInt * sx), int(top + l.MargineInt * sy),
                             int(right - l.MargineInt * sx), int(bottom - l.MargineInt * sy));
            else
                in.setCoords(int(left), int(top), int(right), int(bottom));
            // Keeps the label within the printable area when the layout reaches into the printer's
            // margins.
            in.setCoords(std::max(in.left(), 0), std::max(in.top(), 0), std::min(in.right(), int(W)),
                         std::min(in.bottom(), int(H)));
            ++printed;
            if (test) {
                p.setFont(CellFont("Arial", in.width() / 4, 400));
                p.drawRect(in.left(), in.top(), in.width(), in.height());
                p.drawLine(in.topLeft(), in.bottomRight());
                p.drawLine(in.bottomLeft(), in.topRight());
                p.drawText(in, Qt::AlignCenter | Qt::TextSingleLine, QString::number(printed));
                continue;
            }
            int d = 0;
            for (const CLabelLine& line : lines) {
                // Lines stop once one would begin below the label's inner height. A line that
                // begins inside is still drawn, even if it runs over the edge.
                if (int(d * sy) > in.height())
                    break;
                p.setFont(CharFont(line.face, int((line.height - 10) * sy), line.weight, line.italic,
                                   line.underline));
                // The offset is summed in tenths and converted afresh for each line, so pixel
                // rounding does not build up down the label.
                const int y = in.top() + int(d * sy);
                // Forces vertical centring and a single line whatever the line's own flags say;
                // only its horizontal alignment and tab expansion still count.
                p.drawText(QRect(in.left(), y, in.width(), int(line.height * sy)), QtTextFlags(line.flags | 4 | 0x20),
                           plat::ToQ(line.text));
                d += line.height;
            }
        }
    }
    if (!p.end())
        return -1;
    *start = next;
    return printed;
}
