#include "preview.h"

#include "core/graphics/codecs/textureproblem.h"

#include <fstream>
#include <memory>

#include "core/files/filedata.h"
#include "core/graphics/codecs/textureproblem.h"
#include "core/graphics/codecs/textureimage.h"
#include "core/graphics/renderer/blendmode.h"
#include "core/graphics/renderer/renderer.h"
#include "commandlimit.h"
#include "core/script/scriptbudget.h"
#include "core/text/textlayout.h"
#include "core/window/windowmanager.h"
#include "platform/ddraw/d3d.h"
#include "numbertext.h"
#include "previewmarkers.h"
#include "win/shell/platform.h"

namespace {

u32 PlatformTime() {
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetTime() : 0;
}

}  // namespace

namespace {

// The length of the UTF-8 sequence starting at text[at], or 0 when it is not one.
size_t Utf8Length(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
  else return 0;
  if (at + length > text.size()) return 0;
  unsigned code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// `report' says what `stop' means: the stop's text, followed by "; ...", at its start or
// after a prefix that names the layer ("In the layer in row 2: ").
bool ExtendsStop(const std::string& report, const std::string& stop) {
  const size_t at = report.find(stop);
  if (at == std::string::npos || at + stop.size() >= report.size() || report[at + stop.size()] != ';') return false;
  return at == 0 || (at >= 2 && report.compare(at - 2, 2, ": ") == 0);
}

std::string PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += (c >= 0x20 && c != 0x7F) || c == '\n' || c == '\t' ? char(c) : '?';
      ++i;
    } else if (const size_t length = Utf8Length(text, i)) {
      out.append(text, i, length);
      i += length;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

}  // namespace

const TColor TAnimWindow::kBackground(0.0f, 0.5f, 0.5f, 1.0f);

TAnimWindow::TAnimWindow(int width, int height)
    : mOrigin(f32(u32(width)) * 0.5f, f32(u32(height)) * 0.5f),
      mRoot(TFxSpriteSpider::Create(0)),
      mGameWidth(width),
      mGameHeight(height),
      mVisibleWidth(width),
      mVisibleHeight(height),
      mRootMarker(TTextLayout::Create("R", 16, 16, kTextCenter | kTextCenterVertical, "__DEFAULT", 14, TColor(1, 0, 0, 1))),
      mFpsText(TTextLayout::Create("FPS", width, 100, kTextCenter, "__DEFAULT", 16, TColor(1, 1, 1, 1))),
      mFrameRate(PlatformTime()) {
  SetSize(width, height);
}

TAnimWindow::~TAnimWindow() {
  // The effects' states close now, while the window can still take what their
  // finalisers report, all within one command's time (quitting).
  const TCommandLimit quitting;
  while (GetSystemCount() > 0) RemoveSystem(0);
  TTextLayout::Delete(mRootMarker);
  TTextLayout::Delete(mFpsText);
}

TFxSprite* TAnimWindow::GetSystem(int index) const { return SystemRef(index).get(); }

TFxSpriteRef TAnimWindow::SystemRef(int index) const {
  const auto& children = mRoot->GetChildren();
  if (index < 0 || size_t(index) >= children.size()) return nullptr;
  return std::static_pointer_cast<TFxSprite>(children[size_t(index)]);
}

int TAnimWindow::LoadParticle(const std::string& nameOrText) {
  BeginRun(LayerName(nameOrText.find(".lua") != std::string::npos ? nameOrText : ""));
  std::string text = nameOrText;
  std::string name;
  if (nameOrText.find(".lua") != std::string::npos) {
    // The name keeps its spelling: file names on disk are case-sensitive here, and a
    // backslash is part of a name.
    name = nameOrText;
    std::string failure;
    const TFileRead read = ReadScriptFile(name, &text, nullptr, &failure);
    if (read != TFileRead::kRead) {
      OutputText(read == TFileRead::kFailed ? "ERROR: Couldn't load particle " + name + ": " + FailedFileProblem(failure)
                                            : "ERROR: Couldn't find particle " + name);
      mScriptText.clear();
      return -1;
    }
  }
  // As the file holds it: a save writes back tabs as tabs.
  mScriptText = text;
  if (mScriptText.empty()) {
    mRoot->SetVisible(true);
    return 1;
  }
  TFxSpriteRef sprite = TFxSprite::Create(0, "", nullptr);
  sprite->SetSourceName(name.c_str());
  if (TCommandLimit::IsSpent()) {
    NoteNotRun(sprite);
  } else {
    const TUnbuiltControls unbuilt;
    RegisterGuiFunctions(this, sprite->GetSystem(), true);
    sprite->SetEffect(name.c_str(), nullptr, false);
    if (!sprite->GetStopReport().empty()) TCommandLimit::NoteStopped(sprite);
  }
  mRoot->AddChild(sprite);
  return 0;
}

void TAnimWindow::RunScript(int index, const std::string& script, bool editing) {
  mRoot->SetVisible(true);
  const TFxSpriteRef sprite = SystemRef(index);
  // A layer this command stopped for running too long is not run again by it: it stays
  // stopped, and its report (made when it was stopped) names the line that ran long.
  if (TCommandLimit::WasStopped(sprite.get())) {
    mErrorText = sprite->GetStopReport();
    mErrorPlace = TReportPlace{sprite->LayerName(), "", 0};
    return;
  }
  if (sprite && TCommandLimit::IsSpent()) {
    // Stopped without running: what the old text left goes (its finalisers find no time),
    // unless the command left it without running already.
    if (NoteNotRun(sprite)) sprite->GetSystem().Init();
    return;
  }
  if (!sprite) {
    mErrorText = "No Error";
    mErrorPlace = {};
    return;
  }
  BeginRun(sprite->LayerName());
  // Throwing the old state away (its finalisers) and running the text: one run, with a
  // limit of its own inside what is left of the command's.
  TScriptBudget run(nullptr, kLoadBudgetMs);
  sprite->GetSystem().Init();
  RegisterGuiFunctions(this, sprite->GetSystem(), editing);
  sprite->SetEffect(script.c_str(), nullptr, false);
  if (!sprite->GetStopReport().empty()) TCommandLimit::NoteStopped(sprite);
}

bool TAnimWindow::NoteNotRun(const TFxSpriteRef& sprite) {
  const std::string name = sprite->LayerName();
  mErrorText = name + ": not run, the command's time for scripts was spent; the effect stops until it runs again";
  mErrorPlace = TReportPlace{name, "", 0};
  const u64 command = TCommandLimit::GetSerial();
  if (command != mNotRun.command) mNotRun = TNotRun{command, mReports.size(), {}};
  for (const std::weak_ptr<TFxSprite>& noted : mNotRun.sprites)
    if (noted.lock() == sprite) return false;
  mNotRun.sprites.push_back(sprite);
  // One line for the command, naming each layer it left without running.
  if (mNotRun.sprites.size() == 1)
    mReports.push_back(TReport{TReport::TKind::kText,
                               "Not run, the command's " + std::to_string(kCommandBudgetMs / 1000) +
                                   " s for scripts being spent (each stops until it runs again): " + name,
                               {}, 0});
  else
    mReports[mNotRun.line].text += ", " + name;
  return true;
}

void TAnimWindow::SetSystemSourceName(int index, const std::string& fileName) {
  if (TFxSprite* sprite = GetSystem(index)) sprite->SetSourceName(fileName.c_str());
}

void TAnimWindow::SetErrorText(const std::string& text, const TReportPlace& place) {
  mErrorText = PrintableText(text);
  mErrorPlace = place;
  Report(mErrorText, place);
}

void TAnimWindow::Report(const std::string& text, const TReportPlace& place) {
  const std::string shown = PrintableText(text);
  // A layer with ever new texts starts its own list over: the pacing bounds what it says.
  if (mReportedSinceRun.size() >= kMaxReports) ForgetReportsOf(place.layer);
  if (!mReportedSinceRun.emplace(place.layer, shown).second) return;
  // The run's stop, then what it means for the layer ("...: script ran too long; the
  // effect stops until it runs again", perhaps after the layer's name): one report.
  if (!mReports.empty() && mReports.back().kind == TReport::TKind::kText && ExtendsStop(shown, mReports.back().text)) {
    mReports.back().text = shown;
    return;
  }
  // Steps that fail with a new text on every tick, nobody taking the reports: counted for
  // their layer, not kept.
  if (mReportTexts >= kMaxReports) {
    ++mReportsLeftOut[place.layer];
    return;
  }
  mReports.push_back(TReport{TReport::TKind::kText, shown, place, 0});
  ++mReportTexts;
}

std::vector<TReport> TAnimWindow::TakeReports() {
  std::vector<TReport> reports;
  reports.swap(mReports);
  mReportTexts = 0;
  mNotRun = TNotRun();  // a later layer not run starts a line of its own
  for (const auto& [layer, count] : mReportsLeftOut) reports.push_back(TReport{TReport::TKind::kLeftOut, "", {layer, "", 0}, count});
  mReportsLeftOut.clear();
  return reports;
}

void TAnimWindow::ForgetReportsOf(const std::string& layer) {
  // Every (layer, text) sorts between (layer, "") and the first name after the layer's.
  mReportedSinceRun.erase(mReportedSinceRun.lower_bound({layer, ""}), mReportedSinceRun.lower_bound({layer + '\0', ""}));
}

void TAnimWindow::BeginRun(const std::string& layer) {
  mErrorText = "No Error";
  mErrorPlace = {};
  ForgetReportsOf(layer);
  // A run (each edit's) is one mark however often the layer runs between two takes.
  if (mReports.empty() || mReports.back().kind != TReport::TKind::kRunBegins || mReports.back().place.layer != layer)
    mReports.push_back(TReport{TReport::TKind::kRunBegins, "", {layer, "", 0}, 0});
}

void TAnimWindow::SayNote(const std::string& note) {
  if (mSaidNotes.insert(note).second) OutputText(note);
}

void TAnimWindow::SetGameSize(int width, int height) {
  mGameWidth = width;
  mGameHeight = height;
}

bool TAnimWindow::SetBackground(const std::string& fileName, std::string* problem) {
  // A failed load leaves the preview without a background, as a texture that failed.
  mBackground = TTexture::Get(("::" + fileName).c_str(), 0);
  if (mBackground) return true;
  // Change Background has no slow form to offer: it says what a background may be.
  const TTextureFailure& failure = GetTextureFailure();
  std::string why = DescribeTextureProblem(failure).CStr();
  if (failure.problem == TTextureProblem::kTooLargeForPlain)
    why += ": choose an image of at most " + std::to_string(kMaxTextureSide) + " pixels a side";
  OutputText("ERROR: Couldn't load background " + fileName + ": " + why);
  if (problem) *problem = "Couldn't load the background [" + fileName + "]: " + why + ".\n\nThe preview has no background now.";
  return false;
}

void TAnimWindow::SetSystemVisible(int index, bool visible) {
  if (TFxSprite* system = GetSystem(index)) system->SetVisible(visible);
}

void TAnimWindow::RemoveSystem(int index) {
  const auto& children = mRoot->GetChildren();
  if (index >= 0 && size_t(index) < children.size()) mRoot->RemoveChild(children[size_t(index)]);
}

void TAnimWindow::MoveSystemToEnd(int index) {
  const TSpriteRef system = SystemRef(index);
  if (!system) return;
  mRoot->RemoveChild(system);
  mRoot->AddChild(system);
}

void TAnimWindow::MoveSystem(int index, int dx, int dy) {
  TFxSprite* system = GetSystem(index);
  if (!system) return;
  TVec3& position = system->GetDrawSpec().mMatrix[2];
  // A container may place a system far beyond the int range: the parts saturate.
  position.x = f32(i64(TruncToInt(position.x)) + dx);
  position.y = f32(i64(TruncToInt(position.y)) + dy);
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

bool TAnimWindow::OnMouseUp(const TPoint& point) {
  // The drag ends where the button is released: a busy toolkit can fold the last motion
  // into the release.
  if (mMouseDown && (point.x != mLastMouse.x || point.y != mLastMouse.y)) OnMouseMove(point);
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

void TAnimWindow::SetSystemPosition(int index, f32 x, f32 y) {
  if (TFxSprite* system = GetSystem(index)) system->GetDrawSpec().mMatrix[2] = TVec3(x, y, 1);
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
  if (mBackground) mBackground->DrawAt(f32(mGameWidth / 2), f32(mGameHeight / 2), 1, 1, 0, 0);
  {
    TFrameParticles particles;
    mRoot->Draw(TDrawSpec(mOrigin), u32(-1));
    const TFrameTally& tally = particles.Finish();
    mLastFrameParticles = tally.drawn;
    const std::string notice = mFrameBoundNotice.AfterFrame(tally);
    if (!notice.empty()) OutputText(notice);
  }
  if (mShowMarkers) DrawMarkers();
  DrawFrameRate();
}

void TAnimWindow::DrawMarkers() {
  TRenderer* renderer = TRenderer::GetInstance();
  const TOriginMarker origin = OriginMarkerAt(int(mOrigin.x), int(mOrigin.y));
  TVertex triangle[3];
  for (size_t i = 0; i < origin.triangle.size(); ++i) {
    triangle[i].position = TVec3(origin.triangle[i], 0);
    triangle[i].color = TColor32(0xFFFFFFFFu);
    triangle[i].color2 = TColor32(0xFF000000u);
  }
  renderer->SetTexture(TTextureRef());
  renderer->SetBlendMode(kBlendNormal);
  renderer->SetCullMode(D3DCULL_NONE);
  renderer->DrawVertices(D3DPT_TRIANGLELIST, TVertexSet(triangle, 3));
  if (mRootMarker) {
    mRootMarker->SetColor(TColor(0, 0, 0, 1));
    mRootMarker->Draw(origin.label, 1, 0, 1, TVecTargetRef());
  }
  // Each system: a cross, the selected one in magenta.
  for (int i = 0; i < GetSystemCount(); ++i) {
    f32 fx = 0, fy = 0;
    GetSystemPosition(i, fx, fy);
    const TColor colour = i == mSelected ? TColor(1, 0, 1, 1) : TColor(0.3f, 0.3f, 0.3f, 1);
    for (const TRect& bar : SystemCrossAt(int(mOrigin.x) + int(fx), int(mOrigin.y) + int(fy)))
      renderer->DrawRect(bar, colour, TTextureRef());
  }
}

void TAnimWindow::DrawFrameRate() {
  if (mFrameRate.Frame(PlatformTime()) && mFpsText) mFpsText->SetText(mFrameRate.GetText().c_str());
  // At the top of the part of the game screen the canvas shows.
  if (mFpsText) mFpsText->Draw(TRect(mScrollX, mScrollY, mScrollX + mVisibleWidth, mScrollY + 200), 1, 0, 1, TVecTargetRef());
}
