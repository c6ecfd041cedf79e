// Text drawing: the first rasterisation of a 1,000-glyph paragraph (span cache
// empty, so each distinct glyph and phase is rasterised once) against its replay
// from the span cache; and one glyph rasterised against replayed.
#include <benchmark/benchmark.h>

#include <string>

#include "core/text/fontcache.h"
#include "core/text/qominivecdraw.h"
#include "core/text/textlayout.h"

namespace {

// Takes the line lists as a display would, without drawing them.
class TCountingDevice : public TVecDrawDevice {
public:
	u64 vertices = 0;
	void SetNoTexture() override {}
	void DrawLineList(const TVecVertex*, u32 count) override { vertices += count; }
	void RequestRedraw() override {}
	TVecTargetRef CreateRenderTarget(i32, i32) override { return nullptr; }
	bool BeginRenderTarget(const TVecTargetRef&) override { return false; }
	void EndRenderTarget() override {}
	void FillRect(const TRect&, TColor32) override {}
	void Begin2d() override {}
	void End2d() override {}
};

constexpr i32 kGlyphs = 1000;

struct TParagraph {
	TCountingDevice device;
	TQoMiniVecDraw draw{&device};
	TTextLayout* layout = nullptr;

	TParagraph()
	{
		const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
		std::string text;
		while (text.size() < static_cast<size_t>(kGlyphs))
			text += sentence;
		text.resize(kGlyphs);
		layout = TTextLayout::Create(TStr(text.c_str()), 640, 100000, 0, nullptr, 16, TColor(0, 0, 0, 1));
		SetTextDrawer(&draw);
	}
	~TParagraph()
	{
		SetTextDrawer(nullptr);
		TTextLayout::Delete(layout);
	}
	void Draw() { layout->DrawText(TVec2(10.25f, 10.5f), 100000, 1.0f, 0, 1.0f, nullptr); }
};

void BM_TextFirstRasterisation(benchmark::State& state)
{
	TParagraph p;
	for (auto _ : state) {
		p.draw.ClearSpanCache();
		p.Draw();
	}
	state.SetItemsProcessed(state.iterations() * kGlyphs);
	state.counters["rasterised"] = static_cast<double>(p.draw.GetRasterisedCount()) / state.iterations();
}
BENCHMARK(BM_TextFirstRasterisation)->Unit(benchmark::kMicrosecond);

void BM_TextCachedReplay(benchmark::State& state)
{
	TParagraph p;
	p.Draw();
	const u32 rasterised = p.draw.GetRasterisedCount();
	for (auto _ : state)
		p.Draw();
	state.SetItemsProcessed(state.iterations() * kGlyphs);
	state.counters["rasterised"] = static_cast<double>(p.draw.GetRasterisedCount() - rasterised);
}
BENCHMARK(BM_TextCachedReplay)->Unit(benchmark::kMicrosecond);

// One glyph ("g", 16 pixels): rasterised from its outline every time, against
// replayed from its cached spans.
struct TGlyph {
	TCountingDevice device;
	TQoMiniVecDraw draw{&device};
	TMiniVecFont* font = GetFont(TStr("__DEFAULT"));
	const u8* outline = font->GetOutline(font->FindGlyph('g'));

	TGlyph()
	{
		const f32 scale = 16 * 4 * TMiniVecFont::GetInkFraction() / (font->GetTop() + font->GetBottom());
		draw.SetScale(scale, scale);
		draw.SetStyleColor(1, TColor(0, 0, 0, 1), 1.0f);
		draw.Begin(10, 10, nullptr);
	}
	~TGlyph() { draw.Finish(); }
};

void BM_GlyphRasterise(benchmark::State& state)
{
	TGlyph g;
	for (auto _ : state) {
		g.draw.ClearSpanCache();
		g.draw.DrawShape(g.outline, 0, 0);
	}
}
BENCHMARK(BM_GlyphRasterise);

void BM_GlyphReplay(benchmark::State& state)
{
	TGlyph g;
	g.draw.DrawShape(g.outline, 0, 0);
	for (auto _ : state)
		g.draw.DrawShape(g.outline, 0, 0);
}
BENCHMARK(BM_GlyphReplay);

}  // namespace
