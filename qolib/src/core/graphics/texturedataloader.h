// The file loader behind TTextureData::Load: the image (and mask) is decoded by the
// codecs, then the texture data's surface is created and filled.
#pragma once

#include "core/base/tstr.h"

class TTextureData;
class TTextureImage;

bool LoadTextureData(TTextureData* data, const TStr& file, const TStr& mask);
// Gives back what a texture's pixels counted under the scripts' memory ceiling (a texture
// a limited script loaded); called as the texture goes.
void ReleaseTextureCharge(const TTextureData* data);
// Makes the data's surface from a decoded image (its flags as the decode left them),
// taking over the image's charge.
void FillTextureData(TTextureData* data, u8 flags, TTextureImage* image);
