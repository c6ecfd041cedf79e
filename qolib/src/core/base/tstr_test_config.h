// Test configuration of TStr's collation hook (tstr.h). Not for engine code.
#pragma once

// Looks for qolocale.so in folder instead of the executable's folder (null: the
// executable's folder again) and forgets the remembered outcome, unloading a loaded
// library, so the next Collate tries again.
void TStrSetCollationFolderForTest(const char* folder);
// True when a collation library is loaded (after a Collate call tried it).
bool TStrIsCollationLoaded();
// The path that the last load attempt used ("" before any attempt).
const char* TStrGetCollationPath();
