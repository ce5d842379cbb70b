// The colour page's print command: labels through the label library or on a
// label sheet, or the formula page.
#include "tessora/screens/ColorChild.h"

#include "controls/host/RowPanel40.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/screens/LabelSheet.h"
#include "tessora/screens/PrintDialogs.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/PrinterSetup.h"
#include "tessora/widgets/PicButton.h"

#include <QApplication>
#include <QPrinter>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <thread>

namespace {

// An absent application object gives an empty text, so callers need no check of their own.
std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

std::string Setting(const std::string& file, const char* section, const char* key, const std::string& def)
{
    // Starts zeroed, so it holds a valid string whatever the call writes; a value longer than 1023
    // characters is cut.
    char buf[1024] = {};
    GetPrivateProfileString(section, key, def.c_str(), buf, sizeof buf, file.c_str());
    return buf;
}

// The format must take exactly two strings, label then value. The first snprintf only measures and
// the second writes; a failed measurement counts as length 0 and gives an empty row.
std::string Row(const char* format, int label, const std::string& value)
{
    const std::string l = Text(label);
    const int n = std::snprintf(nullptr, 0, format, l.c_str(), value.c_str());
    std::string out(size_t(std::max(n, 0)), '\0');
    // The extra byte is for the terminator, which std::string keeps room for behind its last
    // character.
    std::snprintf(out.data(), out.size() + 1, format, l.c_str(), value.c_str());
    return out;
}

// Empty fields are kept, so positions stay true to the columns: "a\t\tb" gives "a", "", "b". An
// empty string gives one empty field, never an empty vector.
std::vector<std::string> SplitTabs(const std::string& s)
{
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t tab = s.find('\t', pos);
        out.push_back(s.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
        if (tab == std::string::npos)
            return out;
        pos = tab + 1;
    }
}

// Qt stacks override cursors, so each one set must be taken back once. The destructor does this on
// every way out, also when the printer setup is cancelled.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The worker's part of the formula page: painting only.
int PrintFormulaPageThread(QPrinter* printer, const FormulaPageContent* content, int copies)
{
    PrintFormulaPageJob(*printer, *content, copies);
    return 0;
}

} // namespace

void CColorChild::OnPrint()
{
    // Yes saves and then tests the flags again, so printing goes on once the page no longer counts
    // as modified. No prints without saving; Cancel or a failed save drops the print.
    while (m_bEditable && !m_bCorrection && m_bModified) {
        const int a = plat::MessageBox(Text(153), "Tessora", MB_YESNOCANCEL | MB_ICONQUESTION, this);
        if (a == IDCANCEL)
            return;
        if (a != IDYES)
            break;
        if (!SaveFormula(FALSE))
            return;
    }
    // Needed here because the two label methods use m_formula and m_dispense without calling
    // ReadFields themselves.
    ReadFields();
    CPrintChoiceDlg choice;
    choice.DoModal();
    if (choice.m_nChoice == 2) {
        PrintFormulaPage();
        return;
    }
    if (choice.m_nChoice != 1)
        return;
    const CTessoraApp* app = TheApp();
    if (app && GetPrivateProfileInt("LabelPrint", "LabelPrint", 0, app->m_strIniFile.c_str()) == 1)
        PrintLabelsWithLibrary();
    else
        PrintLabelSheet();
}

// The label travels through a text file: seven items are written first, then the library gets only
// the paths of its layout and of that file.
void CColorChild::PrintLabelsWithLibrary()
{
    const CTessoraApp* app = TheApp();
    if (!app)
        return;
    const std::string layout = Setting(app->m_strIniFile, "LabelPrint", "LayoutFile", app->m_strWorkDir + "ovEtiq.cfg");
    const std::string textFile = Setting(app->m_strIniFile, "LabelPrint", "TextFile", app->m_strWorkDir + "ovEtiq.ini");
    const std::string customer = Setting(app->m_strProfile, "Revision", "Customer", "Ruvodesk");

    std::string pack = m_formula.m_strPack;
    // Without a pack text of its own the label shows the base quantity divided by 1000: 2500 gives
    // "2.5" and the unit.
    if (pack.empty())
        pack = FormatDoubleC("%g", m_dispense.BaseQuantity / 1000.0) + " " +
               RecText(m_dispense.BaseUnit);
    const std::string items[7] = {
        customer,
        m_formula.m_strProduct,
        Text(490) + ": " + RecText(m_formula.m_Color.Code),
        RecText(m_formula.m_Color.Base),
        pack,
        TodayText(),
        m_bFromColorCard ? std::string() : EditText(2111),
    };
    // The keys run from Item0 to Item6 by position, so the order of the array is part of the
    // file's format. Empty items are written too, or the text of an earlier label would stay in
    // the file.
    for (int i = 0; i < 7; ++i)
        WritePrivateProfileString("Text", ("Item" + std::to_string(i)).c_str(), items[i].c_str(), textFile.c_str());

    // The library is loaded by an absolute path only: the one the settings
    // name, or the one beside the program.
    std::string path = Setting(app->m_strIniFile, "LabelPrint", "Library", "");
    if (path.empty())
        path = plat::ProgramDir() + "libovEtiq.so";
    // RTLD_NOW resolves the library's symbols at load, so a missing dependency shows up here and
    // not in the middle of a later call.
    void* lib = path[0] == '/' ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    using InitializeFn = int (*)(int, const char*, const char*);
    using ShowDialogFn = int (*)(void*);
    using TerminateFn = int (*)();
    // dlsym knows nothing of parameter types: the function types above must match the library's
    // exports exactly.
    auto initialize = lib ? reinterpret_cast<InitializeFn>(dlsym(lib, "ovInitialize")) : nullptr;
    auto showDialog = lib ? reinterpret_cast<ShowDialogFn>(dlsym(lib, "ovShowDialog")) : nullptr;
    auto terminate = lib ? reinterpret_cast<TerminateFn>(dlsym(lib, "ovTerminate")) : nullptr;
    // All three functions must be there before the first is called, so the library is never
    // initialised without a way to end it.
    if (!initialize || !showDialog || !terminate) {
        std::fprintf(stderr, "Tessora: label library %s: %s\n", path.c_str(), lib ? "functions missing" : dlerror());
        plat::Beep();
        return;
    }
    initialize(app->m_nLanguageId, layout.c_str(), textFile.c_str());
    showDialog(static_cast<QWidget*>(this));
    terminate();
}

void CColorChild::PrintLabelSheet()
{
    CLabelSheetDlg dlg;
    dlg.m_pFormula = &m_formula;
    // MakeDispenseRecord works on a copy, so m_dispense stays as the page has it. The dialog gets
    // plain pointers to the copy and to m_formula; both outlive DoModal.
    COLORREC copy = m_dispense;
    MakeDispenseRecord(&copy);
    dlg.m_pDispense = &copy;
    dlg.DoModal();
}

// Reads the page's controls, so it must run on the UI thread. The result is a plain value that a
// worker can paint from without touching a widget.
FormulaPageContent CColorChild::FormulaPageText()
{
    FormulaPageContent c;
    const CTessoraApp* app = TheApp();
    c.title = "Tessora";
    c.heading = Text(37);
    if (app) {
        const auto* main = dynamic_cast<CMainW*>(m_pHost);
        c.logo = app->m_strBacksDir + "LOGO" + (main ? main->GetGroupSuffix() : std::string()) + ".BMP";
        c.logoFallback = app->m_strBacksDir + "LOGO.BMP";
        c.vendor = app->m_strBacksDir + "VENDOR.BMP";
    }
    std::string price = m_price ? m_price->GetWindowText() : std::string();
    price = TrimString(price);
    c.rows[0] = Row("%s:\t%s", 147, m_formula.m_strProduct);
    c.rows[1] = Row("%s:\t\t%s", 64, RecText(m_formula.m_Color.Code));
    c.rows[2] = Row("%s:\t\t%s", 527, RecText(m_formula.m_Color.Base));
    c.rows[3] = Row("%s:\t%s", 149,
                    FormatDoubleC("%g", m_dispense.BaseQuantity / 1000.0) + " " +
                        RecText(m_dispense.BaseUnit));
    c.rows[4] = Row("%s:\t\t%s", 92, price);
    c.rows[5] = Row("%s:\t%s", m_bFromColorCard ? 148 : 468, m_formula.m_strCustomer);
    c.rows[6] = Row("%s:\t\t%s", 63, m_formula.m_strDate);
    c.rows[7] = Row("%s:\t\t%s", 155, DecodeLineBreaks(m_formula.m_strNote));

    std::vector<int> columns;
    if (m_headers[1])
        c.headers.push_back(m_headers[1]->GetWindowText());
    // Hidden columns are left out, and columns remembers which ones stay so that the cells follow
    // the headers: with column 3 hidden it holds 2 and 4. isHidden tells an explicit hide from a
    // page that is merely not on screen.
    for (int k = 2; k <= 4; ++k) {
        CPicButton* h = m_headers[size_t(k)];
        if (h && !h->isHidden()) {
            c.headers.push_back(h->GetWindowText());
            columns.push_back(k);
        }
    }
    const long rows = m_list ? m_list->GetCount() : 0;
    for (long r = 0; r < rows; ++r) {
        std::vector<std::string> cells{m_list->GetCellText(r, 0), m_list->GetCellText(r, 1)};
        for (int k : columns)
            cells.push_back(m_list->GetCellText(r, k));
        c.cells.push_back(std::move(cells));
    }
    // Without its control the list is the rows it was given.
    if (rows <= 0) {
        for (const std::string& row : m_rows) {
            std::vector<std::string> all = SplitTabs(row), cells;
            // Pads short rows, since the column numbers used below go up to 4.
            all.resize(5);
            cells = {all[0], all[1]};
            for (int k : columns)
                cells.push_back(all[size_t(k)]);
            c.cells.push_back(std::move(cells));
        }
    }
    return c;
}

void CColorChild::PrintFormulaPage()
{
    ReadFields();
    WaitCursor wait;
    // Paints at once instead of waiting for the event loop, which the work below may hold up.
    repaint();
    // The print dialog and every text of the page come from the UI thread;
    // a worker only paints.
    QPrinter printer(QPrinter::HighResolution);
    if (!PrinterSetup(printer, this))
        return;
    const int copies = std::max(1, printer.copyCount());
    // The copies are handed to the job as a number, so the printer's own count goes back to 1;
    // otherwise 3 copies could be multiplied to 9.
    printer.setCopyCount(1);
    const FormulaPageContent content = FormulaPageText();
    const CTessoraApp* app = TheApp();
    const bool threaded = app && GetPrivateProfileInt("Options", "PrintThread", 0, app->m_strIniFile.c_str()) != 0;
    if (!threaded) {
        PrintFormulaPageThread(&printer, &content, copies);
        return;
    }
    QWidget* main = window();
    // The loop below still handles events; disabling the window keeps the user from starting
    // another print or changing the page meanwhile.
    main->setEnabled(false);
    std::atomic<bool> done{false};
    // The worker holds references to locals of this method, so the method must not return before
    // the join.
    std::thread worker([&] {
        PrintFormulaPageThread(&printer, &content, copies);
        done = true;
    });
    while (!done) {
        QApplication::processEvents(QEventLoop::AllEvents, 500);
        // processEvents returns as soon as nothing is pending; the short sleep keeps the loop from
        // using a whole processor.
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The flag is set just before the thread ends, so the join is still needed: destroying a
    // joinable std::thread terminates the program.
    worker.join();
    main->setEnabled(true);
}
