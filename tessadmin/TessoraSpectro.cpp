/*
 * Describes the measuring instrument by looking its kind up in a fixed table and combining that
 * with the settings file. Loading reads the kind, lets SetType fill in the table's defaults, then
 * overlays the serial keys found in the file, so the kind must come first. Saving writes the kind
 * and then the serial keys, or removes both when no kind is set. GetDescription reads the shared
 * Spectros list instead of the table, so it finds nothing until that list is filled.
 */
#include "tessadmin/TessoraSpectro.h"

#include "tessadmin/KitBase.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitSettings.h"

#include "platform/paths.h"
#include "platform/profile.h"

namespace {

struct Kind {
    const char* cod;
    // Otherwise the number of a text fetched through modMain::Text. SetType also takes a nonzero
    // number to mean that the kind has no serial defaults.
    int descrText; // 0: the name below
    const char* descr;
    const char *port, *baud, *bits, *parity, *stop, *protocol;
    // Independent of the port columns: GRETAGMACBETHXTH and MINOLTACM2500C carry COM1 settings and
    // are still false here.
    bool serial;
};

const Kind kKinds[] = {
    {"NONE", 25, "", "???", "???", "???", "???", "???", "???", false},
    {"RANDOM", 75, "", "???", "???", "???", "???", "???", "???", false},
    {"BYKCOLORGUIDE", 0, "BYK-Gardner color-guide", "COM1", "9600", "8", "0", "0", "", true},
    {"GRETAGMACBETHXTH", 0, "GretagMacbeth XTH/XTS", "COM1", "38400", "8", "0", "0", "R", false},
    {"HUNTERLABMS", 0, "HunterLab MiniScan", "COM1", "9600", "8", "0", "0", "", true},
    {"MINOLTACM508C", 0, "Minolta CM-508c", "COM1", "9600", "8", "0", "1", "H", true},
    {"MINOLTACM2500C", 0, "Minolta CM-2500c/CM-2300d", "COM1", "9600", "8", "0", "0", "R", false},
    {"XRITESP62", 0, "X-Rite SP52/SP60/SP61/SP62/SP64", "COM1", "9600", "8", "0", "0", "", true},
    {"XRITESP68", 0, "X-Rite SP68/SP88", "COM1", "9600", "8", "0", "0", "", true},
    {"XRITECF57", 0, "Match-Rite CF57/CFS57", "COM1", "9600", "8", "0", "0", "", true},
};

// Repeats the codes of kKinds in the same order. Callers get a bare pointer without a length, so
// kCount has to match the number of entries.
const char* const kCodes[] = {"NONE",          "RANDOM",         "BYKCOLORGUIDE", "GRETAGMACBETHXTH", "HUNTERLABMS",
                              "MINOLTACM508C", "MINOLTACM2500C", "XRITESP62",     "XRITESP68",        "XRITECF57"};

// The match is case-sensitive. The result points into the static table, so it stays valid and is
// not to be freed.
const Kind* FindKind(const std::string& cod)
{
    for (const Kind& k : kKinds)
        if (cod == k.cod)
            return &k;
    return nullptr;
}

namespace key = settings::key;

// The six serial keys, in the order they are written.
struct SerialField {
    // Exactly one of text and number is set in each row; Name and Save test text to tell which.
    const settings::StringKey* text;
    const settings::IntKey* number;
    std::string TessoraSpectro::*field;
};
const SerialField kSerial[] = {
    {&key::SerialPort, nullptr, &TessoraSpectro::Port},    {nullptr, &key::SerialBaud, &TessoraSpectro::Baud},
    {nullptr, &key::SerialBits, &TessoraSpectro::Bits},    {nullptr, &key::SerialParity, &TessoraSpectro::Parity},
    {nullptr, &key::SerialStop, &TessoraSpectro::StopBit}, {&key::SerialProtocol, nullptr, &TessoraSpectro::Protocol},
};

const char* Name(const SerialField& f)
{
    return f.text ? f.text->name : f.number->name;
}

} // namespace

namespace modMain {
std::vector<TessoraSpectro> Spectros;
}

const char* const* TessoraSpectro::Codes()
{
    return kCodes;
}

void TessoraSpectro::SetEmpty()
{
    cod = Port = Baud = Bits = Parity = StopBit = Protocol = kUnset;
}

bool TessoraSpectro::SetType(const std::string& spectroType)
{
    // Clears the settings of the previous kind first. An unknown kind thus ends with its key in
    // cod, unset serial fields and the old name and picture.
    SetEmpty();
    cod = spectroType;
    const Kind* k = FindKind(spectroType);
    if (!k)
        return false;
    Descr = k->descrText ? modMain::Text(k->descrText) : k->descr;
    // NONE and RANDOM skip this and keep the unset values from SetEmpty.
    if (!k->descrText) {
        Port = k->port;
        Baud = k->baud;
        Bits = k->bits;
        Parity = k->parity;
        StopBit = k->stop;
        Protocol = k->protocol;
    }
    QImage picture(QString::fromStdString(plat::FindPath(modMain::KitDir + "IMAGES/SPECTRO/" + cod + ".BMP")));
    // A missing or unreadable picture file leaves the earlier picture in place.
    if (!picture.isNull())
        WizardImage = picture;
    return true;
}

void TessoraSpectro::Copy(const TessoraSpectro& spectroS)
{
    cod = spectroS.cod;
    Descr = spectroS.Descr;
    Port = spectroS.Port;
    Baud = spectroS.Baud;
    Bits = spectroS.Bits;
    Parity = spectroS.Parity;
    StopBit = spectroS.StopBit;
    Protocol = spectroS.Protocol;
    WizardImage = spectroS.WizardImage;
}

void TessoraSpectro::LoadSpectro()
{
    // A missing kind reads as unset, which matches no table row, so the serial keys are then not
    // read at all.
    if (!SetType(kitsettings::Read(key::OptionsInstrument, kUnset)))
        return;
    // The field already holds the kind's default and is passed as the fallback. GRETAGMACBETHXTH
    // without a baud line therefore stays at 38400.
    for (const SerialField& f : kSerial)
        this->*f.field = kitsettings::Read(settings::File::Ini, key::SerialPort.section, Name(f), this->*f.field);
}

bool TessoraSpectro::Save() const
{
    using kitsettings::Write;
    if (cod == kUnset) {
        if (!Write(key::OptionsInstrument, std::nullopt))
            return false;
        const std::string file = kitsettings::FilePath(key::SerialPort.file);
        // A null key name deletes the whole section, including keys other than the six handled
        // here.
        const bool ok = WritePrivateProfileString(key::SerialPort.section, nullptr, nullptr, file.c_str()) != FALSE;
        KitTrace(std::string(ok ? "WRITE " : "FAILED ") + file + " [" + key::SerialPort.section + "]");
        return ok;
    }
    if (!Write(key::OptionsInstrument, cod))
        return false;
    // Through the keys' descriptors: a value the file already reads as
    // (its line, or the default of a key it lacks) is not written again.
    for (const SerialField& f : kSerial) {
        const std::string& v = this->*f.field;
        // An unset field is handed over as no value, so the marker text itself is not written.
        const std::optional<std::string> value = v == kUnset ? std::nullopt : std::optional<std::string>(v);
        if (!(f.text ? Write(*f.text, value) : Write(*f.number, value)))
            return false;
    }
    return true;
}

std::string TessoraSpectro::GetDescription() const
{
    // Looks the name up by kind rather than returning Descr, which SetEmpty leaves standing from
    // an earlier kind. No match gives "".
    for (const TessoraSpectro& s : modMain::Spectros)
        if (s.cod == cod)
            return s.Descr;
    return {};
}

bool TessoraSpectro::UseSerialPort() const
{
    const Kind* k = FindKind(cod);
    // A kind that is not in the table, such as an unset one, counts as not serial.
    return k && k->serial;
}
