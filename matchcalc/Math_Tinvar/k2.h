// The whole formulation engine in one include.
#pragma once

#include "Math/colmath.h"
#include "Math/delta.h"
#include "Math/sist6x.h"
#include "Math_Tinvar/calric.h"
#include "Math_Tinvar/k2records.h"
#include "Math_Tinvar/paintfx.h"
#include "Math_Tinvar/simplex.h"
