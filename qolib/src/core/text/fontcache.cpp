#include "core/text/fontcache.h"

#include <cstring>
#include <new>

#include "core/base/log.h"
#include "core/files/filemap.h"
#include "core/files/filemapdata.h"
#include "core/text/defaultfont.h"

const char* const kBuiltInFontName = "__DEFAULT";
const char* const kDefaultFontFile = "fonts/default.mvec";

namespace {

TFontCache* gFontCacheOverride = nullptr;

TMiniVecFont* NewBuiltInFont()
{
	u8* copy = new (std::nothrow) u8[kDefaultFontSize];
	if (!copy)
		return nullptr;
	std::memcpy(copy, kDefaultFontData, kDefaultFontSize);
	return new (std::nothrow) TMiniVecFont(copy, kDefaultFontSize);
}

}  // namespace

TMiniVecFont* TFontCache::Load(const TStr& name)
{
	if (name == TStr(kBuiltInFontName))
		return NewBuiltInFont();
	TFontFileReader reader = mReader ? mReader : ReadEngineFontFile;
	std::unique_ptr<u8[]> data;
	u32 size = 0;
	if (reader(name, &data, &size) || reader(TStr(kDefaultFontFile), &data, &size))
		return new (std::nothrow) TMiniVecFont(data.release(), size);
	return NewBuiltInFont();
}

TMiniVecFont* TFontCache::Get(const TStr& name)
{
	auto it = mFonts.find(name);
	if (it != mFonts.end())
		return it->second.get();
	TMiniVecFont* font = Load(name);
	if (!font) {
		LogPrintf("Font not found: %s", name.CStr());
		return nullptr;
	}
	// A fall-back served because the font's pack changed on disk is not kept for the
	// name: the pack mounted again serves the font itself.
	if (IsInChangedPack(name)) {
		LogPrintf("Font %s cannot be read: the pack changed on disk (%s)", name.CStr(), GetFileSource(name).CStr());
		delete font;
		return nullptr;
	}
	// Stored under the requested name even when a fall-back served, so a missing font
	// is searched for only once.
	mFonts[name].reset(font);
	return font;
}

void TFontCache::Clear()
{
	mFonts.clear();
}

void SetFontCache(TFontCache* cache)
{
	gFontCacheOverride = cache;
}

TFontCache& GetFontCache()
{
	static TFontCache sCache;
	return gFontCacheOverride ? *gFontCacheOverride : sCache;
}

TMiniVecFont* GetFont(const TStr& name)
{
	return GetFontCache().Get(name);
}

void ClearFontCache()
{
	GetFontCache().Clear();
}

void SetFontBold(const char* fontName, u8 bold, f32 weight)
{
	if (TMiniVecFont* font = GetFont(TStr(fontName)))
		font->SetBold(bold, weight);
}

void SetTightFontMetrics()
{
	gTightFontMetrics = 1;
	gFontTopMargin = 0.05f;
}
