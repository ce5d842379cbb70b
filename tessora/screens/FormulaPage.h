// The printed formula page of the colour page: logos, title, the formula's
// fields, the note and the colorant table. Everything it prints is collected
// first, on the UI thread, so that painting (possibly on a worker thread)
// touches no widget.
#pragma once

#include <string>
#include <vector>

class QPainter;
class QPrinter;

struct FormulaPageContent {
    std::string title;        // document name (the application's title)
    std::string heading;      // text 37
    std::string logo;         // the group's logo
    std::string logoFallback; // LOGO.BMP
    std::string vendor;       // VENDOR.BMP
    std::string rows[8];      // the field rows, tabs included; row 8 is the note
    std::vector<std::string> headers;           // 2501, then each of 2502..2504 that exists
    std::vector<std::vector<std::string>> cells; // per row: cells 0 and 1, then one per extra header
};

// One page of the content on a painter over W x H pixels.
void PaintFormulaPage(QPainter& p, int W, int H, double pxPerMmAcross, double pxPerMmDown,
                      const FormulaPageContent& content);

// A document of `copies` pages (0 counts as 1); false when it could not be
// started.
bool PrintFormulaPageJob(QPrinter& printer, const FormulaPageContent& content, int copies);
