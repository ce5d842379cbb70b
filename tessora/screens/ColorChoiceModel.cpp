/*
 * Holds the decisions behind the product and colour pages, apart from their windows. For the
 * product page it picks the template's name, filters and sorts the products, and puts their
 * escaped values into the template. For the colour page it ranks the cards, matches search texts
 * and spreads colours over the chip grid. LayoutChips and ZoomWindow work in turns: the first
 * fills cells and records the range of each, the second makes from one cell's range the window for
 * the next layout. No call leaves state behind for another.
 */
#include "tessora/screens/ColorChoiceModel.h"

#include "tessora/core/ColorArchive.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"

#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace choice {

namespace {

std::string UpperText(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Returns -1, 0 or 1. When one text begins with the other the shorter comes first, so "Red" stands
// before "redwood".
int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

// ===== product page =========================================================

std::string ProductPageName(int group, const std::string& trademark)
{
    // Group -1 means that no group is chosen; only then does the trademark count. Group 3 gives
    // PROD3.HTM.
    if (group != -1)
        return "PROD" + std::to_string(group) + ".HTM";
    if (!trademark.empty()) {
        const std::string name = "PROD_" + trademark + ".HTM";
        // A trademark from the data files names a page of the folder only.
        return plat::IsPlainFileName(name) ? name : "PROD.HTM";
    }
    return "PROD.HTM";
}

// Copies the template and replaces the three known markers on the way. The search moves on in the
// template and not in the output, so marker text inside a product's value is not expanded again.
std::string ExpandTemplate(const std::string& templ, const TemplateProduct& p)
{
    static const std::string kValueOf = "$(VALUE-OF";
    struct Token {
        const char* text;
        const std::string* value;
    };
    const Token tokens[] = {
        {"$(VALUE-OF SERIE)", &p.series}, {"$(VALUE-OF PRODUCT)", &p.description}, {"$(VALUE-OF CODE)", &p.code}};
    std::string out;
    out.reserve(templ.size() + 64);
    size_t at = 0;
    while (at < templ.size()) {
        const size_t next = templ.find(kValueOf, at);
        if (next == std::string::npos) {
            out.append(templ, at, std::string::npos);
            break;
        }
        out.append(templ, at, next - at);
        bool known = false;
        for (const Token& t : tokens) {
            const size_t len = std::char_traits<char>::length(t.text);
            if (templ.compare(next, len, t.text) == 0) {
                out += HtmlEscape(*t.value);
                at = next + len;
                known = true;
                break;
            }
        }
        // Only the start of an unknown marker is dropped: "$(VALUE-OF X)" leaves " X)" in the
        // page. Moving past it also keeps the loop from finding the same place for ever.
        if (!known)
            at = next + kValueOf.size();
    }
    return out;
}

// The body comes back unchanged when there are no products or a marker is missing. Otherwise the
// insert marker gives way to one expanded product template per chosen product, with a series
// template wherever the series changes.
std::string BuildProductList(const std::string& body, const std::vector<TemplateProduct>& products, int group,
                             const std::string& trademark)
{
    static const std::string kArea = "<!--OVPROD", kInsert = "<!--OVPROD INSERT-->";
    if (products.empty())
        return body;
    const size_t area = body.find(kArea);
    const size_t insert = body.find(kInsert);
    if (area == std::string::npos || insert == std::string::npos)
        return body;
    const size_t from = area + kArea.size();
    // Gives the text between two markers. Both must be present, the closing one after the opening
    // one, or the result is empty and found is false.
    auto between = [&](const std::string& open, const std::string& close, bool* found) {
        const size_t a = body.find(open, from);
        const size_t b = a == std::string::npos ? a : body.find(close, a + open.size());
        *found = a != std::string::npos && b != std::string::npos;
        return *found ? body.substr(a + open.size(), b - a - open.size()) : std::string();
    };
    bool hasSeries = false, hasProduct = false;
    const std::string seriesTempl = between("$(FOR-EACH SERIE BEGIN)", "$(/FOR-EACH SERIE BEGIN)", &hasSeries);
    const std::string productTempl = between("$(FOR-EACH PRODUCT)", "$(/FOR-EACH PRODUCT)", &hasProduct);
    const bool bySeries = body.find("$(ORDER SERIE A-Z)", from) != std::string::npos;
    const bool byProduct = body.find("$(ORDER PRODUCT A-Z)", from) != std::string::npos;

    std::vector<const TemplateProduct*> chosen;
    for (const TemplateProduct& p : products) {
        // A group overrides the trademark; with neither, every product is taken. The trademark
        // must match in case too.
        if (group != -1 ? p.group == group : (trademark.empty() || p.trademark == trademark))
            chosen.push_back(&p);
    }
    // Equal keys keep an order of their own (list position), so the page
    // is the same on every load.
    if (bySeries && byProduct) {
        std::stable_sort(chosen.begin(), chosen.end(), [](const TemplateProduct* a, const TemplateProduct* b) {
            int c = CompareNoCase(a->series, b->series);
            if (c == 0)
                c = CompareNoCase(a->description, b->description);
            return c < 0;
        });
    } else if (bySeries) {
        std::stable_sort(chosen.begin(), chosen.end(), [](const TemplateProduct* a, const TemplateProduct* b) {
            const int c = CompareNoCase(a->series, b->series);
            // Within a series the higher list position comes first, the reverse of the input order
            // that the other two sorts keep for ties.
            return c != 0 ? c < 0 : a->index > b->index;
        });
    } else if (byProduct) {
        std::stable_sort(chosen.begin(), chosen.end(), [](const TemplateProduct* a, const TemplateProduct* b) {
            return CompareNoCase(a->description, b->description) < 0;
        });
    }
    std::string out = body.substr(0, insert);
    const TemplateProduct* previous = nullptr;
    for (const TemplateProduct* p : chosen) {
        // Compares with the previous product only. Without an order by series, the sequence A, B,
        // A gives three series headings.
        if (hasSeries && (!previous || CompareNoCase(previous->series, p->series) != 0))
            out += ExpandTemplate(seriesTempl, *p);
        out += ExpandTemplate(productTempl, *p);
        previous = p;
    }
    out += body.substr(insert + kInsert.size());
    return out;
}

// The column chooses the first key, and the other two follow as tie-breakers, with the code last.
// Descending negates the final result, so the tie-breakers turn round as well.
int CompareListProducts(const CProductRec& a, const CProductRec& b, int column, bool ascending)
{
    const int group = a.m_nGroup == b.m_nGroup ? 0 : (a.m_nGroup < b.m_nGroup ? -1 : 1);
    const int descr = Sign(CompareNoCase(a.m_strDescr, b.m_strDescr));
    const int series = Sign(CompareNoCase(a.m_strCategory, b.m_strCategory));
    int keys[3];
    if (column == 1) {
        keys[0] = descr, keys[1] = group, keys[2] = series;
    } else if (column == 2) {
        keys[0] = series, keys[1] = group, keys[2] = descr;
    } else {
        keys[0] = group, keys[1] = descr, keys[2] = series;
    }
    int r = 0;
    for (int k : keys)
        if ((r = k) != 0)
            break;
    if (r == 0)
        r = Sign(CompareNoCase(a.m_strCode, b.m_strCode));
    return ascending ? r : -r;
}

// ===== colour choice page ===================================================

int CompareCards(const ColorCard& a, const ColorCard& b)
{
    // A lower number comes first. Name and then path settle ties, so cards of the same name from
    // different folders keep a fixed order.
    if (a.priority != b.priority)
        return a.priority < b.priority ? -1 : 1;
    int c = CompareNoCase(a.name, b.name);
    if (c == 0)
        c = CompareNoCase(a.path, b.path);
    return Sign(c);
}

// Looks up the archive's file name without folder and extension, then the Default key, then takes
// 0.
int CardPriority(const std::string& cfgPath, const std::string& archivePath)
{
    auto number = [](const std::string& text, int def) {
        const std::string t = TrimString(text);
        if (t.empty())
            return def;
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        // The whole text must be a number: "12x" gives the default, as does anything beyond a
        // million either way. The range test comes before the cast, so the int cannot overflow.
        if (*end != '\0' || v < -1000000 || v > 1000000)
            return def;
        return int(v);
    };
    const int def = number(GetProfileString("Priority", "Default", "0", cfgPath), 0);
    const std::string key = std::filesystem::path(archivePath).stem().string();
    return number(GetProfileString("Priority", key.c_str(), "", cfgPath), def);
}

// The caller must pass the text already in upper case, since only the record's side is converted;
// a lower-case letter would find nothing. A blank text matches every colour, and with hideCode a
// colour cannot be found by its code.
bool SearchMatches(const COLORREC& rec, const std::string& upperText, bool hideCode)
{
    if (IsBlank(upperText))
        return true;
    if (UpperText(RecText(rec.Name)).find(upperText) != std::string::npos)
        return true;
    return !hideCode && UpperText(RecText(rec.Code)).find(upperText) != std::string::npos;
}

std::string ColorTitle(const COLORREC& rec)
{
    const std::string code = RecText(rec.Code), name = RecText(rec.Name);
    return CompareNoCase(code, name) == 0 ? code : code + " - " + name;
}

double StepHue(double hue, int direction)
{
    hue += direction > 0 ? 15.0 : -15.0;
    // Stops at the ends instead of going round the hue circle: 350 steps up to 359, and 5 steps
    // down to 0.
    return std::clamp(hue, 0.0, 359.0);
}

// ===== chip panel ===========================================================

namespace {

// Leaves count alone; the caller sets it, because a cell may be claimed before it is counted.
void StartCell(ChipCell& cell, const COLORREC& rec)
{
    for (int i = 0; i < 3; ++i) {
        cell.sum[i] = rec.Lab[i];
        cell.minLCH[i] = cell.maxLCH[i] = rec.LCH[i];
    }
    cell.first = rec;
}

// The cell must have been started before. Its first colour stays, while the sums and LCH bounds
// grow to take in the new one.
void JoinCell(ChipCell& cell, const COLORREC& rec)
{
    ++cell.count;
    for (int i = 0; i < 3; ++i) {
        cell.sum[i] += rec.Lab[i];
        cell.minLCH[i] = std::min(cell.minLCH[i], rec.LCH[i]);
        cell.maxLCH[i] = std::max(cell.maxLCH[i], rec.LCH[i]);
    }
}

} // namespace

// Works in two ways. The map puts each colour into the cell of its place in the window; the direct
// layout gives each colour a chip of its own in sorted order. The list holds pointers into colors,
// so that vector must stay unchanged during the call.
ChipLayout LayoutChips(const std::vector<COLORREC>& colors, const double* centre, const double* half, int zoomLevel)
{
    ChipLayout out;
    const bool window = centre && half;
    std::vector<const COLORREC*> counted;
    std::vector<std::pair<int, int>> cellOf; // column, row in the window
    for (const COLORREC& rec : colors) {
        if (rec.Quality == 0)
            continue;
        int col = 0, row = 0;
        // The column and row index the cells without a further test, so LabInTolerance must keep
        // them inside the grid.
        if (window && !LabInTolerance(rec, centre, half, kChipColumns, kChipRows, &col, &row))
            continue;
        counted.push_back(&rec);
        cellOf.emplace_back(col, row);
    }
    out.counted = int(counted.size());
    // After a zoom, 48 colours get chips of their own and 49 are still mapped. At zoom level 0 a
    // window is mapped however few colours it holds.
    out.direct = !window || (zoomLevel > 0 && counted.size() <= 48);

    if (!out.direct) {
        // A first pass reserves each cell for the first colour that belongs there. Without it, a
        // colour moved aside in the second pass could take a cell that a later colour needs.
        for (size_t k = 0; k < counted.size(); ++k) {
            ChipCell& cell = out.cells[size_t(cellOf[k].second * kChipColumns + cellOf[k].first)];
            if (!cell.claimed && cell.count == 0) {
                cell.claimed = true;
                StartCell(cell, *counted[k]);
            }
        }
        for (size_t k = 0; k < counted.size(); ++k) {
            const COLORREC& rec = *counted[k];
            const int col = cellOf[k].first, row = cellOf[k].second;
            ChipCell& cell = out.cells[size_t(row * kChipColumns + col)];
            // The first colour to reach a claimed cell is the one that claimed it, and StartCell
            // has already stored its values, so only the count is missing.
            if (cell.claimed && cell.count == 0) {
                cell.claimed = false;
                cell.count = 1;
                continue;
            }
            // While a cell holds one colour, further ones try the right, left, lower and upper
            // neighbour. In the top left corner with free neighbours, the second colour goes
            // right, the third goes down and the fourth joins the cell. From then on count is
            // above 1 and later colours join directly.
            if (cell.count == 1) {
                const int moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                bool moved = false;
                for (const auto& m : moves) {
                    const int c = col + m[0], r = row + m[1];
                    if (c < 0 || c >= kChipColumns || r < 0 || r >= kChipRows)
                        continue;
                    ChipCell& free = out.cells[size_t(r * kChipColumns + c)];
                    if (free.count == 0 && !free.claimed) {
                        StartCell(free, rec);
                        free.count = 1;
                        moved = true;
                        break;
                    }
                }
                if (moved)
                    continue;
            }
            JoinCell(cell, rec);
        }
        return out;
    }

    std::vector<const COLORREC*> order = counted;
    if (window || zoomLevel > 0) {
        double mean[3] = {0, 0, 0};
        for (const COLORREC* r : counted) {
            mean[0] += r->LCH[0];
            mean[1] += r->LCH[1];
            // Dividing by 3.6 brings hue from 0 to 360 down to 0 to 100, so its spread can be
            // compared with that of lightness and chroma.
            mean[2] += r->LCH[2] / 3.6;
        }
        // An empty selection would otherwise divide by zero.
        const double n = counted.empty() ? 1.0 : double(counted.size());
        for (double& m : mean)
            m /= n;
        long long spread[3] = {0, 0, 0};
        for (const COLORREC* r : counted) {
            spread[0] += std::llabs((long long)(r->LCH[0] - mean[0]));
            spread[1] += std::llabs((long long)(r->LCH[1] - mean[1]));
            spread[2] += std::llabs((long long)(r->LCH[2] / 3.6 - mean[2]));
        }
        // Largest spread weight 65536, then 256, then 1; ties to L, C, h.
        int rank[3] = {0, 1, 2};
        std::stable_sort(rank, rank + 3, [&](int a, int b) { return spread[a] > spread[b]; });
        long long weight[3];
        weight[rank[0]] = 65536, weight[rank[1]] = 256, weight[rank[2]] = 1;
        // Each value is cut to steps of 3 before weighting, so near colours tie on one axis and
        // the next axis decides. With the spreads ranked L, C, h, the colour L 50, C 20, h 180
        // gives 50 * 65536 + 40 * 256 + 16 = 3287056. The largest key comes first, and equal keys
        // keep archive order.
        auto key = [&](const COLORREC* r) {
            return ((long long)(r->LCH[0]) + 100) / 3 * weight[0] + ((long long)(r->LCH[1]) + 100) / 3 * weight[1] +
                   (long long)(r->LCH[2] / 3.6) / 3 * weight[2];
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](const COLORREC* a, const COLORREC* b) { return key(a) > key(b); });
    }
    // Colours beyond the number of chips are not shown, though out.counted still includes them.
    for (size_t k = 0; k < order.size() && k < size_t(kChips); ++k) {
        ChipCell& cell = out.cells[k];
        StartCell(cell, *order[k]);
        cell.count = 1;
    }
    return out;
}

// Returns false, with the outputs untouched, when the cell's colours differ by less than 0.01 on
// every axis, since no window could separate them.
bool ZoomWindow(const ChipCell& cell, const double centre[3], const double half[3], double newCentre[3],
                double newHalf[3])
{
    bool alike = true;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(cell.maxLCH[i] - cell.minLCH[i]) >= 0.01)
            alike = false;
    if (alike)
        return false;
    newCentre[0] = (cell.minLCH[0] + cell.maxLCH[0]) / 2.0;
    newCentre[1] = (cell.minLCH[1] + cell.maxLCH[1]) / 2.0;
    newCentre[2] = centre[2];
    // The extra 0.01 keeps the outermost colours inside and the window wider than zero: lightness
    // 40 to 60 gives centre 50 and half 10.01. The hue window passes through unchanged.
    newHalf[0] = (cell.maxLCH[0] - cell.minLCH[0]) / 2.0 + 0.01;
    newHalf[1] = (cell.maxLCH[1] - cell.minLCH[1]) / 2.0 + 0.01;
    newHalf[2] = half[2];
    return true;
}

} // namespace choice
