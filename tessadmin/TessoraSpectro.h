// The installation's colour-measuring instrument: its kind, display name,
// picture and serial settings, as TESSORA.INI [Options] Instrument and
// [Serial] hold them. "???" marks a field as not set; it is never written.
#pragma once

#include <QImage>

#include <string>
#include <vector>

class TessoraSpectro {
public:
    TessoraSpectro() { SetEmpty(); }

    std::string cod, Descr;
    std::string Port, Baud, Bits, Parity, StopBit, Protocol;
    QImage WizardImage;

    // The kind and the six serial fields back to "???"; the name and the
    // picture stay.
    void SetEmpty();
    // The kind of that key (exact letters) with its defaults and picture;
    // false for a key that is none of the ten.
    bool SetType(const std::string& spectroType);
    void Copy(const TessoraSpectro& spectroS);
    // From the work folder's Tessora.ini; a missing key gives the kind's
    // default.
    void LoadSpectro();
    // Into the work folder's Tessora.ini; false at the first write that fails.
    bool Save() const;
    // The display name of this kind in the kit's kind table.
    std::string GetDescription() const;
    // The kinds the main program drives over a serial port.
    bool UseSerialPort() const;

    static const char* const* Codes();
    static constexpr int kCount = 10;
};

namespace modMain {
// The instrument kind table, one record a kind in Codes() order, filled at
// start; GetDescription reads it.
extern std::vector<TessoraSpectro> Spectros;
}
