#include "tessadmin/TessoraSpectro.h"

#include "tessadmin/modMain.h"

#include <algorithm>
#include <cctype>

namespace {
const char* const kCodes[] = {"NONE",          "RANDOM",         "BYKCOLORGUIDE", "GRETAGMACBETHXTH", "HUNTERLABMS",
                              "MINOLTACM508C", "MINOLTACM2500C", "XRITESP62",     "XRITESP68",        "XRITECF57"};
}

const char* const* TessoraSpectro::Codes()
{
    return kCodes;
}

bool TessoraSpectro::SetType(const std::string& code)
{
    std::string upper = code;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    cod = upper;
    for (int i = 0; i < kCount; ++i)
        if (upper == kCodes[i]) {
            Descr = i == 0 ? modMain::Text(76) : upper;
            QImage p(QString::fromStdString(modMain::KitDir + "IMAGES/SPECTRO/" + upper + "_64.BMP"));
            if (!p.isNull())
                Picture = p;
            return true;
        }
    return false;
}
