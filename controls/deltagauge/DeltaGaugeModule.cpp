// The library's entry points: class objects and self-registration.
#include "controls/common/ModuleEntryPoints.h"
#include "controls/deltagauge/DeltaGaugeCtrl.h"
#include "controls/deltagauge/DeltaGaugeIdentity.h"

CTL_MODULE(CovDeltaGaugeCtrl, kDeltaGaugeIdentity)
