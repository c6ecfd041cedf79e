/*
 * Keeps one running total of charged bytes and derives the remaining room from it and the device's
 * figures.
 */
#include "win/display/videomemorybudget.h"

#include <algorithm>

#include "win/display/dxdisplayhandler.h"

namespace {

size_t gCharged = 0;

// Stops at zero, because an unsigned difference would wrap to a huge room.
size_t Less(size_t bytes, size_t taken) { return bytes > taken ? bytes - taken : 0; }

}  // namespace

size_t TVideoMemoryBudget::GetRoom() {
  size_t total = 0, free = 0;
  TDXDisplayHandler* handler = TDXDisplayHandler::GetInstance();
  if (!handler || !handler->GetTextureMemory(&total, &free)) return kUnlimited;
  // With 256 MB total, 100 MB charged and 90 MB free, the room is min(124, 58) = 58 MB.
  return std::min(Less(total, kDisplayRoom + gCharged), Less(free, kDisplayRoom));
}

void TVideoMemoryBudget::Charge(size_t bytes) { gCharged += bytes; }

void TVideoMemoryBudget::Release(size_t bytes) { gCharged -= std::min(bytes, gCharged); }

size_t TVideoMemoryBudget::GetCharged() { return gCharged; }
