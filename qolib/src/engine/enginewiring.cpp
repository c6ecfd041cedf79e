// The one place where the engine installs the production implementations of its seams,
// getters and links. The `qolib` target links this area as a whole archive, so the
// start-up installer below is never dropped by the linker; every slot it writes is
// constant-initialised (or a function-local static), so the order in which the
// runtime starts the other units does not matter.
#include "engine/enginewiring.h"

#include "core/graphics/renderer/graphicsshellseams.h"
#include "core/graphics/texture.h"
#include "core/window/windowsystemseams.h"
#include "engine/engineassets.h"
#include "win/host/hostseaminstall.h"
#include "win/sound/soundmanagerseam.h"

void InstallEngineWiring() {
  InstallTextureServices();
  InstallGraphicsShellSeams();
  InstallSoundManagerSeam();
  InstallSoundAndScriptAssetGetters();
  InstallWindowSystemSeams();
  InstallHostSeam();
}

namespace {
const bool gWiredAtStart = (InstallEngineWiring(), true);
}  // namespace
