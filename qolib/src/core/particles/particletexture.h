// Finds an effect's texture by name, then beside the effect script.
#pragma once

#include <memory>

#include "core/base/tstr.h"
#include "core/graphics/codecs/textureproblem.h"
#include "win/display/textureref.h"

class TAsset;

// Narrows a loaded asset to a texture (empty when it is none). Tests replace it; null
// restores the texture module's own.
typedef TTextureRef (*TParticleTextureCast)(const std::shared_ptr<TAsset>& asset);
void SetParticleTextureCast(TParticleTextureCast cast);

// The texture of that name, else the one of that name in the script folder; empty when
// neither loads, *failure (when given) then saying why.
TTextureRef FindParticleTexture(const TStr& name, const TStr& scriptFolder, TTextureFailure* failure = nullptr);
// Why no texture came of the name, for the user: a file found but refused with its
// reason (one too large with the remedy that works for particles, a smaller image); else
// the name and the folders looked in (those mounted at the top of the name space, then
// the script folder).
TStr DescribeMissingTexture(const TStr& name, const TStr& scriptFolder, const TTextureFailure& failure);
