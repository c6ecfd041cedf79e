// Test view of the image readers: how many images they started to decode. Not for
// engine code.
#pragma once

#include "core/base/qotypes.h"

u64 QoImageDecodeCount();
