#include "core/particles/particletexture.h"

#include "core/files/filemap.h"
#include "core/graphics/assetmap.h"
#include "core/graphics/texture.h"

namespace {

TTextureRef CastToTexture(const std::shared_ptr<TAsset>& asset) { return TextureFromAsset(asset); }

TParticleTextureCast gCast = &CastToTexture;

TTextureRef LoadTexture(TAssetMap& map, const TStr& name) {
  map.AddAsset(name, nullptr, true);
  if (!map.HasAsset(name)) return TTextureRef();
  return gCast(map.GetTexture(name));
}

}  // namespace

void SetParticleTextureCast(TParticleTextureCast cast) { gCast = cast ? cast : &CastToTexture; }

TTextureRef FindParticleTexture(const TStr& name, const TStr& scriptFolder) {
  // A map of our own without automatic loading: each name is loaded as it is added.
  TAssetMap map;
  TTextureRef texture = LoadTexture(map, name);
  if (!texture && !scriptFolder.IsEmpty()) texture = LoadTexture(map, scriptFolder + name);
  return texture;
}

TStr DescribeMissingTexture(const TStr& name, const TStr& scriptFolder) {
  std::vector<TStr> folders = GetTopFolders();
  if (!scriptFolder.IsEmpty()) folders.push_back(scriptFolder);
  TStr searched;
  for (const TStr& folder : folders) searched = searched + (searched.IsEmpty() ? "" : ", ") + folder;
  if (searched.IsEmpty()) searched = "no folder";
  return TStr("Texture not found: ") + name + " (looked in " + searched + ")";
}
