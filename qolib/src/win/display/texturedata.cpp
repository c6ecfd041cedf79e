/*
 * Keeps one process-wide loader function and hands each texture's Load to it.
 */
#include "win/display/texturedata.h"

namespace {
constinit TTextureData::TLoader gLoader = nullptr;
}

void TTextureData::SetLoader(TLoader loader) { gLoader = loader; }

bool TTextureData::Load(const TStr& file, const TStr& mask) { return gLoader && gLoader(this, file, mask); }
