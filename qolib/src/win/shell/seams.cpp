// The installed seams of the shell's neighbouring subsystems.
#include <atomic>

#include "win/shell/displayseam.h"
#include "win/shell/hostseam.h"
#include "win/shell/instancewindowseam.h"
#include "win/shell/mainwindow.h"
#include "win/shell/rendererseam.h"
#include "win/shell/seamslot.h"
#include "win/shell/soundseam.h"
#include "win/shell/windowsystemseam.h"

namespace {
// Constant-initialised: the engine installs its seams during static start-up, in
// whatever order the runtime starts the units.
constinit TSeamSlot<TWindowSystemSeam> gWindowSystemSlot;
// A slot's Get returns the installed object, or the slot's own do-nothing object when none is
// installed, so callers need no null test.
constinit TSeamSlot<TDisplaySeam> gDisplaySlot;
constinit TSeamSlot<TRendererSeam> gRendererSlot;
constinit TSeamSlot<TSoundSeam> gSoundSlot;
constinit TSeamSlot<THostSeam> gHostSlot;
// Null until a raiser is installed; RaiseInstanceWindow then uses RaiseWindowOfClass.
constinit std::atomic<TInstanceWindowRaiser> gRaiser{nullptr};
}  // namespace

// Only the pointer is kept, so the seam object must live until it is replaced or removed with
// null. A reference taken earlier from the getter still names the old object.
void SetWindowSystemSeam(TWindowSystemSeam* seam) { gWindowSystemSlot.Set(seam); }
TWindowSystemSeam& GetWindowSystemSeam() { return gWindowSystemSlot.Get(); }

void SetDisplaySeam(TDisplaySeam* seam) { gDisplaySlot.Set(seam); }
TDisplaySeam& GetDisplaySeam() { return gDisplaySlot.Get(); }

void SetRendererSeam(TRendererSeam* seam) { gRendererSlot.Set(seam); }
TRendererSeam& GetRendererSeam() { return gRendererSlot.Get(); }

void SetSoundSeam(TSoundSeam* seam) { gSoundSlot.Set(seam); }
TSoundSeam& GetSoundSeam() { return gSoundSlot.Get(); }

void SetHostSeam(THostSeam* seam) { gHostSlot.Set(seam); }
THostSeam& GetHostSeam() { return gHostSlot.Get(); }

void SetInstanceWindowRaiser(TInstanceWindowRaiser raiser) { gRaiser.store(raiser); }

bool RaiseInstanceWindow(const TStr& windowClassName) {
  // Loaded once into a local, so that the test and the call see the same pointer even if another
  // thread stores a new one in between.
  TInstanceWindowRaiser raiser = gRaiser.load();
  return raiser ? raiser(windowClassName) : RaiseWindowOfClass(windowClassName);
}
