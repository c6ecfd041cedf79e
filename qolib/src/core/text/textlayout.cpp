/*
 * Breaks marked-up text into lines of runs, where a run is a stretch of text with one font and one
 * set of switches. Layout seeds the parse state and calls NextLine until the text is used up;
 * NextLine repeats FillRun, which ends a run at a tag, a font change, a newline or the right edge.
 * Text position and parse state carry on from line to line, while the width, margins and alignment
 * of a line must be read before the next NextLine call resets them. Pens are measured in quarter
 * pixels, the box and line heights in pixels.
 */
#include "core/text/textlayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/base/log.h"
#include "core/text/fontcache.h"
#include "core/text/textmarkup.h"
#include "core/text/textsettings.h"
#include "core/text/vecmath.h"

namespace {

constexpr u32 kMaxFontSize = 65535;
constexpr u32 kSpace = 32;
constexpr u32 kNewline = 10;

// Pixel from a quarter-pixel pen: rounded, then divided with truncation.
i32 PenToPixel(f32 pen) { return VecRound(pen) / 4; }

f32 RunScale(const TMiniVecFont* font, i32 size)
{
	return font ? font->GetScaleForSize(size) : 0.0f;
}

// One layout pass over the markup.
class TLayoutPass {
public:
	// Keeps a pointer into the text's buffer and references to the text and state, so both must
	// outlive the pass and the text must not change meanwhile.
	TLayoutPass(const TStr& text, TTextParseState& state, i32 width)
		: mText(reinterpret_cast<const u8*>(text.CStr())), mLength(text.Length()), mSource(text),
		  mState(state), mWidth(width)
	{
		mDefaultFont = GetFont(TStr(kDefaultFontFile));
	}

	// Lays out one line from mPos; false when no characters remain.
	bool NextLine(TTextLine& line, i32* pad);

	i32 LineWidth() const { return PenToPixel(mPen); }
	f32 StartMargin() const { return mStartMargin; }
	f32 EndMargin() const { return mEndMargin; }
	f32 FirstShift() const { return mFirstShift; }
	i32 LineAlign() const { return mLineAlign; }

private:
	// Switches carried through the text; restored when a line wraps back to a space.
	struct TSwitches {
		// Alignment is not saved because an alignment tag ends its line, so going back to a space
		// never crosses one.
		i32 fontDepth, fontOverflow;
		u8 bold, italic, underline;
		TStr linkId;
		TColor linkColour;
		f32 outlineSize;
		TColor outlineColour;
	};
	// The latest space on the line at which it can wrap. The run is kept as an index because
	// growing the vector may move its elements.
	struct TBreak {
		bool valid = false;
		f32 pen = 0.0f;
		i32 index = 0;
		size_t run = 0;
		TSwitches switches;
	};
	enum class TEnd { kRun, kLine };

	TSwitches SaveSwitches() const;
	void RestoreSwitches(const TSwitches& s);
	void StartRun(TTextLine& line);
	void FinishRun(TTextRun& run, bool hasChars);
	TEnd HandleTag(const char* tag, TTextRun& run, bool* counts, i32* pad);
	TEnd FillRun(TTextLine& line, i32* pad);

	const u8* mText;
	i32 mLength;
	const TStr& mSource;
	TTextParseState& mState;
	i32 mWidth;
	TMiniVecFont* mDefaultFont;

	i32 mPos = 0;
	// mPending is the correction owed before the next glyph when the last one reached beyond its
	// advance; it is zero or negative.
	f32 mPen = 0.0f, mPending = 0.0f;
	bool mFirstGlyph = true;
	bool mLineHasChar = false;
	bool mNextFallback = false;
	bool mPrevItalic = false;
	f32 mRunItalicShift = 0.0f;
	f32 mStartMargin = 0.0f, mEndMargin = 0.0f, mFirstShift = 0.0f;
	// Negative when no alignment tag is in force; Layout then goes by the flags.
	i32 mLineAlign = -1;
	TBreak mBreak;
};

TLayoutPass::TSwitches TLayoutPass::SaveSwitches() const
{
	return TSwitches{mState.fontDepth, mState.fontOverflow, mState.bold, mState.italic, mState.underline,
	                 mState.linkId, mState.linkColour, mState.outlineSize, mState.outlineColour};
}

void TLayoutPass::RestoreSwitches(const TSwitches& s)
{
	mState.fontDepth = s.fontDepth;
	mState.fontOverflow = s.fontOverflow;
	mState.bold = s.bold;
	mState.italic = s.italic;
	mState.underline = s.underline;
	mState.linkId = s.linkId;
	mState.linkColour = s.linkColour;
	mState.outlineSize = s.outlineSize;
	mState.outlineColour = s.outlineColour;
}

void TLayoutPass::StartRun(TTextLine& line)
{
	const TTextFontState& fs = mState.fonts[mState.fontDepth];
	TMiniVecFont* faceFont = GetFont(fs.face.IsEmpty() ? TStr(kBuiltInFontName) : fs.face);
	TTextRun run;
	// FillRun asked for the default font because the face lacks the next character. The face is
	// remembered in fallbackFont, so the run can end as soon as a character is found there again.
	if (mNextFallback && faceFont) {
		run.font = mDefaultFont;
		run.fallbackFont = faceFont;
	} else {
		run.font = faceFont;
	}
	mNextFallback = false;
	run.scale = RunScale(run.font, static_cast<i32>(fs.size));
	run.colour = fs.colour;
	run.bold = mState.bold;
	run.italic = mState.italic;
	run.underline = mState.underline;
	run.linkId = mState.linkId;
	run.linkColour = mState.linkColour;
	run.outlineSize = mState.outlineSize;
	run.outlineColour = mState.outlineColour;
	run.fontDepth = mState.fontDepth;
	run.first = mPos;
	// Below any possible first, which marks the run as holding no characters yet.
	run.last = -2;

	// Slanted and upright glyphs must not collide where the slant changes.
	mRunItalicShift = 0.0f;
	if ((run.italic != 0) != mPrevItalic && run.font) {
		mRunItalicShift = run.scale / 3.0f * (run.italic ? run.font->GetBottom() : run.font->GetTop());
		mPen += mRunItalicShift;
	}
	mPrevItalic = run.italic != 0;
	run.x = PenToPixel(mPen);
	line.runs.push_back(run);
}

// Closes a run at the current pen. A run without characters gets size 0 and adds nothing to the
// line height, unless hasChars is set: that is how an empty line made by a br tag still gets the
// height of its font.
void TLayoutPass::FinishRun(TTextRun& run, bool hasChars)
{
	run.xEnd = PenToPixel(mPen);
	if (hasChars || run.last >= run.first) {
		// Uses the depth stored at the start of the run, because a font tag that ends the run has
		// already changed mState.fontDepth by now.
		run.size = static_cast<i32>(mState.fonts[run.fontDepth].size);
		run.ascent = run.font ? VecTrunc((run.font->GetTop() + run.font->GetMargin(true)) * run.scale) : 0;
	} else {
		run.size = 0;
		run.ascent = 0;
	}
	mEndMargin = run.outlineSize;
}

// Applies one normalised tag to the parse state and tells whether it ends the line as well as the
// run. TagIs compares prefixes only, so the order of tests matters: br has to come before b, or a
// line break would switch on bold.
TLayoutPass::TEnd TLayoutPass::HandleTag(const char* tag, TTextRun& run, bool* counts, i32* pad)
{
	char value[kTagTextSize];
	const TColor fontColour = mState.fonts[mState.fontDepth].colour;
	if (TagIs(tag, "br")) {
		if (GetTagAttribute(tag, "pad", value))
			*pad += ParseMarkupInt(value);
		*counts = true;
		return TEnd::kLine;
	}
	if (TagIs(tag, "/p")) {
		*counts = true;
		return TEnd::kLine;
	}
	if (TagIs(tag, "a")) {
		if (GetTagAttribute(tag, "id", value))
			mState.linkId = TStr(value);
		TColor c;
		mState.linkColour = GetTagAttribute(tag, "color", value) && ParseMarkupColor(value, false, &c) ? c : fontColour;
	} else if (TagIs(tag, "/a")) {
		mState.linkId = TStr();
		mState.linkColour = fontColour;
	} else if (TagIs(tag, "b")) {
		mState.bold = 1;
	} else if (TagIs(tag, "/b")) {
		mState.bold = 0;
	} else if (TagIs(tag, "i")) {
		mState.italic = 1;
	} else if (TagIs(tag, "/i")) {
		mState.italic = 0;
	} else if (TagIs(tag, "u")) {
		mState.underline = 1;
	} else if (TagIs(tag, "/u")) {
		mState.underline = 0;
	} else if (TagIs(tag, "cursor")) {
		run.cursor = 1;
		mPen -= mRunItalicShift;
		*counts = true;
	} else if (TagIs(tag, "center") || TagIs(tag, "left") || TagIs(tag, "right")) {
		// The new alignment takes effect on the next line, since NextLine reads it once at the
		// start. counts stays false, so a center tag at the very start of a text leaves a line of
		// height 0 and no visible gap.
		mState.PushAlign(TagIs(tag, "center") ? 1 : TagIs(tag, "left") ? 0 : 2);
		return TEnd::kLine;
	} else if (TagIs(tag, "/center") || TagIs(tag, "/left") || TagIs(tag, "/right")) {
		mState.PopAlign();
		return TEnd::kLine;
	} else if (TagIs(tag, "font")) {
		// Attributes are applied only after a real push; on a full stack they would overwrite the
		// enclosing font level.
		if (mState.PushFont()) {
			TTextFontState& fs = mState.fonts[mState.fontDepth];
			if (GetTagAttribute(tag, "size", value))
				fs.size = static_cast<u32>(VecClamp(ParseMarkupInt(value), 0, kMaxFontSize));
			TColor c;
			if (GetTagAttribute(tag, "color", value) && ParseMarkupColor(value, true, &c))
				fs.colour = c;
			if (GetTagAttribute(tag, "face", value))
				fs.face = TStr(value);
		}
	} else if (TagIs(tag, "/font")) {
		mState.PopFont();
	} else if (TagIs(tag, "outline")) {
		TColor c;
		if (GetTagAttribute(tag, "color", value) && ParseMarkupColor(value, false, &c))
			mState.outlineColour = c;
		mState.outlineSize = GetTagAttribute(tag, "size", value) ? static_cast<f32>(ParseMarkupInt(value)) : 2.0f;
	} else if (TagIs(tag, "/outline")) {
		mState.outlineSize = 0.0f;
		mState.outlineColour = TColor();
	} else if (TagIs(tag, "tab")) {
		if (GetTagAttribute(tag, "pos", value)) {
			// The limit keeps pos * 4 well inside an i32. A position of 50 pixels puts the pen at
			// 200, and the pending correction is dropped because the new pen is absolute.
			i32 pos = VecClamp(ParseMarkupInt(value), 0, 1 << 20);
			mPen = pos * 4.0f;
			mPending = 0.0f;
			run.tab = pos * 4;
		}
	}
	return TEnd::kRun;
}

// Opens a run and consumes text until something ends it. kRun means that the line goes on with
// another run, kLine that it is complete. Paths that end the run before a character leave mPos on
// it, so the next run reads it again.
TLayoutPass::TEnd TLayoutPass::FillRun(TTextLine& line, i32* pad)
{
	StartRun(line);
	const size_t runIndex = line.runs.size() - 1;
	auto run = [&line, runIndex]() -> TTextRun& { return line.runs[runIndex]; };

	for (;;) {
		if (mPos >= mLength) {
			run().last = mLength - 1;
			FinishRun(run(), false);
			return TEnd::kLine;
		}
		if (mText[mPos] == '<') {
			char tag[kTagTextSize];
			i32 consumed = NormalizeTag(reinterpret_cast<const char*>(mText + mPos), tag);
			// Zero means there is no closing bracket, and the '<' is then laid out as an ordinary
			// character.
			if (consumed > 0) {
				run().last = mPos - 1;
				mPos += consumed;
				bool counts = false;
				TEnd end = HandleTag(tag, run(), &counts, pad);
				FinishRun(run(), counts);
				return end;
			}
		}

		const i32 charStart = mPos;
		u32 code;
		const i32 next = NextMarkupChar(mText, mLength, mPos, &code);

		// Which font draws the character; a change of font ends the run before it.
		TMiniVecFont* font = nullptr;
		i32 glyph = -1;
		TTextRun& r = run();
		if (!r.font) {
			LogPrintf("ERROR: FONT missing in text when attempting to render string %s.", mSource.CStr());
		} else if (r.fallbackFont) {
			if (r.fallbackFont->FindGlyph(code) >= 0) {
				r.last = charStart - 1;
				FinishRun(r, false);
				return TEnd::kRun;
			}
			font = r.font;
			glyph = font->FindGlyph(code);
		} else {
			font = r.font;
			glyph = font->FindGlyph(code);
			// Switches only if the default font really has the character. Otherwise it stays in
			// this run, takes no width and is passed over.
			if (glyph < 0 && mDefaultFont && mDefaultFont != font && mDefaultFont->FindGlyph(code) >= 0) {
				r.last = charStart - 1;
				FinishRun(r, false);
				mNextFallback = true;
				return TEnd::kRun;
			}
		}

		const f32 penBefore = mPen, pendingBefore = mPending;
		const bool wasFirstChar = !mLineHasChar;
		mPos = next;
		mLineHasChar = true;
		// A space at pen 0 is no break point, as wrapping there would leave an empty line. The pen
		// is saved before the space is added, so the width of a wrapped line leaves it out.
		if (code == kSpace && mPen != 0.0f) {
			mBreak.valid = true;
			mBreak.pen = mPen;
			mBreak.index = charStart;
			mBreak.run = runIndex;
			mBreak.switches = SaveSwitches();
		}
		if (glyph >= 0) {
			mPen += mPending;
			const f32 a = font->GetAdvance(glyph), b = font->GetRight(glyph);
			// The pen goes to the glyph's right edge if that lies beyond the advance, so the line
			// width covers the whole glyph. With advance 10, right edge 12 and scale 1, the pen
			// moves 12 and -2 stays pending, which puts the next glyph at 10.
			if (a >= b) {
				mPen += a * r.scale;
				mPending = 0.0f;
			} else {
				mPen += b * r.scale;
				mPending = (a - b) * r.scale;
			}
			if (mFirstGlyph) {
				// Moves the line so that the first glyph's left edge lands one pixel, or 4
				// quarters, in. With left edge 3 and scale 2 the shift is 4 - 6 = -2.
				mFirstShift = 4.0f - font->GetLeft(glyph) * r.scale;
				mPen += mFirstShift;
				mStartMargin = r.outlineSize;
				mFirstGlyph = false;
			}
		}
		if (code == kNewline) {
			r.last = mPos - 1;
			FinishRun(r, false);
			return TEnd::kLine;
		}

		// Compares in quarter pixels, with room for the outline on both sides and one spare pixel.
		// For width 100 and outline 2 the reserve is (2 + 1 + 2) * 4 = 20, so the pen may reach
		// 380.
		if (VecRound((mStartMargin + 1.0f + r.outlineSize) * 4.0f + mPen) > mWidth * 4) {
			if (mBreak.valid) {
				// Back to the last space: the runs after it go, the text after it is
				// laid out again on the next line.
				mPen = mBreak.pen;
				line.runs.resize(mBreak.run + 1);
				TTextRun& spaceRun = line.runs.back();
				spaceRun.last = mBreak.index - 1;
				RestoreSwitches(mBreak.switches);
				// Skips the space itself, so the next line starts with the word after it.
				mPos = mBreak.index + 1;
				FinishRun(spaceRun, false);
				return TEnd::kLine;
			}
			// Without a space the character moves to the next line. The first character of a line
			// stays even if it is too wide; otherwise mPos would never advance and Layout would
			// loop forever.
			if (!wasFirstChar && !gLegacyLineWrap) {
				mPen = penBefore;
				mPending = pendingBefore;
				mPos = charStart;
				r.last = charStart - 1;
			} else {
				r.last = mPos - 1;
			}
			FinishRun(r, false);
			return TEnd::kLine;
		}
	}
}

bool TLayoutPass::NextLine(TTextLine& line, i32* pad)
{
	// Nothing follows a final newline, so "a" plus a newline gives one line, not two.
	if (mPos >= mLength)
		return false;
	mPen = mPending = 0.0f;
	mFirstGlyph = true;
	mLineHasChar = false;
	mPrevItalic = false;
	mBreak = TBreak();
	mStartMargin = mEndMargin = mFirstShift = 0.0f;
	mLineAlign = mState.alignments[mState.alignDepth];
	*pad = 0;
	while (FillRun(line, pad) == TEnd::kRun && mPos < mLength) {
	}
	return true;
}

}  // namespace

void TTextLayout::Layout()
{
	mLines.clear();
	mState->Reset();
	mState->fonts[0].face = mFontName;
	mState->fonts[0].size = static_cast<u32>(VecClamp(mFontSize, 0, kMaxFontSize));
	mState->fonts[0].colour = mColour;
	mLeft = INT_MAX;
	mRight = 0;
	mTotalHeight = 0;

	TLayoutPass pass(mText, *mState, mWidth);
	for (;;) {
		auto line = std::make_shared<TTextLine>();
		i32 pad = 0;
		if (!pass.NextLine(*line, &pad))
			break;
		for (const TTextRun& run : line->runs) {
			line->height = std::max(line->height, run.size);
			line->ascent = std::max(line->ascent, run.ascent);
		}
		line->height += pad;

		const i32 w = pass.LineWidth();
		i32 align = pass.LineAlign();
		// Without an alignment tag the flags decide, and centre wins if both flags are set.
		if (align < 0)
			align = (mFlags & kTextCenter) ? 1 : (mFlags & kTextRight) ? 2 : 0;
		if (align == 1) {
			line->x = mWidth / 2;
			line->xOffset = -w / 2.0f;
		} else if (align == 2) {
			line->x = mWidth - VecRound(pass.EndMargin()) - 1;
			line->xOffset = static_cast<f32>(-w);
		} else {
			line->x = VecRound(pass.StartMargin());
			line->xOffset = 0.0f;
		}
		// DrawRun starts its pen at zero, so the first glyph's shift has to go into the line
		// offset, converted from quarter pixels.
		line->xOffset += pass.FirstShift() / 4.0f + 0.5f;
		mLeft = std::min(mLeft, line->x);
		mRight = std::max(mRight, line->x + VecTrunc(line->xOffset) + w);
		mTotalHeight += line->height;
		mLines.push_back(line);
	}

	if (mFlags & kTextCenterVertical) {
		mTop = mHeight / 2;
		mYOffset = -mTotalHeight / 2.0f;
	} else if (mFlags & kTextBottom) {
		mTop = mHeight;
		mYOffset = static_cast<f32>(-mTotalHeight);
	} else {
		mTop = 0;
		mYOffset = 0.0f;
	}
	// With no lines, mLeft would still hold the INT_MAX it started from.
	if (mLines.empty())
		mLeft = 0;
}
