// The display's view of textures (sizes, flags, surfaces, pixels, render targets), over
// TTexture and its DirectDraw texture data.
#pragma once

void InstallTextureLink();
