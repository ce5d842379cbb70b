// The decisions of the colour choice pages, free of widgets: the product
// page's template expansion and list order, the colour cards' order, the
// colour list's search, and the chip panel's layout. The pages put them on
// their controls; tests call them directly.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/core/TextUtils.h"

#include <array>
#include <string>
#include <vector>

class CProductRec;

namespace choice {

// ===== product page =========================================================

using ::HtmlEscape;

// One product as the template sees it: its texts in the encoding of the page
// body they go into.
struct TemplateProduct {
    std::string series, description, code, trademark;
    int group = 0;
    int index = 0; // position in the product list
};

// The page file name for a group number (-1 none) and a trademark (empty
// none), and whether "PROD.HTM" is the fallback. A trademark that is no
// plain file name part gives "PROD.HTM" at once.
std::string ProductPageName(int group, const std::string& trademark);

// One template copied for one product; every value HTML-escaped; any other
// "$(VALUE-OF" loses those ten characters and keeps the rest.
std::string ExpandTemplate(const std::string& templ, const TemplateProduct& p);

// The body text with the product list written at "<!--OVPROD INSERT-->";
// unchanged without products, without "<!--OVPROD" or without the insert
// marker.
std::string BuildProductList(const std::string& body, const std::vector<TemplateProduct>& products, int group,
                             const std::string& trademark);

// The order of the product list view: sort column 0 group, description,
// series; 1 description, group, series; 2 series, group, description; then
// the codes; texts without regard to case; negated when descending.
int CompareListProducts(const CProductRec& a, const CProductRec& b, int column, bool ascending);

// ===== colour choice page ===================================================

// A colour card of the card list: an archive of the card folder.
struct ColorCard {
    std::string path, name;
    int priority = 0;
};
// Lower priority first, then names, then paths (without regard to case).
int CompareCards(const ColorCard& a, const ColorCard& b);
// The priority of a card archive from ColorCards.cfg [Priority]: the key of
// its file name without folder and extension, default the key Default
// (itself 0). Values that are no number count as the default.
int CardPriority(const std::string& cfgPath, const std::string& archivePath);

// Whether a colour matches the search text (upper case already): blank text
// matches everything; otherwise the text within the name, and within the
// code unless codes are hidden (both compared upper case).
bool SearchMatches(const COLORREC& rec, const std::string& upperText, bool hideCode);
// Column 0 of the colour list: the code, or "code - name" when they differ
// without regard to case.
std::string ColorTitle(const COLORREC& rec);

// Hue after the up or down button: 15 degrees a step, kept within 0..359.
double StepHue(double hue, int direction);

// ===== chip panel ===========================================================

constexpr int kChipColumns = 8, kChipRows = 8, kChips = 64;

struct ChipCell {
    int count = 0;
    bool claimed = false;      // while the binned layout is made
    double sum[3] = {0, 0, 0}; // CIELAB sums
    double minLCH[3] = {0, 0, 0}, maxLCH[3] = {0, 0, 0};
    COLORREC first{}; // the colour of a cell of one colour
};

struct ChipLayout {
    bool direct = false;
    int counted = 0; // colours that count for the drawing
    std::array<ChipCell, kChips> cells{};
};

// The chips for the colours of an archive: with a window (centre and
// half-widths in L, C, h; null for none) and the zoom level. Colours of
// quality 0 never count; the hue window is taken the short way round.
ChipLayout LayoutChips(const std::vector<COLORREC>& colors, const double* centre, const double* halfWidths,
                       int zoomLevel);

// The window a click on a crowded cell zooms to; false when the cell's
// colours are all alike (nothing to zoom).
bool ZoomWindow(const ChipCell& cell, const double centre[3], const double halfWidths[3], double newCentre[3],
                double newHalf[3]);

} // namespace choice
