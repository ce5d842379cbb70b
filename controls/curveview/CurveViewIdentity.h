// The identities of ovCurveView: class identifiers, names and strings.
#pragma once

#include "controls/common/ControlModule.h"

// Gathers in one constant the names, program ids, GUIDs and descriptions that CTL_MODULE receives
// together with the control class. Values are matched by position, so their order must stay. The
// property page GUID occurs twice, alone and first in the page list, and both must agree.
inline constexpr ctl::ControlIdentity kCurveViewIdentity = {
    "COvCurveViewCtrl",
    "OVCURVEVIEW.OvCurveViewCtrl.1",
    "{7DE1F4C6-F288-11D2-9E6F-00C06C616284}",
    "OvCurveView",
    "_DOvCurveView",
    "{7DE1F4C4-F288-11D2-9E6F-00C06C616284}",
    "_DOvCurveViewEvents",
    "{7DE1F4C5-F288-11D2-9E6F-00C06C616284}",
    "OVCURVEVIEWLib",
    "{7DE1F4C3-F288-11D2-9E6F-00C06C616284}",
    "COvCurveViewPropPage",
    "OVCURVEVIEW.OvCurveViewPropPage.1",
    "{7DE1F4C7-F288-11D2-9E6F-00C06C616284}",
    "Olvaro ovCurveView Control",
    "ovCurveView Property Page",
    "Dispatch interface for OvCurveView Control",
    "Event interface for OvCurveView Control",
    "OvCurveView Control",
    "ovCurveView ActiveX Control module",
    {"{7DE1F4C7-F288-11D2-9E6F-00C06C616284}", ctl::kStockFontPage, ctl::kStockColorPage},
};
