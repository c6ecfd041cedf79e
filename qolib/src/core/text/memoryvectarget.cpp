/*
 * Keeps a pixel buffer in memory and lends it to one locker at a time, with the pitch counted in
 * pixels.
 */
#include "core/text/vecdrawdevice.h"

#include <algorithm>

TMemoryVecTarget::TMemoryVecTarget(i32 width, i32 height, u32 fill)
	: mWidth(std::max(width, 0)), mHeight(std::max(height, 0)),
	  mPixels(static_cast<size_t>(mWidth) * mHeight, fill)
{
}

bool TMemoryVecTarget::Lock(u32** pixels, i32* pitch)
{
	if (!mLockable || mLocked)
		return false;
	mLocked = true;
	*pixels = mPixels.data();
	*pitch = mWidth;
	return true;
}
