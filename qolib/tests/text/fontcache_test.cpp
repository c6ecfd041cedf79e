/*
 * Runs font lookups through a TFontCache whose reader is a fake over a map in memory, so a test
 * decides which files exist and sees which names were asked for. GetFont reaches the fixture's
 * cache because SetUp installs it with SetFontCache. The lookups go from a named file to the
 * default file and then to the built-in font. The last test sets no reader and goes through the
 * engine's own files.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/files/memoryfile.h"
#include "core/text/fontcache.h"
#include "fontfixture.h"

namespace {

std::map<std::string, std::vector<u8>> gFiles;
std::vector<std::string> gRequests;

bool FakeReader(const TStr& name, std::unique_ptr<u8[]>* data, u32* size)
{
	// Logged before the lookup, so misses show up too; on a miss data and size stay untouched.
	gRequests.push_back(name.CStr());
	auto it = gFiles.find(name.CStr());
	if (it == gFiles.end())
		return false;
	data->reset(new u8[it->second.size()]);
	std::memcpy(data->get(), it->second.data(), it->second.size());
	*size = static_cast<u32>(it->second.size());
	return true;
}

std::vector<u8> OneGlyphFont(u32 code)
{
	TMiniVecWriter w;
	w.AddGlyph(BoxGlyph(87, 0, 90, -100, 0, 95));
	w.AddGlyph(BoxGlyph(code, 0, 50, -50, 0, 50));
	return w.Build();
}

class FontCacheTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Both globals outlive the fixture, so an earlier test's files and requests would show
		// here.
		gFiles.clear();
		gRequests.clear();
		mCache.SetReader(FakeReader);
		SetFontCache(&mCache);
	}
	// Uninstalls the cache while mCache still exists: the fixture's members are destroyed after
	// this.
	void TearDown() override { SetFontCache(nullptr); }
	TFontCache mCache;
};

}  // namespace

TEST_F(FontCacheTest, LoadsANamedFileOnceAndKeepsIt)
{
	gFiles["fonts/a.mvec"] = OneGlyphFont(300);
	TMiniVecFont* a = GetFont("fonts/a.mvec");
	ASSERT_NE(a, nullptr);
	EXPECT_GE(a->FindGlyph(300), 0);
	EXPECT_EQ(GetFont("fonts/a.mvec"), a);
	EXPECT_EQ(gRequests, std::vector<std::string>{"fonts/a.mvec"});
}

TEST_F(FontCacheTest, MissingFileFallsBackToDefaultFileAndIsSearchedOnce)
{
	gFiles["fonts/default.mvec"] = OneGlyphFont(301);
	TMiniVecFont* first = GetFont("nothere.mvec");
	TMiniVecFont* second = GetFont("nothere.mvec");
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first, second);
	EXPECT_GE(first->FindGlyph(301), 0);
	EXPECT_EQ(gRequests, (std::vector<std::string>{"nothere.mvec", "fonts/default.mvec"}));
}

TEST_F(FontCacheTest, NoFilesAtAllGiveTheBuiltInFont)
{
	TMiniVecFont* font = GetFont("nothere.mvec");
	ASSERT_NE(font, nullptr);
	EXPECT_GE(font->FindGlyph('W'), 0);
	EXPECT_EQ(GetFont("nothere.mvec"), font);
	// The two are the name itself and the default file; the second GetFont adds none.
	EXPECT_EQ(gRequests.size(), 2u);
}

TEST_F(FontCacheTest, BuiltInNameNeverTouchesTheFileSystem)
{
	gFiles["__DEFAULT"] = OneGlyphFont(302);
	TMiniVecFont* font = GetFont("__DEFAULT");
	ASSERT_NE(font, nullptr);
	EXPECT_GE(font->FindGlyph('A'), 0);
	// Glyph 302 would come from the file planted under the built-in name above.
	EXPECT_EQ(font->FindGlyph(302), -1);
	EXPECT_TRUE(gRequests.empty());
}

TEST_F(FontCacheTest, BrokenFileIsAFontWithoutGlyphs)
{
	// The magic is right but the data ends after six bytes; a glyph count of 0 shows that no
	// fallback font takes its place.
	gFiles["bad.mvec"] = {'M', 'V', 'C', '4', 9, 0};
	TMiniVecFont* font = GetFont("bad.mvec");
	ASSERT_NE(font, nullptr);
	EXPECT_EQ(font->GetGlyphCount(), 0);
}

TEST_F(FontCacheTest, ClearDeletesEverythingAndSetFontBoldReachesTheCachedFont)
{
	SetFontBold("__DEFAULT", 1, 2.5f);
	TMiniVecFont* font = GetFont("__DEFAULT");
	EXPECT_TRUE(font->IsBold());
	EXPECT_FLOAT_EQ(font->GetBoldWeight(), 2.5f);
	EXPECT_EQ(mCache.GetCount(), 1);
	ClearFontCache();
	EXPECT_EQ(mCache.GetCount(), 0);
	EXPECT_FALSE(GetFont("__DEFAULT")->IsBold());
}

TEST(FontCacheFiles, ReadsFontsThroughTheEngineFileNameSpace)
{
	const std::vector<u8> bytes = OneGlyphFont(303);
	RegisterMemoryFile(TStr("fonts/qotext_memtest.mvec"), bytes.data(), static_cast<u32>(bytes.size()));
	TFontCache cache;
	TMiniVecFont* font = cache.Get(TStr("fonts/qotext_memtest.mvec"));
	ASSERT_NE(font, nullptr);
	EXPECT_GE(font->FindGlyph(303), 0);
	// bytes is a local vector, so null replaces its pointer under that name before the test ends.
	RegisterMemoryFile(TStr("fonts/qotext_memtest.mvec"), nullptr, 0);

	std::unique_ptr<u8[]> data;
	// Starts at 1 so that the 0 expected below can only come from the failing call.
	u32 size = 1;
	EXPECT_FALSE(ReadEngineFontFile(TStr("fonts/qotext_not_there.mvec"), &data, &size));
	EXPECT_EQ(size, 0u);
}
