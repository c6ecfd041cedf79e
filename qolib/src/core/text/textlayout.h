// TTextLayout: a UTF-8 text with HTML-like markup, laid out into lines of runs in a
// box, queried (line count, scroll line, extents, links) and drawn through the vector
// drawer.
#pragma once

#include <memory>
#include <vector>

#include "core/base/tcolor.h"
#include "core/base/trect.h"
#include "core/base/tstr.h"
#include "core/base/tvec.h"
#include "core/text/minivecfont.h"
#include "core/text/vecdrawdevice.h"

class TQoMiniVecDraw;

// Layout flags.
enum : u32 {
	kTextCenter = 1,
	kTextRight = 2,
	kTextCenterVertical = 4,
	kTextBottom = 8,
};

struct TTextRun {
	TMiniVecFont* font = nullptr;
	f32 scale = 0.0f;        // quarter pixels per font unit
	i32 size = 0;            // pixels; 0 for a run without characters
	i32 ascent = 0;          // quarter pixels
	TMiniVecFont* fallbackFont = nullptr;
	TColor colour;
	u8 bold = 0, italic = 0, underline = 0, cursor = 0;
	i32 first = 0, last = -2;
	i32 x = 0, xEnd = 0;
	TStr linkId;
	TColor linkColour;
	f32 outlineSize = 0.0f;
	TColor outlineColour;
	i32 tab = 0;             // quarter pixels, 0 for none
	i32 fontDepth = 0;
};

struct TTextLine {
	i32 height = 0;          // pixels
	i32 ascent = 0;          // quarter pixels
	i32 x = 0;
	f32 xOffset = 0.0f;
	std::vector<TTextRun> runs;
};

struct TTextFontState {
	TStr face;
	u32 size = 16;
	TColor colour;
};

struct TTextParseState {
	static constexpr i32 kStackSize = 32;
	TTextFontState fonts[kStackSize];
	i32 fontDepth = 0;
	i32 fontOverflow = 0;    // pushes ignored on a full stack, popped first
	u8 bold = 0, italic = 0, underline = 0;
	i32 alignments[kStackSize] = {};
	i32 alignDepth = 0;
	i32 alignOverflow = 0;
	TStr linkId;
	TColor linkColour;
	f32 outlineSize = 0.0f;
	TColor outlineColour;

	void Reset();
	bool PushFont();  // false when the stack is full (the push is ignored)
	void PopFont();
	void PushAlign(i32 align);
	void PopAlign();
};

class TTextLayout {
public:
	TTextLayout();
	~TTextLayout();
	TTextLayout(const TTextLayout&) = delete;
	TTextLayout& operator=(const TTextLayout&) = delete;

	static TTextLayout* Create(const TStr& text, i32 width, i32 height, u32 flags, const char* fontName,
	                           i32 fontSize, const TColor& colour);
	static void Delete(TTextLayout* layout);

	void SetText(const TStr& text);
	void SetColor(const TColor& colour);
	void SetFontSize(i32 size);
	void SetFlags(u32 flags);
	void SetFont(const char* name);
	void SetSize(i32 width, i32 height);
	void SetRotation(f32 degrees, i32 originX, i32 originY);
	void SetOverwrite(bool on);
	void SetAccumulate(bool on);
	void SetFirstLine(f32 line) { mFirstLine = line; }
	void SetHoverLink(const TStr& id) { mHoverLink = id; }

	const TStr& GetText() const { return mText; }
	TStr GetFontName() const { return mFontName; }
	i32 GetFontSize() const { return mFontSize; }
	u32 GetFlags() const { return mFlags; }
	f32 GetCos() const { return mCos; }
	f32 GetSin() const { return mSin; }
	f32 GetFirstLine() const { return mFirstLine; }
	const TStr& GetHoverLink() const { return mHoverLink; }
	i32 GetLeft() const { return mLeft; }
	i32 GetTop() const { return mTop; }
	i32 GetRight() const { return mRight; }
	i32 GetTotalHeight() const { return mTotalHeight; }
	f32 GetYOffset() const { return mYOffset; }
	bool GetSpriteRender() const { return mSpriteRender != 0; }
	void SetSpriteRender(bool on) { mSpriteRender = on ? 1 : 0; }

	i32 GetLineCount() const { return static_cast<i32>(mLines.size()); }
	const TTextLine& GetLine(i32 index) const { return *mLines[index]; }
	i32 GetBottomScrollLine(f32 scale, i32 spacing) const;
	void GetExtents(TRect& out, f32 scale) const;
	TStr GetLinkAt(const TPoint& p, i32 spacing) const;
	bool UpdateHoverLink(const TPoint* p, i32 spacing);

	// Drawing through the process's vector drawer (see SetTextDrawer).
	void DrawText(const TVec2& position, u32 maxHeight, f32 scale, i32 spacing, f32 alpha,
	              TVecTargetRef target) const;
	void Draw(const TRect& box, f32 scale, i32 spacing, f32 alpha, TVecTargetRef target) const;

	void Layout();

private:
	void DrawRun(struct TTextDrawPass& pass, const TTextRun& run, const TVec2& lineAnchor) const;

	TStr mText;
	std::unique_ptr<TTextParseState> mState;
	i32 mLeft = 0, mTop = 0, mRight = 0, mTotalHeight = 0;
	i32 mWidth = 0, mHeight = 0;
	f32 mCos = 1.0f, mSin = 0.0f;
	i32 mOriginX = 0, mOriginY = 0;
	u8 mOverwrite = 0, mAccumulate = 0;
	std::vector<std::shared_ptr<TTextLine>> mLines;
	TStr mFontName;
	i32 mFontSize = 0;
	TColor mColour;
	f32 mFirstLine = 0.0f;
	f32 mYOffset = 0.0f;
	TStr mHoverLink;
	u32 mFlags = 0;
	u8 mSpriteRender = 0;
};

// The process's drawer, created by the first display set-up; null draws nothing.
void SetTextDrawer(TQoMiniVecDraw* drawer);
TQoMiniVecDraw* GetTextDrawer();

// A filled rectangle (drawer units) as an outline, drawn at quarter-pixel offset qx, qy.
void DrawRectOutline(TQoMiniVecDraw* drawer, i32 x0, i32 x1, i32 y0, i32 y1, i32 qx, i32 qy);
