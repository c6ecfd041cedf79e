// The machine identifier: 16 printable characters derived from the first network
// adapter's hardware address, the same on every run on the same machine.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

// When no adapter can be listed, a fresh GUID stands in for the address, so the
// identifier then differs on every call.
TStr GetComputerId();

// The identifier of a 6-byte hardware address (exposed for tests).
TStr ComputerIdFromAddress(const u8 address[6]);
