#include "preview.h"

#include <memory>

#include "core/files/filedata.h"
#include "core/files/tfile.h"
#include "core/graphics/renderer/renderer.h"
#include "core/window/windowmanager.h"

namespace {

void (*gOutputWriter)(const std::string&) = nullptr;

}  // namespace

bool ReadEngineFile(const std::string& name, std::string* text) {
  TFile file;
  if (!file.Open(name.c_str(), kFileReadBinary)) return false;
  text->resize(size_t(file.Length()));
  if (!text->empty()) text->resize(size_t(file.Read(reinterpret_cast<u8*>(text->data()), i32(text->size()))));
  return true;
}

void OutputText(const std::string& text) {
  if (gOutputWriter) gOutputWriter(text);
}
void SetOutputWriter(void (*writer)(const std::string&)) { gOutputWriter = writer; }

const TColor TAnimWindow::kBackground(0.0f, 0.5f, 0.5f, 1.0f);

TAnimWindow::TAnimWindow(int width, int height)
    : mOrigin(f32(u32(width)) * 0.5f, f32(u32(height)) * 0.5f),
      mRoot(TFxSpriteSpider::Create(0)),
      mGameWidth(width),
      mGameHeight(height),
      mVisibleWidth(width),
      mVisibleHeight(height) {
  SetSize(width, height);
}

TAnimWindow::~TAnimWindow() = default;

TFxSprite* TAnimWindow::GetSystem(int index) const {
  const auto& children = mRoot->GetChildren();
  if (index < 0 || size_t(index) >= children.size()) return nullptr;
  return static_cast<TFxSprite*>(children[size_t(index)].get());
}

int TAnimWindow::LoadParticle(const std::string& nameOrText) {
  mErrorText = "No Error";
  std::string text = nameOrText;
  std::string name;
  if (nameOrText.find(".lua") != std::string::npos) {
    // The name keeps its spelling: file names on disk are case-sensitive here.
    name = nameOrText;
    for (char& c : name)
      if (c == '\\') c = '/';
    if (!ReadEngineFile(name, &text)) {
      OutputText("ERROR: Couldn't find particle " + name);
      mScriptText.clear();
      return -1;
    }
  }
  mScriptText.clear();
  for (char c : text) mScriptText += c == '\t' ? std::string("   ") : std::string(1, c);
  if (mScriptText.empty()) {
    mRoot->SetVisible(true);
    return 1;
  }
  TFxSpriteRef sprite = TFxSprite::Create(0, "", nullptr);
  RegisterGuiFunctions(this, sprite->GetSystem(), true);
  sprite->SetEffect(name.c_str(), nullptr, false);
  mRoot->AddChild(sprite);
  return 0;
}

void TAnimWindow::RunScript(int index, const std::string& script, bool editing) {
  mErrorText = "No Error";
  TFxSprite* sprite = GetSystem(index);
  if (sprite) {
    sprite->GetSystem().Init();
    RegisterGuiFunctions(this, sprite->GetSystem(), editing);
    sprite->SetEffect(script.c_str(), nullptr, false);
  }
  mRoot->SetVisible(true);
}

void TAnimWindow::SetGameSize(int width, int height) {
  mGameWidth = width;
  mGameHeight = height;
}

void TAnimWindow::SetSystemVisible(int index, bool visible) {
  if (TFxSprite* system = GetSystem(index)) system->SetVisible(visible);
}

void TAnimWindow::RemoveSystem(int index) {
  const auto& children = mRoot->GetChildren();
  if (index >= 0 && size_t(index) < children.size()) mRoot->RemoveChild(children[size_t(index)]);
}

void TAnimWindow::MoveSystem(int index, int dx, int dy) {
  TFxSprite* system = GetSystem(index);
  if (!system) return;
  TVec3& position = system->GetDrawSpec().mMatrix[2];
  position.x = f32(int(position.x) + dx);
  position.y = f32(int(position.y) + dy);
}

bool TAnimWindow::GetSystemPosition(int index, f32& x, f32& y) const {
  TFxSprite* system = GetSystem(index);
  if (!system) return false;
  const TVec3& position = system->GetDrawSpec().mMatrix[2];
  x = position.x;
  y = position.y;
  return true;
}

bool TAnimWindow::OnMouseDown(const TPoint& point) {
  mMouseDown = true;
  mLastMouse = point;
  f32 x = mOrigin.x, y = mOrigin.y;
  if (mSelected >= 0) GetSystemPosition(mSelected, x, y);
  mDragStart = TVec2(x, y);
  mDragState = -2;
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetDirty();
  return false;
}

bool TAnimWindow::OnMouseMove(const TPoint& point) {
  if (!mMouseDown) return false;
  const int dx = point.x - mLastMouse.x, dy = point.y - mLastMouse.y;
  if (mSelected >= 0) {
    MoveSystem(mSelected, dx, dy);
    mDragState = mSelected;
  } else {
    // The origin stays strictly inside the game screen, where its marker can be grabbed.
    const TVec2 candidate(mOrigin.x + f32(dx), mOrigin.y + f32(dy));
    if (candidate.x > 0 && candidate.x < f32(mGameWidth) && candidate.y > 0 && candidate.y < f32(mGameHeight)) {
      mOrigin = candidate;
      mDragState = -1;
    }
  }
  mLastMouse = point;
  return false;
}

bool TAnimWindow::OnMouseUp(const TPoint&) {
  mMouseDown = false;
  if (mDragState == -1) {
    if (mRecorder) mRecorder->RecordRootMove(mDragStart, mOrigin);
  } else if (mDragState >= 0) {
    f32 x = 0, y = 0;
    if (GetSystemPosition(mDragState, x, y) && mRecorder) mRecorder->RecordSystemMove(mDragState, x - mDragStart.x, y - mDragStart.y);
  }
  mDragState = -2;
  return false;
}

void TAnimWindow::SetVisibleArea(int width, int height, int scrollX, int scrollY) {
  mVisibleWidth = width;
  mVisibleHeight = height;
  mScrollX = scrollX;
  mScrollY = scrollY;
}

void TAnimWindow::Draw() {
  TBegin2dScope scope;
  if (!scope.IsBegun()) return;
  mRoot->Draw(TDrawSpec(mOrigin), u32(-1));
  if (mShowMarkers) DrawMarkers();
}

void TAnimWindow::DrawMarkers() {
  TRenderer* renderer = TRenderer::GetInstance();
  const int ox = int(mOrigin.x), oy = int(mOrigin.y);
  // The origin: a white block with a black core.
  renderer->DrawRect(TRect(ox - 6, oy - 6, ox + 6, oy + 6), TColor(1, 1, 1, 1), TTextureRef());
  renderer->DrawRect(TRect(ox - 3, oy - 3, ox + 3, oy + 3), TColor(0, 0, 0, 1), TTextureRef());
  // Each system: a cross, the selected one in magenta.
  for (int i = 0; i < GetSystemCount(); ++i) {
    f32 fx = 0, fy = 0;
    GetSystemPosition(i, fx, fy);
    const int x = ox + int(fx), y = oy + int(fy);
    const TColor colour = i == mSelected ? TColor(1, 0, 1, 1) : TColor(0.3f, 0.3f, 0.3f, 1);
    renderer->DrawRect(TRect(x - 10, y - 1, x + 10, y + 1), colour, TTextureRef());
    renderer->DrawRect(TRect(x - 1, y - 10, x + 1, y + 10), colour, TTextureRef());
  }
}
