// The version resource of an executable: its file version and its product and internal
// names. Missing entries stay empty.
#pragma once

#include "core/base/tstr.h"

struct TVersionInfo {
  TStr mVersion;       // "%d.%d.%d.%d"
  TStr mProductName;   // leading white space skipped
  TStr mInternalName;
};

// False (and all empty) when the file has no version resource.
bool ReadVersionInfo(const TStr& exePath, TVersionInfo* out);
