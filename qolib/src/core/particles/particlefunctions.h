// Every particle function class of the library.
#pragma once

#include "core/particles/arithmeticfunctions.h"
#include "core/particles/curvefunctions.h"
#include "core/particles/lifefunctions.h"
#include "core/particles/memberfunctions.h"
#include "core/particles/randomfunctions.h"
#include "core/particles/vectorfunctions.h"
