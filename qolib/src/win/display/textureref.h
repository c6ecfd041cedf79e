// The shared texture reference that drawing passes around. The texture class belongs to
// graphics; the display reaches textures only through TDisplayTextureLink.
#pragma once

#include <memory>

class TTexture;
typedef std::shared_ptr<TTexture> TTextureRef;
