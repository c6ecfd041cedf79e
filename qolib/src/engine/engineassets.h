// The typed asset registry's getters for the classes that graphics cannot see: sounds
// (".ogg", ".spx") and compiled scripts (".lua").
#pragma once

void InstallSoundAndScriptAssetGetters();
