// The nineteen machine types the kit knows, with their names, pictures and
// default serial settings.
#pragma once

#include <QImage>

#include <string>

class TessoraDispenser {
public:
    std::string cod, Descr, Detail;
    QImage TreeImage, WizardImage;

    // Makes this the type of `code` in the current language; false for an
    // unknown code (only cod changes then).
    bool SetType(const std::string& code);
    bool IsBalance() const;
    bool IsSerialDevice() const;
    bool IsViewer() const;
    std::string GetCommDefaultPort() const;
    std::string GetCommDefaultBaud() const;
    std::string GetCommDefaultBits() const;
    std::string GetCommDefaultParity() const;
    std::string GetCommDefaultStop() const;
    std::string GetCommDefaultProtocol() const;

    // The nineteen codes in table order.
    static const char* const* Codes();
    static constexpr int kCount = 19;
};
