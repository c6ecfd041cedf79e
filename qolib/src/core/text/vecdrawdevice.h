// What the vector-shape drawer needs of the display: a line list of transformed
// vertices, lockable 32-bit targets, and the few renderer calls its calibration and
// the text drawer make. The renderer implements TVecDrawDevice once it exists; until
// then nothing is drawn on screen, while drawing into a target works in software.
#pragma once

#include <memory>
#include <vector>

#include "core/base/tcolor.h"
#include "core/base/trect.h"

// Screen-space vertex with the layout of the renderer's transformed vertex
// (x, y, z, rhw, colour, second colour, u, v: 32 bytes).
struct TVecVertex {
	f32 sx = 0.0f, sy = 0.0f, sz = 0.1f, rhw = 0.5f;
	TColor32 color;
	TColor32 color2;
	f32 u = 0.0f, v = 0.0f;
};
static_assert(sizeof(TVecVertex) == 32, "transformed vertex layout");

// A surface of 32-bit 0xAARRGGBB pixels that can be locked for software drawing.
class TVecTarget {
public:
	virtual ~TVecTarget() = default;
	// pitch counts pixels. False when the surface cannot be locked.
	virtual bool Lock(u32** pixels, i32* pitch) = 0;
	virtual void Unlock() = 0;
	virtual i32 GetWidth() const = 0;
	virtual i32 GetHeight() const = 0;
};
typedef std::shared_ptr<TVecTarget> TVecTargetRef;

// A target in plain memory (rows of width pixels).
class TMemoryVecTarget : public TVecTarget {
public:
	TMemoryVecTarget(i32 width, i32 height, u32 fill = 0);
	bool Lock(u32** pixels, i32* pitch) override;
	void Unlock() override { mLocked = false; }
	i32 GetWidth() const override { return mWidth; }
	i32 GetHeight() const override { return mHeight; }

	u32 GetPixel(i32 x, i32 y) const { return mPixels[static_cast<size_t>(y) * mWidth + x]; }
	void SetPixel(i32 x, i32 y, u32 argb) { mPixels[static_cast<size_t>(y) * mWidth + x] = argb; }
	void Fill(u32 argb) { mPixels.assign(mPixels.size(), argb); }
	bool IsLocked() const { return mLocked; }
	// A target that refuses to lock, as a lost device surface does.
	void SetLockable(bool lockable) { mLockable = lockable; }

private:
	i32 mWidth, mHeight;
	std::vector<u32> mPixels;
	bool mLocked = false;
	bool mLockable = true;
};

class TVecDrawDevice {
public:
	virtual ~TVecDrawDevice() = default;

	// Untextured drawing for the following lines.
	virtual void SetNoTexture() = 0;
	// Pairs of vertices, each pair one horizontal line (primitive type 2).
	virtual void DrawLineList(const TVecVertex* vertices, u32 count) = 0;
	// The window manager should draw again (a texture changed).
	virtual void RequestRedraw() = 0;

	// Origin of the current viewport, added to text drawn without a target.
	virtual TPoint GetViewportOrigin() { return TPoint(); }
	// The rectangle lines are clipped to, in vertex coordinates; false when unknown.
	virtual bool GetClipRect(TRect* rect) { (void)rect; return false; }
	// True when the engine is embedded in a host window and scales its viewport.
	virtual bool GetViewportScale(f32* scale) { (void)scale; return false; }

	// Calibration: a render-target texture with alpha (null when none can be made),
	// drawing into it, and leaving it again.
	virtual TVecTargetRef CreateRenderTarget(i32 width, i32 height) = 0;
	virtual bool BeginRenderTarget(const TVecTargetRef& target) = 0;
	virtual void EndRenderTarget() = 0;
	virtual void FillRect(const TRect& rect, TColor32 colour) = 0;
	virtual void Begin2d() = 0;
	virtual void End2d() = 0;
};
