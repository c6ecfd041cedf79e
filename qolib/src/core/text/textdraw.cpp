// Drawing a finished layout glyph by glyph through the vector drawer.
#include <algorithm>

#include "core/text/qominivecdraw.h"
#include "core/text/textlayout.h"
#include "core/text/textmarkup.h"
#include "core/text/vecmath.h"

namespace {

// Borrowed pointer: replacing it deletes nothing, and while it is null DrawText returns before
// touching any state.
TQoMiniVecDraw* gTextDrawer = nullptr;

constexpr f32 kBoldFactor = 0.0125f;

// Appends five bytes and moves p past them: the command, then x and y in 1/128 units, low byte
// first. For example, x = 3 becomes 384 and is stored as 0x80, 0x01. The clamp makes 256 saturate
// at 32767 instead of wrapping to a negative coordinate.
void EmitOutlinePoint(u8*& p, u8 command, i32 x, i32 y)
{
	const i32 sx = VecClamp(x * 128, -32768, 32767), sy = VecClamp(y * 128, -32768, 32767);
	*p++ = command;
	*p++ = static_cast<u8>(sx);
	*p++ = static_cast<u8>(sx >> 8);
	*p++ = static_cast<u8>(sy);
	*p++ = static_cast<u8>(sy >> 8);
}

}  // namespace

// What stays the same for every run of one DrawText call, and the pen of the line.
struct TTextDrawPass {
	TQoMiniVecDraw* drawer;
	TVecTargetRef target;
	f32 scale, drawScale, alpha;
	bool hasViewportScale;
	f32 viewportScale;
	TVec2 origin;
	// Pen in quarter pixels relative to the line's anchor, already turned by the rotation. It
	// carries over from run to run and is zeroed for each line.
	f32 penX, penY;
	bool prevItalic;
};

void SetTextDrawer(TQoMiniVecDraw* drawer)
{
	gTextDrawer = drawer;
}

TQoMiniVecDraw* GetTextDrawer()
{
	return gTextDrawer;
}

void DrawRectOutline(TQoMiniVecDraw* drawer, i32 x0, i32 x1, i32 y0, i32 y1, i32 qx, i32 qy)
{
	// The drawer's span cache keys outlines by their bytes, so reusing this buffer
	// for other rectangles never replays the wrong one.
	u8 outline[2 + 5 * 5 + 1];
	u8* p = outline;
	*p++ = 2;
	*p++ = 1;
	EmitOutlinePoint(p, 4, x0, y0);
	EmitOutlinePoint(p, 5, x1, y0);
	EmitOutlinePoint(p, 5, x1, y1);
	EmitOutlinePoint(p, 5, x0, y1);
	// The first corner is repeated so that the fourth side is an explicit edge. The buffer size
	// counts on this: 2 header bytes, 5 points of 5 bytes and the end byte make 28.
	EmitOutlinePoint(p, 5, x0, y0);
	*p = 8;
	drawer->DrawShape(outline, qx, qy);
}

void TTextLayout::Draw(const TRect& box, f32 scale, i32 spacing, f32 alpha, TVecTargetRef target) const
{
	// A box with its bottom above its top gives height 0; without the max, the cast would turn it
	// into a huge unsigned limit.
	DrawText(TVec2(static_cast<f32>(box.left), static_cast<f32>(box.top)),
	         static_cast<u32>(std::max(box.bottom - box.top, 0)), scale, spacing, alpha, target);
}

void TTextLayout::DrawText(const TVec2& position, u32 maxHeight, f32 scale, i32 spacing, f32 alpha,
                           TVecTargetRef target) const
{
	if (scale < 0.0f || !gTextDrawer)
		return;
	TQoMiniVecDraw& drawer = *gTextDrawer;
	TVecDrawDevice* device = drawer.GetDevice();

	TTextDrawPass pass{&drawer, target, scale, scale, alpha, false, 1.0f, position, 0.0f, 0.0f, false};
	// Viewport origin and scale apply only to drawing on the device; a target is addressed in its
	// own pixels.
	if (!target && device) {
		TPoint o = device->GetViewportOrigin();
		pass.origin += TVec2(static_cast<f32>(o.x), static_cast<f32>(o.y));
		pass.hasViewportScale = device->GetViewportScale(&pass.viewportScale);
		if (pass.hasViewportScale)
			pass.drawScale = pass.viewportScale * scale;
	}
	// The drawer is shared by all layouts, so blend and rotation are set anew on each call.
	drawer.SetBlend(mOverwrite != 0, mAccumulate != 0);
	drawer.SetRotation(mCos, mSin);

	f32 y = mSpriteRender ? mTop / scale + mYOffset : mYOffset * scale + mTop;
	const i32 firstLine = std::max(VecTrunc(mFirstLine), 0);
	pass.origin.y -= mFontSize * (mFirstLine - firstLine) * scale;

	for (i32 i = firstLine; i < GetLineCount(); ++i) {
		const TTextLine& line = *mLines[i];
		const f32 bottom = mSpriteRender ? (mFontSize + y) * scale : line.height * scale + y;
		if (bottom > static_cast<f32>(maxHeight) || bottom < 0.0f)
			break;
		pass.penX = pass.penY = 0.0f;
		pass.prevItalic = false;
		const TVec2 anchor(line.x + scale * line.xOffset, (line.ascent / 4 + y) * scale);
		for (const TTextRun& run : line.runs)
			DrawRun(pass, run, anchor);
		y += line.height + spacing;
	}
	drawer.Finish();
}

void TTextLayout::DrawRun(TTextDrawPass& pass, const TTextRun& run, const TVec2& lineAnchor) const
{
	TQoMiniVecDraw& drawer = *pass.drawer;
	const f32 scale = pass.scale, drawScale = pass.drawScale, alpha = pass.alpha;
	f32* penX = &pass.penX;
	f32* penY = &pass.penY;
	bool* prevItalic = &pass.prevItalic;
	TMiniVecFont* font = run.font;
	// The empty test matters: with no link hovered, mHoverLink may be empty too and would match
	// every run outside a link.
	const bool hovered = !run.linkId.IsEmpty() && run.linkId == mHoverLink;
	const TColor& textColour = hovered ? run.linkColour : run.colour;

	drawer.SetItalic(run.italic != 0);
	drawer.SetStrokeWidth(0, 0.0f);
	drawer.SetStrokeWidth(1, 0.0f);
	i32 slot = 0;
	if (run.outlineSize != 0.0f) {
		drawer.SetStrokeWidth(0, run.outlineSize);
		drawer.SetStyleColor(255, run.outlineColour, alpha);
		slot = 1;
	}
	// Bold is a stroke in the text colour. It takes slot 0 and style 255 on its own, or slot 1 and
	// style 254 when an outline already holds slot 0. The outline is then widened by the bold
	// stroke so it still shows around it: outline 2 and bold 16 * 0.0125 = 0.2 give widths 2.2 and
	// 0.2.
	if (run.bold || (font && font->IsBold())) {
		const f32 weight = font ? font->GetBoldWeight() : 1.0f;
		drawer.SetStrokeWidth(slot, run.size * scale * kBoldFactor * weight);
		drawer.SetStyleColor(static_cast<u8>(255 - slot), textColour, alpha);
		if (slot == 1)
			drawer.SetStrokeWidth(0, drawer.GetStrokeWidth(0) + drawer.GetStrokeWidth(1));
	}
	if (pass.hasViewportScale) {
		drawer.SetStrokeWidth(0, drawer.GetStrokeWidth(0) * pass.viewportScale);
		drawer.SetStrokeWidth(1, drawer.GetStrokeWidth(1) * pass.viewportScale);
	}

	TVec2 a = lineAnchor;
	// Only the anchor is turned here, about the layout's rotation origin and before the draw
	// position is added. The glyphs turn through the drawer's rotation, and the pen follows
	// through mCos and mSin.
	if (mSin != 0.0f) {
		const f32 dx = a.x - mOriginX, dy = a.y - mOriginY;
		a = TVec2(dx * mCos - dy * mSin + mOriginX, mOriginY + dx * mSin + dy * mCos);
	}
	if (pass.hasViewportScale)
		a = TVec2(a.x * pass.viewportScale + VecTrunc(pass.origin.x), VecTrunc(pass.origin.y) + a.y * pass.viewportScale);
	else
		a += pass.origin;
	drawer.Begin(a.x, a.y, pass.target);
	drawer.SetStyleColor(1, textColour, alpha);
	if (!font)
		return;

	// Repeats the slant shift that StartRun added while measuring, so that drawn runs keep the
	// spacing the layout allowed for.
	if ((run.italic != 0) != *prevItalic) {
		const f32 shift = run.scale * scale / 3.0f * (*prevItalic ? font->GetTop() : font->GetBottom());
		*penX += shift * mCos;
		*penY += shift * mSin;
	}
	*prevItalic = run.italic != 0;

	const f32 startX = *penX, startY = *penY;
	f32 advanceSum = 0.0f;
	const u8* text = reinterpret_cast<const u8*>(mText.CStr());
	// run.last is inclusive, so an empty run with last = first - 1 makes the loop draw nothing.
	const i32 end = std::min(run.last + 1, mText.Length());
	for (i32 i = std::max(run.first, 0); i < end;) {
		u32 code;
		i = NextMarkupChar(text, mText.Length(), i, &code);
		const i32 glyph = font->FindGlyph(code);
		if (glyph < 0)
			continue;
		const f32 xScale = drawScale * run.scale;
		drawer.SetScale(xScale, xScale * font->GetFitScale(glyph));
		drawer.DrawShape(font->GetOutline(glyph), VecRound(*penX), VecTrunc(*penY));
		const f32 advance = font->GetAdvance(glyph);
		*penX += advance * run.scale * drawScale * mCos;
		*penY += advance * run.scale * drawScale * mSin;
		// Summed in font units because the underline applies the scale itself: it stretches a bar
		// one unit wide. Advances of 10 and 14 at a combined scale of 2 give 48 quarter pixels.
		advanceSum += advance;
	}
	// A tab replaces the pen instead of adding to it, and comes after the glyphs because its tag
	// ended this run.
	if (run.tab) {
		*penX = run.tab * mCos;
		*penY = run.tab * mSin;
	}
	if (run.cursor) {
		drawer.SetScale(1.0f, run.scale * drawScale);
		DrawRectOutline(&drawer, 0, 3, VecRound(-font->GetTop()), VecRound(font->GetBottom()), VecRound(*penX),
		                VecTrunc(*penY));
	}
	if (run.underline) {
		// Slant and strokes are switched off so that the bar stays upright and is not thickened by
		// bold or outline.
		drawer.SetItalic(false);
		drawer.SetScale(run.scale * drawScale * advanceSum, 1.0f);
		drawer.SetStrokeWidth(0, 0.0f);
		drawer.SetStrokeWidth(1, 0.0f);
		DrawRectOutline(&drawer, 0, 1, 8, 11, VecRound(startX), VecTrunc(startY));
	}
}
