// NONE: the placeholder machine of an installation without dispensers (or
// dispensed by hand, with flag D or Y). Base behaviour, except that it is
// unit-free with flag D or with Unit and Fraction both 1.
#pragma once

#include "tessora/machines/Machine.h"

class CDispNone : public CMachine {
public:
    BOOL IsUnitFree() override;
};
