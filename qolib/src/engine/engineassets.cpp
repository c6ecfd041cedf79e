#include "engine/engineassets.h"

#include "core/graphics/assetmap.h"
#include "core/script/scriptcode.h"
#include "win/sound/sound.h"

namespace {

// A registry sound is loaded whole, in the group its name asks for (-1: none asked).
std::shared_ptr<TAsset> GetSoundAsset(const TStr& file) { return TSound::Get(file, true, -1); }

std::shared_ptr<TAsset> GetScriptAsset(const TStr& file) { return TScriptCode::Get(file, TStr(), nullptr); }

}  // namespace

void InstallSoundAndScriptAssetGetters() {
  SetAssetGetter(kAssetSound, TSound::ClassId(), &GetSoundAsset);
  SetAssetGetter(kAssetScriptCode, TScriptCode::ClassId(), &GetScriptAsset);
}
