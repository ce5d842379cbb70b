/*
 * Describes the dispenser types the kit knows and answers questions about the chosen one. SetType
 * stores the upper-case code and takes name, detail text and pictures from a fixed table. The type
 * questions and the serial port defaults then depend only on that code, so SetType comes first.
 */
#include "tessadmin/TessoraDispenser.h"

#include "tessadmin/KitBase.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// One known type. `name` is a fixed name; when it is nullptr, `nameText` numbers an entry of the
// text table instead.
struct Kind {
    const char* code;
    const char* name; // nullptr: text `nameText`
    int nameText;
    int detailText;
};

const Kind kKinds[] = {
    {"NONE", nullptr, 76, 78},
    {"COROB", "Corob WDsp32", 0, 79},
    {"FLUID", "Fluid Management Harbil", 0, 80},
    {"EDEL", "Edel Wildcat", 0, 81},
    {"METTLER", "Mettler SICS", 0, 82},
    {"WINTINT", "Corob WinTint", 0, 83},
    {"DEMOBALANCE", nullptr, 77, 84},
    {"SPEEDY3", "GeCo Speedy3", 0, 85},
    {"GECSLAVE", "GeCo Slave", 0, 86},
    {"FAST", "Fast", 0, 87},
    {"DEMO", nullptr, 75, 88},
    {"GECOTCP", "GeCo Speedy4", 0, 168},
    {"FLUIDFAST", "Fluid HA 200/400/600", 0, 173},
    {"NIT", "NIT Teo", 0, 174},
    {"ARCHIMEDE", "Hero TintWise (NIT Archimede)", 0, 183},
    {"LENTEQ", "Lenteq", 0, 189},
    {"METTLERFAST", "Mettler & Fast", 0, 196},
    {"TECMEC", "Tecmec", 0, 197},
    {"GECODOSA", "GeCoDosa", 0, 220},
};

// Repeats the codes of kKinds in the same order, so a new type must be entered in both. The array
// has no end marker; whoever walks it through Codes() needs the count, 19.
const char* const kCodes[] = {"NONE",      "COROB",    "FLUID",       "EDEL",   "METTLER", "WINTINT",   "DEMOBALANCE",
                              "SPEEDY3",   "GECSLAVE", "FAST",        "DEMO",   "GECOTCP", "FLUIDFAST", "NIT",
                              "ARCHIMEDE", "LENTEQ",   "METTLERFAST", "TECMEC", "GECODOSA"};

// Compares exactly, which works because SetType has already made the code upper case.
bool Is(const std::string& code, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* c) { return code == c; });
}

} // namespace

const char* const* TessoraDispenser::Codes()
{
    return kCodes;
}

// For an unknown code the result is false and `cod` holds the new code, while the descriptions and
// pictures stay as they were. The texts are copied in the language loaded at the time, so a change
// of language needs another call.
bool TessoraDispenser::SetType(const std::string& code)
{
    cod = code;
    std::transform(cod.begin(), cod.end(), cod.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    for (const Kind& k : kKinds) {
        if (cod != k.code)
            continue;
        Descr = k.name ? k.name : modMain::Text(k.nameText);
        Detail = modMain::Text(k.detailText);
        // "fluid" leads to IMAGES/DISP/FLUID_32.BMP and FLUID_64.BMP below the kit's folder. A
        // picture that cannot be loaded leaves the previous one in place.
        const std::string base = modMain::KitDir + "IMAGES/DISP/" + cod;
        QImage small(QString::fromStdString(base + "_32.BMP"));
        if (!small.isNull())
            TreeImage = small;
        QImage large(QString::fromStdString(base + "_64.BMP"));
        if (!large.isNull())
            WizardImage = large;
        return true;
    }
    return false;
}

// DEMOBALANCE counts as a balance but not as a serial device, so it has no port defaults.
bool TessoraDispenser::IsBalance() const
{
    return Is(cod, {"METTLER", "METTLERFAST", "DEMOBALANCE"});
}

// These four codes are the ones Default has values for; keep the two in step.
bool TessoraDispenser::IsSerialDevice() const
{
    return Is(cod, {"FAST", "FLUIDFAST", "METTLER", "METTLERFAST"});
}

bool TessoraDispenser::IsViewer() const
{
    return cod == "NONE";
}

namespace {
// Port, baud, bits, parity, stop, protocol.
const char* Default(const std::string& cod, int which)
{
    static const char* mettler[] = {"COM2", "4800", "7", "2", "0", "X"};
    static const char* mettlerFast[] = {"COM2", "2400", "7", "2", "0", "X"};
    static const char* fast[] = {"COM1", "9600", "8", "0", "0", ""};
    if (cod == "METTLER")
        return mettler[which];
    if (cod == "METTLERFAST")
        return mettlerFast[which];
    if (cod == "FAST" || cod == "FLUIDFAST")
        return fast[which];
    return "";
}
} // namespace

std::string TessoraDispenser::GetCommDefaultPort() const
{
    return Default(cod, 0);
}
std::string TessoraDispenser::GetCommDefaultBaud() const
{
    return Default(cod, 1);
}
std::string TessoraDispenser::GetCommDefaultBits() const
{
    return Default(cod, 2);
}
std::string TessoraDispenser::GetCommDefaultParity() const
{
    return Default(cod, 3);
}
std::string TessoraDispenser::GetCommDefaultStop() const
{
    return Default(cod, 4);
}
std::string TessoraDispenser::GetCommDefaultProtocol() const
{
    return Default(cod, 5);
}
