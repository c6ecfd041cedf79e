// The relative-coordinate rules of window layout, one axis at a time; the window
// script's SetPosition uses the same rules.
#pragma once

#include "core/base/qotypes.h"

// A position against the parent's extent on its axis.
i32 ResolveCoordinate(i32 p, i32 s, i32 extent, bool alignGiven);
// Position and size on one axis against the parent's extent; a centred or far-aligned
// window without a size, and a window without a parent, keep the position as given.
void ResolveAxis(i32& p, i32& s, i32 extent, bool hasParent, bool centre, bool farAlign, bool alignGiven);
