// Labels on sheets of self-adhesive labels: the layouts of LABELS.INI, the
// lines of a label with their placeholder, the walk over the sheet from the
// first free label, and the printing of it. Everything but PrintSheet works
// without a printer.
#pragma once

#include "tessora/core/ColorRec.h"

#include <string>
#include <vector>

class CFormulaRec;
class QPrinter;

// One sheet layout; lengths in tenths of a millimetre from the paper's top
// left corner.
struct LABELLAYOUT {
    int MargineSup = 10;
    int MargineSx = 10;
    int MargineInt = 10;
    int PassoOrizz = 10;
    int PassoVert = 10;
    int Larghezza = 10;
    int Altezza = 10;
    int NumeroOrizz = 10;
    int NumeroVert = 10;
    int LblStart = 0;
    int BottomUp = 1;
};

struct LabelLayoutEntry {
    std::string name;
    LABELLAYOUT layout;
};

// Database folder + language folder + "LABELS.INI" of the application.
std::string LabelsIniPath();

// Sections "Layout0", "Layout1", ... up to the first without a Nome.
std::vector<LabelLayoutEntry> ReadLabelLayouts(const std::string& iniPath);
// Writes LblStart of section "Layout<index>".
bool WriteLabelStart(const std::string& iniPath, int index, int start);

// Labels on the sheet and the first label of the walk (the last one when the
// sheet is used bottom-up).
int LabelCount(const LABELLAYOUT& l);
int FirstLabelOfWalk(const LABELLAYOUT& l);
// A layout with labels, and pitches and sizes above 0: one that can print.
bool LayoutPrintable(const LABELLAYOUT& l);

// One line of a label: "text;flags;height;weight;italic;underline;face".
struct CLabelLine {
    std::string text;
    int flags = 0;  // text-drawing flags: 0 left, 1 centred, 2 right
    int height = 0; // tenths of a millimetre; characters are 1 mm less
    int weight = 0;
    bool italic = false;
    bool underline = false;
    std::string face;

    static CLabelLine Parse(const std::string& riga);
};

// What the placeholders show: the formula, the dispense record and today's
// date ("%02d/%02d/%d"); either pointer may be null (empty values).
struct LabelValues {
    const CFormulaRec* formula = nullptr;
    const COLORREC* record = nullptr;
    std::string today;
};
std::string TodayText();

// The text with its first "$(name)" replaced by its value; a name that is
// the start of a placeholder's name selects it, any other name is its own
// value; a "$(" without its ")" leaves the text as written.
std::string ExpandPlaceholder(const std::string& text, const LabelValues& values);

// The lines "Riga0", "Riga1", ... of section "Layout<index>", expanded.
std::vector<CLabelLine> ReadLabelLines(const std::string& iniPath, int index, const LabelValues& values);

// The labels count labels take on the sheet from *start, page by page, in
// the order they print; *start becomes the next free label. A start outside
// the sheet begins at the walk's first label. Nothing for a layout that
// cannot print or a count below 1.
std::vector<std::vector<int>> LabelWalk(const LABELLAYOUT& l, int* start, int count);

// Prints count labels from *start on (test: numbered frames over the whole
// walk); *start becomes the next free label. The number printed; -1 when
// the document could not be started, *start then unchanged.
int PrintSheet(QPrinter& printer, const LABELLAYOUT& l, const std::vector<CLabelLine>& lines, int* start,
               int count, bool test);

// Win32 text-drawing flags as Qt alignment flags.
int QtTextFlags(int drawFlags);
