// The identities of RowPanel40: class identifiers, names and strings.
#pragma once

#include "controls/common/ControlModule.h"

// Gives the module one constant record of the names and identifiers it goes by, handed to
// CTL_MODULE together with the control class. The property page's identifier stands in it twice,
// as its own entry and first in the closing page list, so both must change together.
inline constexpr ctl::ControlIdentity kRowPanelIdentity = {
    "CRowPanelCtrl",
    "ROWPANEL40.RowPanelCtrl.1",
    "{EF6E156B-C834-11D3-89A9-0000E87CA344}",
    "RowPanel40",
    "_DRowPanel40",
    "{8CA646E3-C8CB-11D3-89A9-0000E87CA344}",
    "_DRowPanel40Events",
    "{8CA646E4-C8CB-11D3-89A9-0000E87CA344}",
    "ROWPANEL40Lib",
    "{8CA646E2-C8CB-11D3-89A9-0000E87CA344}",
    "CRowPanelPropPage",
    "ROWPANEL40.RowPanelPropPage.1",
    "{8CA646E5-C8CB-11D3-89A9-0000E87CA344}",
    "Olvaro RowPanel40 Control",
    "Olvaro RowPanel40 Property Page",
    "Dispatch interface for RowPanel Control",
    "Event interface for RowPanel Control",
    "RowPanel Control",
    "Olvaro RowPanel40 ActiveX Control",
    {"{8CA646E5-C8CB-11D3-89A9-0000E87CA344}", ctl::kStockColorPage, ctl::kStockFontPage},
};
