// Every settings key of the main program's start-up, main window, HTML host
// and configuration page, with its file, section, type and default, in one
// table. Code reads a key through its descriptor (settings::key::...), so no
// key or default is spelt twice and a key is only ever read from its own
// file: a key written into another file is not seen.
#pragma once

#include <string>

namespace settings {

enum class File {
    ProgramIni, // TESSORA.INI beside the program: [Directories] Work only
    Profile,    // TESSORA.CFG of the work folder
    Ini,        // TESSORA.INI of the work folder
    Machines,   // MACHINES.INI
    Wintint,    // WINTINT.INI
    ColGroup,   // database folder + language folder + COLGROUP.INI
    Marchi,     // database folder + MARCHI.INI
    Count
};

enum class Type { Int, Hex, Double, String, Folder };

// Descriptors. `section` may hold "%d" (the machine number); `name` is null
// for keys named by the caller (colour group number, trademark code).
struct IntKey {
    File file;
    const char* section;
    const char* name;
    int def;
};
struct HexKey {
    File file;
    const char* section;
    const char* name;
    unsigned def;
};
struct DoubleKey {
    File file;
    const char* section;
    const char* name;
    double def;
};
struct StringKey {
    File file;
    const char* section;
    const char* name;
    const char* def;
};
// Default relative to the work folder; read values and defaults end in "/".
struct FolderKey {
    File file;
    const char* section;
    const char* name;
    const char* def;
};

// X(kind, Id, file, section, name, default)
#define TESSORA_SETTING_KEYS(X)                                                                                        \
    X(Folder, DirectoriesWork, ProgramIni, "Directories", "Work", "")                                                  \
    /* TESSORA.CFG */                                                                                                  \
    X(Int, LayoutFlashEnabled, Profile, "Layout", "FlashEnabled", 0)                                                   \
    X(Int, LayoutWebEnabled, Profile, "Layout", "WebEnabled", 1)                                                       \
    X(Int, LayoutChildX, Profile, "Layout", "ChildX", 120)                                                             \
    X(Int, LayoutChildY, Profile, "Layout", "ChildY", 30)                                                              \
    X(Int, LayoutMenuX, Profile, "Layout", "MenuX", 40)                                                                \
    X(Int, LayoutMenuY, Profile, "Layout", "MenuY", 30)                                                                \
    X(Int, LayoutMenuW, Profile, "Layout", "MenuW", 80)                                                                \
    X(Int, LayoutMenuH, Profile, "Layout", "MenuH", 240)                                                               \
    X(Int, LayoutToolbarX, Profile, "Layout", "ToolbarX", 40)                                                          \
    X(Int, LayoutToolbarY, Profile, "Layout", "ToolbarY", 0) /* MenuY + MenuH */                                       \
    X(Int, LayoutToolbarW, Profile, "Layout", "ToolbarW", 80)                                                          \
    X(Int, LayoutToolbarH, Profile, "Layout", "ToolbarH", 240)                                                         \
    X(Int, LayoutStatusbarX, Profile, "Layout", "StatusbarX", 0) /* ChildX */                                          \
    X(Int, LayoutStatusbarY, Profile, "Layout", "StatusbarY", 0) /* ChildY + 480 */                                    \
    X(Int, LayoutStatusbarW, Profile, "Layout", "StatusbarW", 640)                                                     \
    X(Int, LayoutStatusbarH, Profile, "Layout", "StatusbarH", 60)                                                      \
    X(String, OptionsFont, Profile, "Options", "Font", "Arial")                                                        \
    X(Int, OptionsFontSize, Profile, "Options", "FontSize", 11)                                                        \
    X(Int, OptionsFontSizeLittle, Profile, "Options", "FontSizeLittle", 9)                                             \
    X(Int, OptionsFontSizeDlg, Profile, "Options", "FontSizeDlg", 11)                                                  \
    X(Int, OptionsDebug, Profile, "Options", "Debug", 0)                                                               \
    X(Double, OptionsUnitN, Profile, "Options", "UnitN", 31.2)                                                         \
    X(Double, OptionsUnitD, Profile, "Options", "UnitD", 192.0)                                                        \
    X(String, OptionsColorMatching, Profile, "Options", "ColorMatching", "NONE")                                       \
    X(Int, OptionsDefGroup, Profile, "Options", "DefGroup", 0)                                                         \
    X(Int, OptionsWndStyle, Profile, "Options", "WndStyle", 13238272)                                                  \
    X(Int, OptionsWndExStyle, Profile, "Options", "WndExStyle", 512)                                                   \
    X(Int, OptionsGroupDir, Profile, "Options", "GroupDir", 0)                                                         \
    X(Int, OptionsManualDispense, Profile, "Options", "ManualDispense", 0)                                             \
    X(Int, OptionsCmpColors, Profile, "Options", "CmpColors", 0)                                                       \
    X(String, OptionsLog, Profile, "Options", "Log", "") /* empty: work folder + DISPENSE.LOG */                      \
    X(Folder, DirectoriesBacks, Profile, "Directories", "Backs", "BACKS/")                                             \
    X(Folder, DirectoriesDatabase, Profile, "Directories", "Database", "DATABASE/")                                    \
    X(Folder, DirectoriesUpdate, Profile, "Directories", "Update", "UPDATE/")                                          \
    X(Folder, DirectoriesBin, Profile, "Directories", "Bin", "BIN/")                                                   \
    X(String, StartupTessAdminInst, Profile, "Startup", "TESSADMIN_Inst", "")                                          \
    X(String, RevisionId, Profile, "Revision", "Id", "")                                                               \
    X(String, RevisionCustomer, Profile, "Revision", "Customer", "")                                                   \
    X(String, ProgramsInfoProd, Profile, "Programs", "InfoProd", "")                                                   \
    X(String, ProgramsRun, Profile, "Programs", "Run", "")                                                             \
    X(Int, OptionsUnitW, Profile, "Options", "UnitW", 0)                                                               \
    X(Int, OptionsDefCan, Profile, "Options", "DefCan", 1000)                                                          \
    X(String, OptionsDefCanUM, Profile, "Options", "DefCanUM", "L")                                                    \
    X(Int, OptionsSpectreKeyNm, Profile, "Options", "SpectreKeyNm", 10)                                                \
    /* TESSORA.INI of the work folder */                                                                               \
    X(Hex, StartupLanguageId, Ini, "Startup", "LanguageId", 0)                                                         \
    X(Hex, StartupLanguageSetup, Ini, "Startup", "LanguageSetup", 0x410)                                               \
    X(String, StartupLanguage, Ini, "Startup", "Language", "")                                                         \
    X(Int, OptionsShowWebMenus, Ini, "Options", "ShowWebMenus", 0)                                                     \
    X(String, OptionsInstrument, Ini, "Options", "Instrument", "NONE")                                                 \
    X(String, OptionsPassword, Ini, "Options", "Password", "")                                                         \
    X(Int, OptionsDelayDispenserInit, Ini, "Options", "DelayDispenserInit", 3)                                         \
    X(Int, TimersAgitDelayInit, Ini, "Timers", "Agit_Delay_Init", 30)                                                  \
    X(Int, TimersRicDelayInit, Ini, "Timers", "Ric_Delay_Init", 60)                                                    \
    /* TESSORA.INI: the instrument line; the model gives [Serial] defaults */                                        \
    X(String, SerialPort, Ini, "Serial", "Port", "COM1")                                                               \
    X(Int, SerialBaud, Ini, "Serial", "Baud", 9600)                                                                    \
    X(Int, SerialBits, Ini, "Serial", "Bits", 8)                                                                       \
    X(Int, SerialParity, Ini, "Serial", "Parity", 0)                                                                   \
    X(Int, SerialStop, Ini, "Serial", "Stop", 0)                                                                       \
    X(String, SerialProtocol, Ini, "Serial", "Protocol", "")                                                           \
    X(Int, XriteSP62NoCal, Ini, "XRITESP62", "NOCAL", 0)                                                               \
    X(Int, XriteSP62Specularity, Ini, "XRITESP62", "Specularity", 1)                                                   \
    X(Int, XriteSP68Specularity, Ini, "XRITESP68", "Specularity", 1)                                                   \
    X(Int, XriteSP68CheckStatus, Ini, "XRITESP68", "CheckStatus", 1)                                                   \
    X(Int, HunterLabLabAdjust, Ini, "HUNTERLABMS", "LABADJUST", 0)                                                     \
    /* TESSORA.INI: what the administration kit's settings pages write */                                              \
    X(Int, LabelPrint, Ini, "LabelPrint", "LabelPrint", 0)                                                             \
    X(Double, OptionsQualityLm, Ini, "Options", "Quality_Lm", -1.0)                                                    \
    X(Double, OptionsQualityLp, Ini, "Options", "Quality_Lp", 1.0)                                                     \
    X(Double, OptionsQualityAm, Ini, "Options", "Quality_am", -1.0)                                                    \
    X(Double, OptionsQualityAp, Ini, "Options", "Quality_ap", 1.0)                                                     \
    X(Double, OptionsQualityBm, Ini, "Options", "Quality_bm", -1.0)                                                    \
    X(Double, OptionsQualityBp, Ini, "Options", "Quality_bp", 1.0)                                                     \
    X(Double, OptionsQualityE, Ini, "Options", "Quality_E", 1.0)                                                       \
    X(String, OptionsMaxMeasures, Ini, "Options", "MaxMeasures", "")                                                   \
    X(Int, OptionsMeasCount, Ini, "Options", "MeasCount", 1)                                                           \
    X(String, OptionsDriveUpdate, Ini, "Options", "DriveUpdate", "")                                                   \
    X(Int, OptionsUpdateMaxMB, Ini, "Options", "UpdateMaxMB", 2048)                                                    \
    X(String, OptionsSlideDelay, Ini, "Options", "Slide_Delay", "")                                                    \
    X(String, DirectoriesMerin, Ini, "Directories", "Merin", "C:\\TINTAVO\\")                                          \
    X(Folder, DirectoriesSpeedy3, Ini, "Directories", "Speedy3", "SPEEDY3/")                                           \
    X(String, MerinCaption, Ini, "Merin", "Caption", "TINT-AVO")                                                       \
    X(String, EdelPath, Ini, "Edel", "Path", "")                                                                       \
    X(String, GeCoTcpCaption, Ini, "GeCoTcp", "Caption", "GeCoDosaTCP")                                                \
    X(String, GeCoTcpDirectory, Ini, "GeCoTcp", "Directory", "C:\\GeCoDosaTcp\\")                                      \
    X(String, GeCoTcpExe, Ini, "GeCoTcp", "Exe", "GeCoDosaTcp.exe")                                                    \
    X(String, GeCoTcpFileFormula, Ini, "GeCoTcp", "FileFormula", "C:\\GeCoDosaTcp\\FileDosaggio\\Formula.gec")         \
    X(String, GeCoTcpFileLog, Ini, "GeCoTcp", "FileLog", "C:\\GeCoDosaTcp\\LogGeco.gec")                               \
    X(Folder, NitDataPath, Ini, "Nit", "DataPath", "nit/")                                                             \
    X(String, NitDll, Ini, "Nit", "Dll", "") /* empty: work folder + nit/NIT_ProtocolloSeriale.dll */                  \
    X(String, NitLog, Ini, "Nit", "Log", "") /* not read */                                                            \
    X(Int, NitPrivilegi, Ini, "Nit", "Privilegi", 0)                                                                   \
    X(Int, NitTipoDosaggio, Ini, "Nit", "TipoDosaggio", 0)                                                             \
    X(Int, NitBilancia, Ini, "Nit", "Bilancia", 0)                                                                     \
    X(String, ArchimedeInstallPath, Ini, "Archimede", "InstallPath", "") /* empty: the program's registration */       \
    X(String, ArchimedeExeName, Ini, "Archimede", "EXEName", "")                                                       \
    X(String, ArchimedeDriverName, Ini, "Archimede", "DriverName", "")                                                 \
    X(String, LenteqPath, Ini, "Lenteq", "Path", "C:\\LENTEQ\\HLD\\")                                                  \
    X(String, LenteqModule, Ini, "Lenteq", "Module", "HLD.EXE")                                                        \
    X(String, LenteqName, Ini, "Lenteq", "Name", "Lenteq High Level Driver")                                           \
    X(String, TecmecPath, Ini, "Tecmec", "Path", "")                                                                   \
    X(String, TecmecModule, Ini, "Tecmec", "Module", "")                                                               \
    X(String, TecmecName, Ini, "Tecmec", "Name", "Color Tecmec Driver")                                                \
    X(Int, TecmecDispenseMode, Ini, "Tecmec", "DispenseMode", 0)                                                       \
    X(String, GeCoDosaInstallPath, Ini, "GeCoDosa", "InstallPath", "") /* not read */                                  \
    X(String, GeCoDosaExeName, Ini, "GeCoDosa", "ExeName", "") /* not read */                                          \
    /* MACHINES.INI, section "Machine n" */                                                                            \
    X(String, MachineCod, Machines, "Machine %d", "Cod", "")                                                           \
    X(String, MachineDescr, Machines, "Machine %d", "Descr", "")                                                       \
    X(String, MachineFlags, Machines, "Machine %d", "Flags", "")                                                       \
    X(Double, MachineUnit, Machines, "Machine %d", "Unit", 1.0)                                                        \
    X(Double, MachineFraction, Machines, "Machine %d", "Fraction", 1.0)                                                \
    X(Int, MachineWeight, Machines, "Machine %d", "Weight", 0)                                                         \
    X(Int, MachineColGroup, Machines, "Machine %d", "ColGroup", 0)                                                     \
    X(Int, MachineCanisters, Machines, "Machine %d", "Canisters", 0)                                                   \
    X(Int, MachineCutL, Machines, "Machine %d", "CutL", 0)                                                             \
    X(Int, MachineCutH, Machines, "Machine %d", "CutH", 0)                                                             \
    X(Int, MachineSpecial, Machines, "Machine %d", "Special", 0)                                                       \
    /* other files */                                                                                                  \
    X(Int, ConstDelayPost, Wintint, "Const", "DelayPost", 10)                                                          \
    X(String, ColGroupName, ColGroup, "COLGROUP", nullptr, "")                                                         \
    X(String, MarchiDescr, Marchi, "Descr", nullptr, nullptr) /* the code itself */

namespace key {
#define TESSORA_SETTING_DECL(kind, id, file, section, name, def)                                                       \
    inline constexpr kind##Key id{File::file, section, name, def};
TESSORA_SETTING_KEYS(TESSORA_SETTING_DECL)
#undef TESSORA_SETTING_DECL
} // namespace key

// One row of the table, for listings and checks.
struct KeyInfo {
    File file;
    const char* section;
    const char* name;
    Type type;
    std::string def; // as text
};
const KeyInfo* AllKeys(int* count);

// The TESSORA.INI beside the program: $TESSORA_PROGRAM_INI when set, else
// the program folder + "TESSORA.INI".
std::string ProgramIniPath();
// True when the administration kit of the work folder `work` (its
// TessAdmin/TessAdmin.ini) runs as the SORVIK edition.
bool IsSorvikInstallation(const std::string& work);
// The work folder: [Directories] Work of that file, mapped but otherwise as
// written (no "/" added); the program folder when empty.
std::string ReadWorkDir();

// The page, pane and status bar rectangles of [Layout], with the defaults
// that follow from values read before them.
struct Layout {
    int flashEnabled, webEnabled;
    int childX, childY;
    int menuX, menuY, menuW, menuH;
    int toolbarX, toolbarY, toolbarW, toolbarH;
    int statusbarX, statusbarY, statusbarW, statusbarH;
};

// Readers and writers over the files of one installation.
class CSettings {
public:
    void SetFile(File f, const std::string& path) { m_files[int(f)] = path; }
    const std::string& FilePath(File f) const { return m_files[int(f)]; }
    // Folder defaults are relative to it.
    void SetWorkDir(const std::string& dir) { m_work = dir; }
    const std::string& WorkDir() const { return m_work; }

    // The SORVIK edition's kit keeps the units, the default can, the
    // colour-matching mode and the database folder in TESSORA.INI instead of
    // TESSORA.CFG; they are read from there when this is set.
    void SetKitKeysInIni(bool on) { m_kitKeysInIni = on; }
    bool KitKeysInIni() const { return m_kitKeysInIni; }
    // The file a TESSORA.CFG key is read from, for code that reads a key by
    // its name: TESSORA.INI for those keys in the SORVIK edition.
    const std::string& ProfileFor(const char* section, const char* name) const;

    // `index` fills "%d" of a "Machine %d" section. `name` names keys that
    // have no fixed name.
    int Get(const IntKey& k, int index = -1) const;
    unsigned Get(const HexKey& k) const;
    double Get(const DoubleKey& k, int index = -1) const;
    std::string Get(const StringKey& k, int index = -1) const;
    std::string Get(const FolderKey& k) const;
    std::string GetNamed(const StringKey& k, const std::string& name) const;
    // For keys whose default depends on values read before.
    int GetOr(const IntKey& k, int def) const;
    // True when the key is present in its file.
    bool Has(const IntKey& k, int index = -1) const;

    // False when the file could not be written.
    bool Set(const IntKey& k, int value, int index = -1) const;
    bool Set(const HexKey& k, unsigned value) const;
    bool Set(const DoubleKey& k, double value, int index = -1) const;
    bool Set(const StringKey& k, const std::string& value, int index = -1) const;
    bool Remove(const StringKey& k, int index = -1) const;

    Layout ReadLayout() const;

private:
    std::string Section(const char* section, int index) const;
    template <class K> const std::string& PathOf(const K& k) const;
    std::string m_files[int(File::Count)];
    std::string m_work;
    bool m_kitKeysInIni = false;
};

} // namespace settings
