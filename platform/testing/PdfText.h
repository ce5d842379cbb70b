// What a printed PDF holds, read back through poppler's pdftotext and
// pdfinfo: every word with its page and box, and the page count.
#pragma once

#include <string>
#include <vector>

namespace plat::test {

// One word with its box in millimetres from the page's top left.
struct PdfWord {
    int page; // from 1
    std::string text;
    double x0, y0, x1, y1;
};

std::vector<PdfWord> PdfWords(const std::string& pdf);
// The document's pages; -1 when pdfinfo cannot read it.
int PdfPages(const std::string& pdf);
// The words equal to `text`, on `page` (0: any page).
std::vector<PdfWord> FindWords(const std::vector<PdfWord>& words, const std::string& text, int page = 0);

} // namespace plat::test
