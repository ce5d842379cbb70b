// The BYK-Gardner color-guide: spoken through the instrument library
// InstrLink (framed commands with CRC); the inherited serial port stays
// closed, only its port name is used.
#pragma once

#include "tessora/measure/SpectreInstrument.h"

class CSpectreBykColorGuide : public CSpectre {
public:
    ~CSpectreBykColorGuide() override;
    void SetDefaultSettings() override;
    int Open(BOOL overlapped) override;
    void Close() override;
    int Identify(BOOL quiet) override;
    int Calibrate() override;
    int Configure(int unused) override;
    int Measure(SPECTRE* spectre, int index, char* description, char* date) override;
    int GetStoredCount() override;
    int ClearStored() override;
    std::string GetName() const override { return "BYK color-guide"; }

    // The library port number of a port name: the number after its first
    // three characters ("COM2" gives 2); 1 for a name shorter than four.
    static int PortNumber(const std::string& name);
    // 31 items of a type byte 7 and a little-endian float; false for a
    // reply short of 155 bytes, a wrong type byte or a value that is no
    // number.
    static bool DecodeSpectrum(const unsigned char* bytes, int length, double* values);

    int m_nHandle = 0;
};
