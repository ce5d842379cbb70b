/*
 * Sends typed row calls to the control by dispatch number, converts the Variant replies, and turns
 * the control's numbered events back into Qt signals.
 */
#include "controls/host/RowPanel40.h"

#include <QBuffer>

using namespace plat::automation;

namespace {
std::int32_t LongOf(const Variant& v)
{
    std::int32_t n = 0;
    ToLong(v, n);
    return n;
}
} // namespace

long CRowPanel40::AddRow(const std::string& text, const std::string& data)
{
    return LongOf(Call(24, {text, data}));
}
bool CRowPanel40::DeleteRow(long row)
{
    bool b = false;
    ToBool(Call(25, {std::int32_t(row)}), b);
    return b;
}
long CRowPanel40::GetCurSel()
{
    // LongOf starts from 0, which is a valid row, so a missing control has to answer -1 here.
    return Dispatch() ? LongOf(Call(26)) : -1;
}
long CRowPanel40::SetCurSel(long row)
{
    return LongOf(Call(28, {std::int32_t(row)}));
}
long CRowPanel40::GetSelCount()
{
    return LongOf(Call(29));
}
long CRowPanel40::GetCount()
{
    return LongOf(Call(30));
}

bool CRowPanel40::RegisterBitmap(long number, const QImage& image)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    if (!image.save(&buf, "PNG"))
        return false;
    bool b = false;
    // The size is passed along because PNG data contains zero bytes, which would end a plain C
    // string early.
    ToBool(Call(100, {std::int32_t(number), std::string(png.constData(), size_t(png.size()))}), b);
    return b;
}

void CRowPanel40::OnEvent(DISPID id, const std::string&, const std::vector<Variant>& args)
{
    // Row and column are the first two arguments of the three cell events.
    if (args.size() < 2)
        return;
    long row = LongOf(args[0]), col = LongOf(args[1]);
    if (id == 1)
        emit ClickCel(row, col);
    else if (id == 2)
        emit ClickCelRight(row, col);
    else if (id == 3)
        emit DoubleClickCel(row, col);
}
