// The identities of ovDeltaGauge: class identifiers, names and strings.
#pragma once

#include "controls/common/ControlModule.h"

// The fields are filled by position and nearly all are strings, so two swapped entries would still
// compile. The property page's identifier appears twice, on its own and first in the page list,
// and both must stay equal.
inline constexpr ctl::ControlIdentity kDeltaGaugeIdentity = {
    "CovDeltaGaugeCtrl",
    "OVDELTAGAUGE.ovDeltaGaugeCtrl.1",
    "{5F245328-F3D7-11D2-9E6F-00C06C616284}",
    "ovDeltaGauge",
    "_DovDeltaGauge",
    "{5F245326-F3D7-11D2-9E6F-00C06C616284}",
    "_DovDeltaGaugeEvents",
    "{5F245327-F3D7-11D2-9E6F-00C06C616284}",
    "OVDELTAGAUGELib",
    "{5F245325-F3D7-11D2-9E6F-00C06C616284}",
    "CovDeltaGaugePropPage",
    "OVDELTAGAUGE.ovDeltaGaugePropPage.1",
    "{5F245329-F3D7-11D2-9E6F-00C06C616284}",
    "Olvaro ovDeltaGauge Control",
    "ovDeltaGauge Property Page",
    "Dispatch interface for ovDeltaGauge Control",
    "Event interface for ovDeltaGauge Control",
    "ovDeltaGauge Control",
    "ovDeltaGauge ActiveX Control module",
    {"{5F245329-F3D7-11D2-9E6F-00C06C616284}", ctl::kStockFontPage, ctl::kStockColorPage},
};
