#include "core/particles/particletexture.h"

#include "core/files/filemap.h"
#include "core/graphics/assetmap.h"
#include "core/graphics/codecs/textureimage.h"
#include "core/graphics/codecs/textureproblem.h"
#include "core/graphics/texture.h"

namespace {

TTextureRef CastToTexture(const std::shared_ptr<TAsset>& asset) { return TextureFromAsset(asset); }

TParticleTextureCast gCast = &CastToTexture;

// A name the registry finds no file for loads nothing, and says nothing of its own.
TTextureRef LoadTexture(TAssetMap& map, const TStr& name, TTextureFailure* failure) {
  SetTextureFailure({TTextureProblem::kNotFound, name});
  map.AddAsset(name, nullptr, true);
  const TTextureRef texture = map.HasAsset(name) ? gCast(map.GetTexture(name)) : TTextureRef();
  // What a file of that name said beats a name found nowhere.
  if (!texture && (failure->problem == TTextureProblem::kNone || failure->problem == TTextureProblem::kNotFound))
    *failure = GetTextureFailure();
  return texture;
}

}  // namespace

void SetParticleTextureCast(TParticleTextureCast cast) { gCast = cast ? cast : &CastToTexture; }

TTextureRef FindParticleTexture(const TStr& name, const TStr& scriptFolder, TTextureFailure* failure) {
  // A map of our own without automatic loading: each name is loaded as it is added.
  TAssetMap map;
  TTextureFailure ignored;
  if (!failure) failure = &ignored;
  *failure = TTextureFailure();
  TTextureRef texture = LoadTexture(map, name, failure);
  if (!texture && !scriptFolder.IsEmpty()) texture = LoadTexture(map, scriptFolder + name, failure);
  if (texture) *failure = TTextureFailure();
  return texture;
}

TStr DescribeMissingTexture(const TStr& name, const TStr& scriptFolder, const TTextureFailure& failure) {
  // A slow texture is a plain surface particles are never drawn with: a texture too
  // large for a plain one is mended by a smaller image, not by asking for it as slow.
  if (failure.problem == TTextureProblem::kTooLargeForPlain)
    return TStr("Texture not loaded: ") + name + ": " + DescribeTextureProblem(failure) +
           TStr::Format(": particles are drawn with textures of at most %u pixels a side, so use a smaller image",
                        kMaxTextureSide);
  if (failure.problem != TTextureProblem::kNone && failure.problem != TTextureProblem::kNotFound)
    return TStr("Texture not loaded: ") + name + ": " + DescribeTextureProblem(failure);
  std::vector<TStr> folders = GetTopFolders();
  if (!scriptFolder.IsEmpty()) folders.push_back(scriptFolder);
  TStr searched;
  for (const TStr& folder : folders) searched = searched + (searched.IsEmpty() ? "" : ", ") + ShownFileName(folder);
  if (searched.IsEmpty()) searched = "no folder";
  return TStr("Texture not found: ") + name + " (looked in " + searched + ")";
}
