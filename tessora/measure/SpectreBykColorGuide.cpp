/*
 * Drives the instrument through InstrLink calls on m_nHandle, which Open obtains and Close gives
 * back; 0 means no session. Measure either triggers a new reading and fetches it, or asks for a
 * stored sample's texts and data. Both routes end in a raw reply that DecodeSpectrum must accept
 * whole before FillValues touches the caller's spectre. Calibrate checks the tiles with Measure
 * itself, so it too needs an open session.
 */
#include "tessora/measure/SpectreBykColorGuide.h"

#include "tessora/measure/SpectreFactory.h"

#include "chroma/ovChroma.h"
#include "instrlink/InstrLink.h"
#include "platform/prompt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

TESSORA_REGISTER_SPECTRE("BYKCOLORGUIDE", [] { return std::unique_ptr<CSpectre>(new CSpectreBykColorGuide); });

namespace {
constexpr char kIdentify = 0x00, kBlack = 0x36, kWhite = 0x37, kMeasure = 0x2E, kLast = 0x34, kDescription = 0x15,
               kDate = 0x16, kData = 0x0D;
constexpr int kItems = 31, kItemBytes = 5;

// The sample number goes low byte first: k = 300 (0x012C) puts 0x2C, then 0x01 after the code.
std::string Command(char code, int k)
{
    return std::string{code, char(k & 0xFF), char((k >> 8) & 0xFF)};
}
} // namespace

CSpectreBykColorGuide::~CSpectreBykColorGuide()
{
    // The library session is unknown to the base class, so it is released here; in a destructor
    // the virtual call reaches this class's own Close.
    Close();
}

void CSpectreBykColorGuide::SetDefaultSettings()
{
    m_nBaud = 9600;
    m_nBits = 8;
    m_nParity = 0;
    m_nStop = 0;
}

int CSpectreBykColorGuide::PortNumber(const std::string& name)
{
    if (name.size() < 4)
        return 1;
    const long n = std::strtol(name.c_str() + 3, nullptr, 10);
    // A number too large for the unsigned short that Open casts to becomes 0, and so does a name
    // like "COMX" with no digits there.
    return n < 0 || n > USHRT_MAX ? 0 : int(n);
}

int CSpectreBykColorGuide::Open(BOOL)
{
    // A session still held is closed first, or its handle would be overwritten and never closed.
    Close();
    int handle = 0;
    if (sicOpen(static_cast<unsigned short>(PortNumber(m_strPort)), 1, &handle) != 0)
        return 1;
    m_nHandle = handle;
    return 0;
}

void CSpectreBykColorGuide::Close()
{
    if (m_nHandle) {
        sicClose(m_nHandle);
        m_nHandle = 0;
    }
}

int CSpectreBykColorGuide::Identify(BOOL)
{
    char text[256] = {};
    int length = 0;
    if (sicFmtCommand(m_nHandle, &kIdentify, 1, text, 255, &length) != 0)
        return 1;
    text[255] = '\0';
    return std::strstr(text, "color-guide") ? 0 : 1;
}

int CSpectreBykColorGuide::Calibrate()
{
    SPECTRE* work = nullptr;
    if (AllocSpectre(&work) != 0)
        return CalibrationResult(1);
    int result = 1;
    auto lightness = [&](double& l) {
        if (Measure(work, -1, nullptr, nullptr) != 0)
            return false;
        LabValue xyz{}, lab{};
        ovSpectreToXYZ(&xyz, work);
        ovXYZToLab(&lab, &xyz);
        l = lab.L;
        return true;
    };
    // Each round begins with the black tile: L 40 there asks for black again, L 20 goes on to
    // white, and L 60 on white starts over with black.
    for (;;) {
        // Black tile until its check reading is dark enough.
        if (!AskCalibration(247) || sicSendCommand(m_nHandle, &kBlack, 1, 0) != 0)
            break;
        double l = 0;
        if (!lightness(l))
            break;
        if (l > 33)
            continue;
        if (!AskCalibration(202))
            break;
        result = sicSendCommand(m_nHandle, &kWhite, 1, 0) == 0 ? 0 : 1;
        if (!lightness(l))
            break;
        if (l >= 66)
            break;
    }
    SpectreFree(&work);
    return CalibrationResult(result);
}

int CSpectreBykColorGuide::Configure(int)
{
    return 0;
}

// Each item's bytes are joined by shifts, so the host's byte order does not matter: 07 00 00 80 3F
// gives the bits 0x3F800000, the value 1.0. Values are stored item by item, so after false the
// array may be partly written.
bool CSpectreBykColorGuide::DecodeSpectrum(const unsigned char* bytes, int length, double* values)
{
    if (length < kItems * kItemBytes)
        return false;
    for (int i = 0; i < kItems; ++i) {
        const unsigned char* item = bytes + i * kItemBytes;
        if (item[0] != 7)
            return false;
        const uint32_t bits =
            uint32_t(item[1]) | uint32_t(item[2]) << 8 | uint32_t(item[3]) << 16 | uint32_t(item[4]) << 24;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f))
            return false;
        values[i] = f;
    }
    return true;
}

int CSpectreBykColorGuide::Measure(SPECTRE* spectre, int index, char* description, char* date)
{
    if (!spectre)
        return 3;
    char raw[256] = {};
    int length = 0;
    if (index < 0) {
        if (sicSendCommand(m_nHandle, &kMeasure, 1, 0) != 0) {
            // A lost session: one fresh session and one more try.
            Open(TRUE);
            if (sicSendCommand(m_nHandle, &kMeasure, 1, 0) != 0)
                return 1;
        }
        if (sicRawCommand(m_nHandle, &kLast, 1, raw, sizeof raw, &length) != 0)
            return 1;
    } else {
        // Samples count from 1, so index 0 asks for k = 1. A failed description or date request
        // only leaves that text empty; the spectrum is still asked for.
        const int k = index + 1;
        char text[256];
        int tl = 0;
        if (description) {
            const std::string c = Command(kDescription, k);
            text[0] = '\0';
            if (sicFmtCommand(m_nHandle, c.data(), 3, text, 255, &tl) != 0)
                text[0] = '\0';
            text[255] = '\0';
            CopyText(description, text);
        }
        if (date) {
            const std::string c = Command(kDate, k);
            text[0] = '\0';
            if (sicFmtCommand(m_nHandle, c.data(), 3, text, 255, &tl) != 0)
                text[0] = '\0';
            text[255] = '\0';
            CopyText(date, text);
        }
        const std::string c = Command(kData, k);
        if (sicRawCommand(m_nHandle, c.data(), 3, raw, sizeof raw, &length) != 0)
            return 1;
    }
    double values[kItems];
    // The reported length is capped at the buffer's size, so decoding cannot run past raw.
    if (!DecodeSpectrum(reinterpret_cast<const unsigned char*>(raw), std::min<int>(length, sizeof raw), values))
        return 1;
    FillValues(spectre, values);
    return 0;
}

int CSpectreBykColorGuide::GetStoredCount()
{
    const char cmd[2] = {0x04, 0x01};
    char text[16] = {};
    int length = 0;
    // A reply shorter than two characters counts as unreadable.
    if (sicFmtCommand(m_nHandle, cmd, 2, text, 16, &length) != 0 || length < 2)
        return -1;
    text[15] = '\0';
    return std::atoi(text);
}

int CSpectreBykColorGuide::ClearStored()
{
    return 1;
}
