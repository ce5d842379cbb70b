// Moved to platform/qt/qtprompt.h; kept until every include names the new place.
#pragma once

#include "platform/qt/qtprompt.h"
