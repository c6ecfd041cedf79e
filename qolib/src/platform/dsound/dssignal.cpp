/*
 * Holds the event hook in an atomic, loaded once per signal so the test and the call use the same
 * pointer.
 */
#include <atomic>

#include "platform/dsound/dsdevice.h"
#include "platform/dsound/dsound_test_config.h"

namespace {

std::atomic<TQoDsEventHook> gEventHook{nullptr};

}  // namespace

void QoDsSetEventHook(TQoDsEventHook hook) { gEventHook = hook; }

void QoDsSignal(HANDLE event) {
  if (TQoDsEventHook hook = gEventHook.load()) hook(event);
}
