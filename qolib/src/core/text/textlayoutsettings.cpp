// Construction of layouts and the setters that lay the text out again on change.
#include <cmath>

#include "core/base/settingsstore.h"
#include "core/text/fontcache.h"
#include "core/text/textlayout.h"

TTextLayout::TTextLayout() : mState(std::make_unique<TTextParseState>())
{
	// Sprite rendering is off unless the setting is a positive number.
	mSpriteRender = GetSetting("textspriterender", TStr()).ToInt() > 0 ? 1 : 0;
}

TTextLayout::~TTextLayout() = default;

// The caller owns the result and releases it through Delete. SetFont already runs Layout, but on
// an empty text; the call at the end does the real work, once all fields are set.
TTextLayout* TTextLayout::Create(const TStr& text, i32 width, i32 height, u32 flags, const char* fontName,
                                 i32 fontSize, const TColor& colour)
{
	TTextLayout* layout = new TTextLayout();
	layout->mFlags = flags;
	layout->SetFont(fontName);
	layout->mFontSize = fontSize;
	layout->mColour = colour;
	layout->mWidth = width;
	layout->mHeight = height;
	layout->mText = text;
	layout->Layout();
	return layout;
}

void TTextLayout::Delete(TTextLayout* layout)
{
	delete layout;
}

void TTextLayout::SetText(const TStr& text)
{
	if (text == mText)
		return;
	mText = text;
	Layout();
}

void TTextLayout::SetColor(const TColor& colour)
{
	if (colour != mColour) {
		mColour = colour;
		Layout();
	}
}

void TTextLayout::SetFontSize(i32 size)
{
	if (size != mFontSize) {
		mFontSize = size;
		Layout();
	}
}

void TTextLayout::SetFlags(u32 flags)
{
	if (flags != mFlags) {
		mFlags = flags;
		Layout();
	}
}

void TTextLayout::SetFont(const char* name)
{
	// Null and empty names are replaced before the comparison, so passing either while the
	// built-in font is set causes no new layout.
	TStr font(name && *name ? name : kBuiltInFontName);
	if (font != mFontName) {
		mFontName = font;
		Layout();
	}
}

void TTextLayout::SetSize(i32 width, i32 height)
{
	if (width != mWidth || height != mHeight) {
		mWidth = width;
		mHeight = height;
		Layout();
	}
}

void TTextLayout::SetRotation(f32 degrees, i32 originX, i32 originY)
{
	const f64 radians = static_cast<f64>(degrees) * 3.14159265358979323846 / 180.0;
	mCos = static_cast<f32>(std::cos(radians));
	mSin = static_cast<f32>(std::sin(radians));
	// Snaps tiny angles to exactly zero, because DrawRun skips its rotation only when mSin is
	// exactly 0. An angle of 0.005 degrees has a sine of about 0.00009 and is snapped; 0.01
	// degrees is kept.
	if (std::fabs(mCos - 1.0f) < 0.0001f && std::fabs(mSin) < 0.0001f) {
		mCos = 1.0f;
		mSin = 0.0f;
	}
	mOriginX = originX;
	mOriginY = originY;
	Layout();
}

void TTextLayout::SetOverwrite(bool on)
{
	// The two blend modes exclude each other, so either setter clears the other mode even when
	// called with false. Only drawing uses them, so no layout is needed.
	mOverwrite = on ? 1 : 0;
	mAccumulate = 0;
}

void TTextLayout::SetAccumulate(bool on)
{
	mAccumulate = on ? 1 : 0;
	mOverwrite = 0;
}
