/*
 * Scans each byte as unsigned, so 0xC3 cannot pass as a negative char.
 */
#include "win/online/username.h"

bool IsValidUserName(const TStr& name) {
  for (i32 i = 0; i < name.Length(); ++i) {
    if (static_cast<u8>(name.CharAt(i)) >= 0xC0) return false;
  }
  return true;
}
