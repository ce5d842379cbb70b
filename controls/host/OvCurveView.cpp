/*
 * Turns typed chart calls into DISPID calls with Variant arguments and converts the results back.
 * Integers are narrowed to 32 bits on the way, so they must fit that range. A call that yields no
 * number returns the fallback given to LongOf: -1 for the two Add methods, 0 for the rest.
 */
#include "controls/host/OvCurveView.h"

using namespace plat::automation;

namespace {
std::int32_t LongOf(const Variant& v, std::int32_t def)
{
    std::int32_t n = def;
    ToLong(v, n);
    return n;
}
} // namespace

long COvCurveView::AddLine(COLORREF col, const std::string& text)
{
    return LongOf(Call(13, {std::int32_t(col), text}), -1);
}
long COvCurveView::AddLinePoint(long line, long x, double y)
{
    return LongOf(Call(21, {std::int32_t(line), std::int32_t(x), y}), -1);
}
BOOL COvCurveView::SetLinePoint(long line, long index, long x, double y)
{
    return LongOf(Call(24, {std::int32_t(line), std::int32_t(index), std::int32_t(x), y}), 0) ? TRUE : FALSE;
}
bool COvCurveView::GetLinePoint(long line, long index, long& x, double& y)
{
    // Slots 2 and 3 are placeholders the control overwrites with x and y. The object is called
    // directly because CallRef would hide the HRESULT, and x and y are left alone when the call
    // fails.
    std::vector<Variant> args{std::int32_t(line), std::int32_t(index), std::int32_t(0), 0.0};
    Variant out;
    if (!Dispatch() || FAILED(Dispatch()->Call(23, args, &out)) || !LongOf(out, 0))
        return false;
    std::int32_t xi = 0;
    ToLong(args[2], xi);
    x = xi;
    return ToDouble(args[3], y);
}
long COvCurveView::GetLineCount()
{
    return LongOf(Call(25), 0);
}
long COvCurveView::GetLinePointCount(long line)
{
    return LongOf(Call(26, {std::int32_t(line)}), 0);
}
bool COvCurveView::SetLumRange(double lo, double hi)
{
    return LongOf(Call(28, {lo, hi}), 0) != 0;
}
