/*
 * Loads .BMP files and paints them. The file is read whole into memory and its headers are checked
 * against its real size before Qt decodes it, so a truncated uncompressed image is refused instead
 * of being shown in part. Drawing goes through the same loader and reads the file again on each
 * call.
 */
#include "tessora/core/Bitmaps.h"

#include "tessora/core/TextUtils.h"

#include "platform/binio.h"
#include "platform/codepage.h"
#include "platform/paths.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstdint>

// The file header, the information header and, for uncompressed images,
// that the whole colour table and every pixel row are present.
static bool CheckBitmap(const QByteArray& b)
{
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    using plat::bin::GetU16, plat::bin::GetU32;
    const plat::bin::In head(reinterpret_cast<const std::uint8_t*>(b.constData()), 54);
    const std::uint32_t offBits = GetU32(head, 10), infoSize = GetU32(head, 14);
    const std::int32_t width = std::int32_t(GetU32(head, 18)), height = std::int32_t(GetU32(head, 22));
    const std::uint16_t planes = GetU16(head, 26), bpp = GetU16(head, 28);
    const std::uint32_t compression = GetU32(head, 30);
    if (infoSize < 40 || planes != 1 || width <= 0 || height == 0 || width > 32768 || height > 32768 || height < -32768)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    // A used-colours count of 0, or one not below the full table, means the full table: 8 bits per
    // pixel gives 256 entries of 4 bytes, so with a 40-byte information header the pixels start at
    // 1078 or later.
    const std::uint64_t table = bpp == 4 ? 16 : bpp == 8 ? 256 : bpp == 1 ? 2 : 0;
    const std::uint64_t colorUsed = GetU32(head, 46);
    const std::uint64_t tableBytes = 4 * (colorUsed && colorUsed < table ? colorUsed : table);
    if (std::uint64_t(offBits) < 14 + std::uint64_t(infoSize) + (compression == 0 ? tableBytes : 0))
        return false;
    if (compression == 0) {
        // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, hence 32 bytes. At the
        // size limits the product reaches 2^32, which needs the 64-bit arithmetic.
        const std::uint64_t row = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
        // A negative height only marks rows stored top-down.
        const std::uint64_t rows = std::uint64_t(height < 0 ? -std::int64_t(height) : height);
        if (std::uint64_t(offBits) + row * rows > std::uint64_t(b.size()))
            return false;
    }
    return true;
}

QImage LoadBitmapFile(const std::string& path)
{
    if (IsBlank(path))
        return {};
    QFile f(plat::ToQ(plat::FindPath(path)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    if (!CheckBitmap(data))
        return {};
    QImage img;
    if (!img.loadFromData(data, "BMP"))
        return {};
    return img;
}

int DrawBitmapFile(QPainter& painter, int x, int y, int width, int height, const std::string& path)
{
    QImage img = LoadBitmapFile(path);
    if (img.isNull())
        return 0;
    painter.drawImage(QRect(x, y, width, height), img);
    // The height is the bitmap's own, not the rectangle's.
    return img.height();
}
