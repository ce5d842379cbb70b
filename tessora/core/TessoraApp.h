// The application object of the main program: folders, settings files, text
// tables, lists, the machines and the current machine. It holds data only:
// the start-up and the windows are the shell's (CTessoraShell). main.cpp
// owns both; one exists at a time, reached through TheApp().
#pragma once

#include "tessora/core/Settings.h"
#include "tessora/core/TextTable.h"

#include "platform/wintypes.h"

#include "chroma/ovChroma.h"
#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/DbError.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/MachineList.h"
#include "tessora/core/ProductRec.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMachine;
class CDaoDatabaseEx;

// What the new-product dialog (171) of the partner import shows and gives.
struct NewProductValues {
    std::string code, description, category, trademark;
    int system = -1; // index in the list of colorant systems
};

class CTessoraApp {
public:
    CTessoraApp();
    virtual ~CTessoraApp();
    CTessoraApp(const CTessoraApp&) = delete;
    CTessoraApp& operator=(const CTessoraApp&) = delete;

    // ===== Folders and settings files ======================================
    // Folders end in "/" except the work folder, which is used as written.

    // Sets the work folder (as written) and the paths of the settings files
    // in it (TESSORA.CFG, TESSORA.INI, MACHINES.INI, WINTINT.INI).
    void SetWorkDir(const std::string& dir);
    // The work folder from the TESSORA.INI beside the program (or the
    // program folder), then SetWorkDir.
    void LoadWorkDir();
    // Backs, Database, Update and Bin from TESSORA.CFG [Directories], the
    // bases file in Bin, MARCHI.INI in Database.
    void LoadFolders();
    // Language id and folder from TESSORA.INI [Startup]; at first start
    // (no LanguageId) both are derived from LanguageSetup and written back.
    // False only when that write failed; the language is set regardless.
    bool LoadLanguage();

    std::string m_strWorkDir;      // as written
    std::string m_strProfile;      // work + "TESSORA.CFG"
    std::string m_strIniFile;      // work + "TESSORA.INI"
    std::string m_strMachinesFile; // work + "MACHINES.INI"
    std::string m_strWintintFile;  // work + "WINTINT.INI"
    std::string m_strBacksDir;     // [Directories] Backs, default work + "BACKS/"
    std::string m_strDatabaseDir;  // [Directories] Database, default work + "DATABASE/"
    std::string m_strUpdateDir;    // [Directories] Update, default work + "UPDATE/"
    std::string m_strBinDir;       // [Directories] Bin, default work + "BIN/"
    std::string m_strBasesFile;    // bin + "BASES.DAT"
    std::string m_strLanguage;     // language folder name with "/", e.g. "I/"
    int m_nLanguageId = 0;         // Windows language id, 0x410 by default

    // Typed access to every key in its own file (settings::key::...).
    settings::CSettings m_Settings;
    const settings::CSettings& Settings() const { return m_Settings; }

    // ===== Text tables =====================================================

    // TESSORA.DAT and MESSAGES.DAT of database + language folder. False when
    // TESSORA.DAT cannot be read; a missing MESSAGES.DAT leaves it empty.
    BOOL LoadTexts();
    const std::string& GetText(int n) const { return m_Texts.GetText(n); }
    const std::string& GetMessageText(int n) const { return m_Messages.GetText(n); }

    CTextTable m_Texts;    // TESSORA.DAT
    CTextTable m_Messages; // MESSAGES.DAT

    // ===== Products, colorants and look-ups ================================
    // (the application data: implemented in TessoraAppData.cpp)

    // PROD.DAT of the database folder; a missing file keeps the list. Rows
    // with missing or extra columns or bad numbers are skipped and logged.
    BOOL LoadProducts();
    // COLBASE.DAT of database + language folder; the number loaded, 0 when
    // the file cannot be opened (the list then stays).
    int LoadColorants();
    // Rewrites BASES.DAT: one line per product and base found in the
    // product archives.
    BOOL WriteArchiveList();

    int GetProductCount() const { return int(m_Products.size()); }
    CProductRec* GetProduct(int i) const;
    int GetColorantCount() const { return int(m_Colorants.size()); }
    CColorantRec* GetColorant(int i) const;
    // First colorant whose code equals the given one without regard to
    // case; null and index -1 when none.
    CColorantRec* FindColorant(const char* code, int* index = nullptr) const;
    CColorantRec* FindColorant(const std::string& code, int* index = nullptr) const
    {
        return FindColorant(code.c_str(), index);
    }
    CColorantRec* GetColorantOfGroup(int group, int n) const;
    int CountColorantsOfGroup(int group) const;
    std::string GetColorGroupName(int group) const;
    std::string GetTrademarkName(const std::string& code) const;
    // database + "CUSTOM/", or + "CUSTOM/<group>/" with [Options] GroupDir.
    std::string GetCustomDir(int group) const;

    // Colour properties of a record (bits 12 to 31).
    std::string GetProductFlagsText(const COLORREC* rec) const;
    std::string FormatColorFlags(const COLORREC* rec) const;
    // Sets the properties listed in the text; the archive bits stay.
    DWORD ParseColorFlags(COLORREC* rec, const char* text) const;

    // The text of one colorant quantity in the machine's units; without a
    // machine it follows the formula, or a volume formula of unit 1 when
    // none is given (see CFormulaRec::FormatQuantity).
    template <class Machine>
    void FormatQuantity(std::string& out, DWORD q, BOOL asDecimal, const Machine* machine,
                        const CFormulaRec* formula = nullptr) const
    {
        static const CFormulaRec kVolume;
        out = (formula ? *formula : kVolume).FormatQuantity(q, asDecimal, machine);
    }
    void FormatQuantity(std::string& out, DWORD q, BOOL asDecimal, const MachineUnits* machine = nullptr,
                        const CFormulaRec* formula = nullptr) const
    {
        FormatQuantity<MachineUnits>(out, q, asDecimal, machine, formula);
    }

    // Machines: the configured list and the current machine (see
    // CMachineList); the machine layer hangs its objects on the entries.
    int GetMachineCount(BOOL dispensersOnly = FALSE, BOOL withBalances = FALSE) const
    {
        return m_Machines.Count(dispensersOnly, withBalances);
    }
    // The machine layer's object of an entry; null until it is made.
    CMachine* GetMachine(int index, BOOL filtered = FALSE, BOOL withBalances = FALSE) const;
    CMachine* GetCurrentMachine() const;
    void SetCurrentMachine(int index) { m_Machines.SetCurrent(index); }

    // The dispense log (DispenseLog.h): adds quantity to the record of
    // (today or 0, kind, name); FALSE with "Can't log !" when the file
    // cannot be written.
    BOOL LogDispense(int kind, const char* name, long quantity, BOOL dated);
    // Appends the matching records (see dispenselog::Read); FALSE when the
    // log cannot be opened.
    BOOL ReadDispenseLog(std::vector<DISPENSELOG_REC>& out, int type, int mode, long from, long to) const;
    // TESSORA.CFG [Options] Log, or the work folder + "DISPENSE.LOG".
    std::string DispenseLogPath() const;

    // Compacts a database through a ".bak" copy (with the databases).
    BOOL CompactDatabase(const std::string& path);
    // Appends date, time, place and the error text to work + "dbErrors.log".
    void LogDbError(const char* place, const DbErrorInfo* error) const;
    // A problem with a supplier data file, appended to work + "LOADDATA.LOG".
    void LogDataProblem(const std::string& text) const;

    std::vector<std::unique_ptr<CProductRec>> m_Products;
    std::vector<std::unique_ptr<CColorantRec>> m_Colorants;
    int m_nCurProduct = -1;
    // The colour the colour choice page hands on; its modal callers read it.
    COLORREC m_ChosenColor{};
    CMachineList m_Machines;
    // Until the calibration is read: phosphor set 0, white point 2, gamma 1.
    MonitorProfile m_Monitor{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    GammaValues m_Gamma{1.0, 1.0, 1.0};
    // What the application data need of parts built on top of them, set by
    // those parts: the one hook mechanism of this layer.
    struct AppHooks {
        // Asks the matching calculator for its products (LoadProducts, with
        // [Options] ColorMatching DARVEST).
        std::function<void(CTessoraApp&)> loadCalcProducts;
        // The wait dialog of the data update: what is 0 begin (value the
        // range), 1 range, 2 position, 3 end.
        std::function<void(int what, int value)> updateProgress;
        // Shows MAKEDB.LOG after a data update (Windows-1252 text); the
        // answer of the dialog.
        std::function<int(const std::string& text)> showDataErrors;
        // The plain wait dialog (no progress) opened and closed around long
        // copies and compactions.
        std::function<void(bool open)> plainWait;
        // A progress wait dialog: what 0 opens it with the range in value,
        // 2 moves it to the position in value, 3 closes it.
        std::function<void(int what, int value)> progressWait;
        // The measuring wait dialog (172) of a match: what 0 opens it with
        // the range in value, 2 moves it, 4 and 5 draw the first and second
        // curve, 3 closes it.
        std::function<void(int what, int value, const SPECTRE* spectre)> measureWait;
        // Disables (false) and enables the main window around an outside
        // program; enabling also brings it to the front.
        std::function<void(bool enable)> enableMainWindow;
        // Runs dialog 171 on the values: 1 OK, 2 do not insert, 3 end.
        std::function<int(NewProductValues& values)> newProductDlg;
    };
    AppHooks m_Hooks;
    // The plain wait dialog for the life of the object.
    class PlainWait {
    public:
        explicit PlainWait(CTessoraApp& app) : m_hook(app.m_Hooks.plainWait)
        {
            if (m_hook)
                m_hook(true);
        }
        ~PlainWait()
        {
            if (m_hook)
                m_hook(false);
        }
        PlainWait(const PlainWait&) = delete;
        PlainWait& operator=(const PlainWait&) = delete;

    private:
        std::function<void(bool)> m_hook;
    };
    // The progress wait dialog for the life of the object.
    class ProgressWait {
    public:
        ProgressWait(CTessoraApp& app, int range) : m_hook(app.m_Hooks.progressWait)
        {
            if (m_hook)
                m_hook(0, range);
        }
        ~ProgressWait()
        {
            if (m_hook)
                m_hook(3, 0);
        }
        void Step(int position)
        {
            if (m_hook)
                m_hook(2, position);
        }
        ProgressWait(const ProgressWait&) = delete;
        ProgressWait& operator=(const ProgressWait&) = delete;

    private:
        std::function<void(int, int)> m_hook;
    };

    // ===== Databases and the data update ===================================
    // (implemented in TessoraAppDatabases.cpp)

    // Products, colorants, Prices.mdb and Measure.mdb (created and seeded
    // when missing), the supplier's text files, the colour and formula
    // archives. FALSE only when no product list or no colorant was loaded.
    BOOL UpdateDatabases(BOOL rebuild);
    // Writes one price (list 0 to 11, -1 the current list) into the row of
    // code, base, size and group, added when missing.
    BOOL SetPrice(const char* code, const char* base, long size, int group, double price, int list);
    // The price per 1000 size units of one row in the current price list, 0
    // when there is none. With `foundSize` the nearest size is taken when
    // the exact one has no row, and `foundSize` tells which (PriceEngine.cpp).
    double GetPrice(const char* code, const char* base, long size, long* foundSize, int group);
    void CloseDatabases();
    // Takes in an update package (TESSORA.ZIP, its numbered parts, or
    // numbered disks) from the source folder; 0 when cancelled or failed.
    // (UpdateFromArchive.cpp)
    int UpdateFromArchive(BOOL onlyNewer, const std::string& source, BOOL customOnly);
    std::shared_ptr<CDaoDatabaseEx> m_pPriceDb, m_pMeasureDb;


    settings::Layout m_Layout{0, 1, 120, 30, 40, 30, 80, 240, 40, 270, 80, 240, 120, 510, 640, 60};
    // The command-line words; the data update reads its export switches.
    std::vector<std::string> m_args;
    // Colour-return mode: 1 while the colour page (or the colour search)
    // waits for a product or colour, 2 while the formula list or the
    // measuring sequence waits for a product; the main window's page
    // commands put it back to 0.
    int m_nColorReturn = 0;
    int m_nColorOrigin = 0;   // 0 colour wizard, 1 and 2 colour and search screens
    int m_nColorMatching = 0; // 0 NONE, 1 DEMO, 2 DARVEST, 3 MERIN
    int m_nDebug = 0;         // [Options] Debug
    int m_nWebMenus = 0;      // TESSORA.INI [Options] ShowWebMenus
};

// The one application object; null when none exists.
CTessoraApp* TheApp();
