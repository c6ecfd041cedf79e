/*
 * Turns mouse input on a rail and its thumb into a value from 0 to 1 and draws the rail as up to
 * three textured quads. Mouse moves during a drag end in SetValue, which clamps the value, moves
 * the thumb and, unless silent, sends a message. The thumb is a child window, so Draw leaves it
 * out. The size across the rail is not free: UpdateBreadth derives it from the images and the
 * thumb offset whenever images are set.
 */
#include "core/window/slider.h"

#include <cmath>
#include <cstdlib>

#include "core/graphics/renderer/renderer.h"
#include "core/graphics/renderer/vertex.h"
#include "core/graphics/texture.h"
#include "core/window/image.h"
#include "core/window/message.h"
#include "core/window/windowmanager.h"
#include "core/window/windowstyle.h"

namespace {

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

constexpr u32 kTriangleList = 4;
constexpr i32 kCullNone = 1;

}  // namespace

TWindow* TSlider::ClassId() { return new TSlider; }

void TSlider::RegisterWindowClass() {
  if (TWindowManager* manager = Manager()) manager->RegisterWindowClass("Slider", &TSlider::ClassId);
}

TSlider::TSlider() : mThumb(new TImage(true)) {}

// A thumb without this slider as parent has to be freed here; an attached one is left to the
// window tree.
TSlider::~TSlider() {
  if (mThumb->GetParent() != this) delete mThumb;
}

void TSlider::Init(TWindowStyle& style) {
  TWindow::Init(style);
  // A second Init repeats the base class's part but keeps the images, value and orientation of the
  // first.
  if (mInitialised) return;
  mInitialised = true;
  const i32 w = GetStyleInt(style, "w", 0), h = GetStyleInt(style, "h", 0);
  // A missing hslider reads as -1 and leaves the choice to the shape: w 200 and h 20 give a
  // horizontal slider, equal sides a vertical one.
  if (style.GetNumber("hslider", -1.0) >= 0.0)
    mHorizontal = style.GetBool("hslider", false);
  else
    mHorizontal = w > h;
  const TStr railTop = style.GetString("railtop", TStr());
  const TStr railMid = style.GetString("railmid", TStr());
  const TStr railBot = style.GetString("railbot", TStr());
  const TStr thumb = style.GetString("sliderimage", TStr());
  const TStr thumbRoll = style.GetString("sliderrollimage", TStr());
  const TStr name = style.GetString("name", TStr());
  const f32 scale = static_cast<f32>(style.GetNumber("scale", 1.0));
  mThumbOffset = GetStyleInt(style, "yoffset", 0);
  SetValue(static_cast<f32>(style.GetNumber("value", 0.0)), true);

  const TTextureRef normal = TTexture::Get(thumb, 0), rollover = TTexture::Get(thumbRoll, 0);
  SetName(name);
  // Has to be set before the images, because SetRail and SetThumbImages both size things with
  // mScale.
  mScale = scale;
  SetRail(TTexture::Get(railTop, 0), TTexture::Get(railMid, 0), TTexture::Get(railBot, 0));
  SetThumbImages(normal, rollover);
  // The thumb's travel depends on its own size, so the position from SetValue above is worked out
  // again now that the images are set.
  UpdateThumbPosition();
  if (!mThumb->GetParent()) {
    AddChild(mThumb, true);
    UpdateBreadth();
  }
}

void TSlider::SetValue(f32 value, bool silent) {
  // NaN fails both comparisons of the clamp below and would get through it unchanged.
  if (std::isnan(value)) value = 0.0f;
  mValue = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  UpdateThumbPosition();
  if (!silent && GetParent()) Notify(kMessageSliderValue);
}

// The message carries the type and the slider's name but not the value, which a receiver reads
// with GetValue.
void TSlider::Notify(u32 type) { SendMessage(new TMessage(type, GetName(), nullptr)); }

void TSlider::SetRail(const TTextureRef& top, const TTextureRef& middle, const TTextureRef& bottom) {
  mRail[0] = top;
  mRail[1] = middle;
  mRail[2] = bottom;
  UpdateBreadth();
}

void TSlider::SetThumbImages(const TTextureRef& normal, const TTextureRef& rollover) {
  mThumbImages[0] = normal;
  mThumbImages[1] = rollover;
  mThumb->SetTexture(normal, mScale);
  if (!mThumb->GetParent()) AddChild(mThumb, true);
  UpdateBreadth();
}

// The travel is the slider's length less the thumb's, so the thumb stays inside the rail: width
// 200, thumb 20 and value 0.5 give x 90, and value 1 gives 180.
void TSlider::UpdateThumbPosition() {
  if (mHorizontal)
    mThumb->SetPosition(static_cast<i32>(static_cast<f32>(GetWidth() - mThumb->GetWidth()) * mValue), mThumbOffset);
  else
    mThumb->SetPosition(mThumbOffset, static_cast<i32>(static_cast<f32>(GetHeight() - mThumb->GetHeight()) * mValue));
}

// Takes the widest of the scaled rail pieces and the thumb plus its offset. A rail image's width
// counts across the rail even when the slider is horizontal. A piece 24 wide at scale 1.5 gives
// 36; a thumb 30 across with offset -4 gives 34, so the breadth is 36. The length is left alone.
void TSlider::UpdateBreadth() {
  i32 breadth = 0;
  for (const TTextureRef& piece : mRail) {
    if (!piece) continue;
    const f32 width = static_cast<f32>(piece->GetWidth()) * mScale;
    if (width > static_cast<f32>(breadth)) breadth = static_cast<i32>(width);
  }
  const i32 across = std::abs(mThumbOffset) + (mHorizontal ? mThumb->GetHeight() : mThumb->GetWidth());
  if (across > breadth) breadth = across;
  mBreadth = breadth;
  if (mHorizontal)
    SetSize(GetWidth(), breadth);
  else
    SetSize(breadth, GetHeight());
}

void TSlider::SetAlpha(f32 alpha) {
  mAlpha = alpha;
  mThumb->SetAlpha(alpha);
}

void TSlider::ShowThumb(bool show) {
  mThumb->SetFlags(show ? mThumb->GetFlags() | kWindowVisible : mThumb->GetFlags() & ~kWindowVisible);
}

TRect TSlider::GetThumbRect() const { return mThumb->GetRect(); }

void TSlider::ShowThumbImage(bool rollover) { mThumb->SetTexture(mThumbImages[rollover ? 1 : 0], mScale); }

void TSlider::StopTracking() {
  if (TWindowManager* manager = Manager()) manager->UntrackMouse(this);
}

// A press on the thumb starts a drag. A press on the rail leaves the value as it is and only
// reports the side: with a horizontal thumb at x 90, a click at 150 sends kMessageSliderRailUp and
// one at 40 kMessageSliderRailDown.
bool TSlider::OnMouseDown(const TPoint& point) {
  const TRect thumb = GetThumbRect();
  if (thumb.Contains(point)) {
    mDragging = 1;
    if (TWindowManager* manager = Manager()) manager->TrackMouse(this);
    return true;
  }
  const bool past = mHorizontal ? point.x >= thumb.left : point.y >= thumb.top;
  Notify(past ? kMessageSliderRailUp : kMessageSliderRailDown);
  return true;
}

// Tracking is held while the pointer is over the slider or a drag is on, so a drag continues
// outside the rectangle. There the clamp in SetValue applies: at length 200, position 50 gives
// 0.25 and -30 gives 0. A move that only updates the hover image returns false.
bool TSlider::OnMouseMove(const TPoint& point) {
  ShowThumbImage(GetThumbRect().Contains(point) || mDragging);
  TRect local;
  GetLocalRect(local);
  if (local.Contains(point) || mDragging) {
    if (TWindowManager* manager = Manager()) manager->TrackMouse(this);
  } else {
    StopTracking();
    ShowThumbImage(false);
  }
  if (!mDragging) return false;
  // A slider without length has no position to give.
  if (GetLength() > 0)
    SetValue(static_cast<f32>(mHorizontal ? point.x : point.y) / static_cast<f32>(GetLength()), false);
  return true;
}

bool TSlider::OnMouseUp(const TPoint& point) {
  if (!mDragging) return false;
  mDragging = 0;
  ShowThumbImage(GetThumbRect().Contains(point));
  TRect local;
  GetLocalRect(local);
  if (!local.Contains(point)) {
    StopTracking();
    ShowThumbImage(false);
  }
  // Sent after mDragging is cleared, so a receiver that asks IsDragging finds the drag over.
  Notify(kMessageSliderRelease);
  return true;
}

bool TSlider::OnMouseLeave() {
  // During a drag the pointer may leave; tracking and the rollover image then stay until
  // OnMouseUp.
  if (!mDragging) {
    ShowThumbImage(false);
    StopTracking();
  }
  return true;
}

// Centres the piece across the rail: breadth 36 and w 24 leave 6 on each side. The texture
// coordinates stop at the image's edge inside its surface, so 100 texels in a surface of 128 end
// at 0.78125. A horizontal slider swaps the two axes of the position but not of the texture, which
// turns the upright image on its side.
void TSlider::BuildPiece(TVertex* out, i32 w, i32 h, i32 sw, i32 sh, i32 pos, i32 len) const {
  static const f32 kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  const i32 q = (mBreadth - w) / 2;
  const f32 uMax = sw ? static_cast<f32>(w) / static_cast<f32>(sw) : 0.0f;
  const f32 vMax = sh ? static_cast<f32>(h) / static_cast<f32>(sh) : 0.0f;
  const u32 alpha = TColor32::ChannelToByte(mAlpha);
  for (i32 i = 0; i < 6; ++i) {
    const f32 a = kCorners[i][0], b = kCorners[i][1];  // a across the rail, b along it
    const f32 across = static_cast<f32>(q) + a * static_cast<f32>(w);
    const f32 along = static_cast<f32>(pos) + b * static_cast<f32>(len);
    TVertex& v = out[i];
    v.position = mHorizontal ? TVec3(along, across, 0.1f) : TVec3(across, along, 0.1f);
    v.reserved = 0.5f;
    v.color = TColor32((alpha << 24) | 0xFFFFFFu);
    v.color2 = TColor32(0xFF000000u);
    v.uv = TVec2(a * uMax, b * vMax);
  }
}

void TSlider::Draw() {
  TBegin2dScope scope;
  TRenderer* renderer = TRenderer::GetInstance();
  TVertex quad[6];
  renderer->SetBlendMode(0);
  renderer->SetCullMode(kCullNone);
  const i32 length = GetLength();
  const i32 topLength = mRail[0] ? mRail[0]->GetHeight() : 0;
  const i32 bottomLength = mRail[2] ? mRail[2]->GetHeight() : 0;
  // The middle piece fills what the caps leave: length 200 with caps of 16 puts it at 16 with
  // length 168 and the last cap at 184. A missing cap counts as 0, so the middle reaches that end.
  const i32 positions[3] = {0, topLength, length - bottomLength};
  const i32 lengths[3] = {topLength, length - topLength - bottomLength, bottomLength};
  for (i32 i = 0; i < 3; ++i) {
    const TTextureRef& piece = mRail[i];
    if (!piece) continue;
    i32 sw = 0, sh = 0;
    piece->GetSurfaceSize(&sw, &sh);
    BuildPiece(quad, piece->GetWidth(), piece->GetHeight(), sw, sh, positions[i], lengths[i]);
    renderer->SetTexture(piece);
    renderer->DrawVertices(kTriangleList, TVertexSet(quad, 6));
  }
}
