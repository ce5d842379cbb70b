// The library's entry points: class objects and self-registration.
#include "controls/common/ModuleEntryPoints.h"
#include "controls/curveview/CurveViewCtrl.h"
#include "controls/curveview/CurveViewIdentity.h"

CTL_MODULE(COvCurveViewCtrl, kCurveViewIdentity)
