// The library's entry points: class objects and self-registration.
#include "controls/common/ModuleEntryPoints.h"
#include "controls/rowpanel/RowPanelCtrl.h"
#include "controls/rowpanel/RowPanelIdentity.h"

CTL_MODULE(CRowPanelCtrl, kRowPanelIdentity)
