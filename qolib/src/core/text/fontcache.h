// The font cache: fonts by file name, loaded on first use with fall-backs to
// "fonts/default.mvec" and the built-in "__DEFAULT" font.
#pragma once

#include <map>
#include <memory>

#include "core/base/tstr.h"
#include "core/text/minivecfont.h"

// Reads a whole file through the engine's file name space into a new buffer; false
// when it cannot be opened or read. Replaceable for tests.
typedef bool (*TFontFileReader)(const TStr& name, std::unique_ptr<u8[]>* data, u32* size);

class TFontCache {
public:
	// The cached font of that name, loaded (or a fall-back) on first request; it
	// belongs to the cache. Null only when memory ran out.
	TMiniVecFont* Get(const TStr& name);
	void Clear();
	i32 GetCount() const { return static_cast<i32>(mFonts.size()); }

	void SetReader(TFontFileReader reader) { mReader = reader; }

private:
	TMiniVecFont* Load(const TStr& name);

	std::map<TStr, std::unique_ptr<TMiniVecFont>> mFonts;
	TFontFileReader mReader = nullptr;
};

// The name of the built-in font and of the on-disk fall-back.
extern const char* const kBuiltInFontName;    // "__DEFAULT"
extern const char* const kDefaultFontFile;    // "fonts/default.mvec"

// The process's cache. The platform data installs its own; until then a static one
// serves. Passing null returns to the static one.
void SetFontCache(TFontCache* cache);
TFontCache& GetFontCache();

TMiniVecFont* GetFont(const TStr& name);
void ClearFontCache();
void SetFontBold(const char* fontName, u8 bold, f32 weight);
// Tight metrics: descent from "y" alone and a top margin of 0.05. Affects fonts built
// afterwards.
void SetTightFontMetrics();

// The default reader, over the engine file API (binary mode).
bool ReadEngineFontFile(const TStr& name, std::unique_ptr<u8[]>* data, u32* size);
