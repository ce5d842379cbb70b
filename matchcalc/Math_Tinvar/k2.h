// The whole formulation engine in one include.
#pragma once

#include "matchcalc/Math/colmath.h"
#include "matchcalc/Math/Delta.h"
#include "matchcalc/Math/Sist6x.h"
#include "matchcalc/Math_Tinvar/Calric.h"
#include "matchcalc/Math_Tinvar/k2records.h"
#include "matchcalc/Math_Tinvar/paintfx.h"
#include "matchcalc/Math_Tinvar/Simplex.h"
