// An instrument type and its serial settings; the instrument windows come
// later, the start-up fills the ten types.
#pragma once

#include <QImage>

#include <string>

class TessoraSpectro {
public:
    std::string cod, Descr;
    std::string Port = "???", Baud = "???", Bits = "???", Parity = "???", StopBit = "???", Protocol = "???";
    QImage Picture;

    bool SetType(const std::string& code);
    static const char* const* Codes();
    static constexpr int kCount = 10;
};
