#include "preview.h"

#include <memory>

#include "core/files/filedata.h"
#include "core/files/tfile.h"
#include "core/graphics/renderer/renderer.h"

namespace {

void (*gOutputWriter)(const std::string&) = nullptr;

bool ReadWholeFile(const std::string& name, std::string* text) {
  TFile file;
  if (!file.Open(name.c_str(), kFileReadBinary)) return false;
  text->resize(size_t(file.Length()));
  if (!text->empty()) text->resize(size_t(file.Read(reinterpret_cast<u8*>(text->data()), i32(text->size()))));
  return true;
}

}  // namespace

void OutputText(const std::string& text) {
  if (gOutputWriter) gOutputWriter(text);
}
void SetOutputWriter(void (*writer)(const std::string&)) { gOutputWriter = writer; }

const TColor TAnimWindow::kBackground(0.0f, 0.5f, 0.5f, 1.0f);

TAnimWindow::TAnimWindow(int width, int height)
    : mRoot(TFxSpriteSpider::Create(0)), mGameWidth(width), mGameHeight(height), mVisibleWidth(width), mVisibleHeight(height) {
  SetGameSize(width, height);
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
    if (!ReadWholeFile(name, &text)) {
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
  // The effects' origin is the middle of the game screen.
  mRoot->GetDrawSpec().mMatrix[2] = TVec3(f32(width / 2), f32(height / 2), 1);
}

void TAnimWindow::SetVisibleArea(int width, int height, int scrollX, int scrollY) {
  mVisibleWidth = width;
  mVisibleHeight = height;
  mScrollX = scrollX;
  mScrollY = scrollY;
}

bool TAnimWindow::Render() {
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer || !renderer->BeginDraw(false)) return false;
  {
    TBegin2dScope scope;
    if (scope.IsBegun()) {
      renderer->DrawRect(TRect(0, 0, mGameWidth, mGameHeight), kBackground, TTextureRef());
      mRoot->Draw(TDrawSpec(), u32(-1));
    }
  }
  renderer->EndDraw(false);
  return true;
}
