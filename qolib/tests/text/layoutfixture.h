// A font cache with fonts made in code, for layout and drawing tests.
//
// "test.mvec": every printable ASCII glyph 40 units wide with an advance of 40, ink
// from -75 to 0 ("W" from -120, "g" and "y" down to 40): top 120 + bottom 40 = 160, so
// size 50 gives exactly one quarter pixel per font unit (10 pixels per glyph).
// "fonts/default.mvec": the same plus "é" (U+00E9, advance 80).
#pragma once

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/base/settingsstore.h"
#include "core/text/fontcache.h"
#include "core/text/textlayout.h"
#include "core/text/textsettings.h"
#include "fontfixture.h"

inline std::vector<u8> LayoutFontBytes(bool withAccent)
{
	TMiniVecWriter w;
	for (u32 c = 32; c <= 126; ++c) {
		f32 top = c == 'W' ? -120.0f : -75.0f;
		f32 bottom = (c == 'g' || c == 'y') ? 40.0f : 0.0f;
		w.AddGlyph(c == ' ' ? BoxGlyph(c, 0, 0, 0, 0, 40) : BoxGlyph(c, 0, 40, top, bottom, 40));
	}
	if (withAccent)
		w.AddGlyph(BoxGlyph(0xE9, 0, 80, -75, 0, 80));
	return w.Build();
}

inline bool LayoutFontReader(const TStr& name, std::unique_ptr<u8[]>* data, u32* size)
{
	std::vector<u8> bytes;
	if (name == TStr("test.mvec"))
		bytes = LayoutFontBytes(false);
	else if (name == TStr("fonts/default.mvec"))
		bytes = LayoutFontBytes(true);
	else
		return false;
	data->reset(new u8[bytes.size()]);
	std::memcpy(data->get(), bytes.data(), bytes.size());
	*size = static_cast<u32>(bytes.size());
	return true;
}

class LayoutTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		mCache.SetReader(LayoutFontReader);
		SetFontCache(&mCache);
	}
	void TearDown() override
	{
		for (TTextLayout* l : mLayouts)
			TTextLayout::Delete(l);
		SetFontCache(nullptr);
		gLegacyLineWrap = 0;
		gSettings.clear();
	}
	TTextLayout* Make(const char* text, i32 width = 1000, i32 height = 1000, u32 flags = 0, i32 size = 50,
	                  const TColor& colour = TColor(0, 0, 0, 1))
	{
		mLayouts.push_back(TTextLayout::Create(TStr(text), width, height, flags, "test.mvec", size, colour));
		return mLayouts.back();
	}
	// The visible characters of a run, as bytes of the source.
	static std::string RunText(const TTextLayout* l, const TTextRun& run)
	{
		if (run.last < run.first)
			return "";
		return std::string(l->GetText().CStr() + run.first, run.last - run.first + 1);
	}

	TFontCache mCache;
	std::vector<TTextLayout*> mLayouts;
};
