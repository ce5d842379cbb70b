/*
 * Forwards typed point calls to the hosted control by dispatch number and converts the Variant
 * replies, starting each integer result from a preset value.
 */
#include "controls/host/OvDeltaGauge.h"

using namespace plat::automation;

long CovDeltaGauge::AddPoint(COLORREF col, double l, double x, double y)
{
    std::int32_t n = -1;
    ToLong(Call(19, {std::int32_t(col), l, x, y}), n);
    return n;
}

long CovDeltaGauge::GetPointCount()
{
    std::int32_t n = 0;
    ToLong(Call(28), n);
    return n;
}

bool CovDeltaGauge::GetRefPoint(double& l, double& x, double& y)
{
    std::vector<Variant> args{0.0, 0.0, 0.0};
    if (!Dispatch() || FAILED(Dispatch()->Call(27, args)))
        return false;
    // Conversion stops at the first failure, so l may already be overwritten when this returns
    // false.
    return ToDouble(args[0], l) && ToDouble(args[1], x) && ToDouble(args[2], y);
}

COLORREF CovDeltaGauge::GetRefPointColor()
{
    std::int32_t n = 0;
    ToLong(Call(31), n);
    return COLORREF(n);
}
