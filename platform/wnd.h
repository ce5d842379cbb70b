// Moved to platform/qt/wnd.h; kept until every include names the new place.
#pragma once

#include "platform/qt/wnd.h"
