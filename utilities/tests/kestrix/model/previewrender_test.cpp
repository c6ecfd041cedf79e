// The preview drawn by the engine on its software device as the canvas has it drawn (a
// modal window on the window manager's stack) and read back the way the canvas reads it:
// the game screen's fill with an effect's particles around its origin, the middle of the
// screen, and mouse events from the canvas reaching it.
#include <gtest/gtest.h>

#include "backbuffer.h"
#include "canvasframe.h"
#include "core/files/memoryfile.h"
#include "core/graphics/renderer/renderer.h"
#include "core/window/windowmanager.h"
#include "core/window/windowscript.h"
#include "editor.h"
#include "preview.h"
#include "previewfixture.h"
#include "win/shell/platform.h"
#include "win/shell/platformdata.h"

namespace {

TEST(PreviewRender, TheBackBufferShowsTheBackgroundAndTheEffectAtTheScreensMiddle) {
  TPlatform platform(CreatePlatformData(nullptr, nullptr, "--multiple", 1, true));
  platform.SetDisplayMode(320, 240, false);
  RegisterMemoryFile("still.lua", kStill, u32(strlen(kStill)));
  TWindowManager& windows = *platform.GetWindowManager();
  FillGameScreen(windows);
  TAnimWindow& preview = *CreateAnimWindow(windows, 320, 240);
  ASSERT_EQ(windows.GetTopModal(), &preview);
  TTextPage page;
  TEditor editor(&preview, &page);
  ASSERT_EQ(editor.GetLayers().LoadLayer("still.lua", false), TLayerList::kLoadedEffect);
  ASSERT_EQ(preview.GetErrorText(), "No Error");
  preview.SetShowMarkers(false);
  ASSERT_TRUE(RenderCanvasFrame(windows, 320, 240, 0, 0));  // drawing tells the effect where its sprite is
  preview.GetSystem(0)->GetSystem().Update(12);
  ASSERT_EQ(preview.GetSystem(0)->GetSystem().GetParticleCount(), 4u);
  ASSERT_TRUE(RenderCanvasFrame(windows, 320, 240, 0, 0));

  TBackBufferView back;
  ASSERT_TRUE(back.IsLocked());
  ASSERT_EQ(back.GetWidth(), 320);
  ASSERT_EQ(back.GetHeight(), 240);
  const u32 background = back.Row(5)[5] & 0xFFFFFFu;
  EXPECT_EQ(background >> 16, 0u) << std::hex << background;
  EXPECT_NEAR(int(background >> 8 & 0xFF), 127, 1);
  EXPECT_NEAR(int(background & 0xFF), 127, 1);
  const u32 middle = back.Row(120)[160] & 0xFFFFFFu;
  EXPECT_NE(middle, background) << "the particles are drawn at the origin";
  EXPECT_EQ(back.Row(120)[10] & 0xFFFFFFu, background) << "and only there";
}

// An engine with the preview on its modal stack, as the canvas starts it.
class CanvasPreview : public PreviewOnCanvasTest {
 protected:
  void Mouse(u32 type, int x, int y) { mWindows->HandleEvent(CanvasMouseEvent(type, x, y)); }
};

TEST_F(CanvasPreview, TheMarkersShowTheOriginAndHideWithTheirSwitch) {
  ASSERT_TRUE(RenderCanvasFrame(*mWindows, 320, 240, 0, 0));
  EXPECT_EQ(Pixel(160, 125), 0xFFFFFFu) << "the origin's marker at the middle";
  mPreview->SetShowMarkers(false);
  ASSERT_TRUE(RenderCanvasFrame(*mWindows, 320, 240, 0, 0));
  EXPECT_EQ(Pixel(160, 125), Pixel(5, 5)) << "only the game screen's fill";
}

TEST_F(CanvasPreview, TheTopModalWindowIsPlacedAtTheScrollOffset) {
  ASSERT_TRUE(RenderCanvasFrame(*mWindows, 320, 240, -100, -50));
  EXPECT_EQ(mPreview->GetRect().left, -100);
  EXPECT_EQ(mPreview->GetRect().top, -50);
  EXPECT_EQ(Pixel(60, 75), 0xFFFFFFu) << "the origin's marker moved with the window";
  EXPECT_NE(Pixel(160, 125), 0xFFFFFFu);
}

TEST_F(CanvasPreview, TheWindowScriptsMakingDialogTakesANameAndDoesNothing) {
  RegisterCanvasScriptFunctions(*mWindows);
  TScript& script = *mWindows->GetScript();
  script.DoLuaString("local a, b = MakingDialog(\"options\"); MakingDialog(); if a == nil and b == nil then gOk = 1 end");
  EXPECT_EQ(script.GetNumber("gOk"), 1);
}

TEST_F(CanvasPreview, NoFrameIsRenderedInsideAnotherOne) {
  TRenderer* renderer = TRenderer::GetInstance();
  ASSERT_TRUE(renderer->BeginDraw(false));
  EXPECT_FALSE(RenderCanvasFrame(*mWindows, 320, 240, 0, 0));
  renderer->EndDraw(false);
  EXPECT_TRUE(RenderCanvasFrame(*mWindows, 320, 240, 0, 0));
}

TEST_F(CanvasPreview, CanvasMouseEventsDragTheOriginThroughTheWindowManager) {
  Mouse(kEventMouseDown, 100, 100);
  Mouse(kEventMouseMove, 110, 95);
  Mouse(kEventMouseUp, 110, 95);
  EXPECT_FLOAT_EQ(mPreview->GetOrigin().x, 170);
  EXPECT_FLOAT_EQ(mPreview->GetOrigin().y, 115);
  Mouse(kEventMouseMove, 200, 200);  // the button is up: nothing moves
  EXPECT_FLOAT_EQ(mPreview->GetOrigin().x, 170);
}

TEST_F(CanvasPreview, ASelectedLayerIsTheSystemADragMovesAndTheMoveUndoes) {
  RegisterMemoryFile("still.lua", kStill, u32(strlen(kStill)));
  TTextPage page;
  TEditor editor(mPreview, &page);
  TLayerList& layers = editor.GetLayers();
  ASSERT_EQ(layers.LoadLayer("still.lua", false), TLayerList::kLoadedEffect);
  ASSERT_EQ(layers.LoadLayer("still.lua", false), TLayerList::kLoadedEffect);
  layers.SelectLayer(0);
  editor.GetHistory().Clear();
  EXPECT_EQ(mPreview->GetSelected(), 0);
  Mouse(kEventMouseDown, 10, 10);
  Mouse(kEventMouseMove, 30, 40);
  Mouse(kEventMouseUp, 30, 40);
  f32 x = 0, y = 0;
  ASSERT_TRUE(mPreview->GetSystemPosition(0, x, y));
  EXPECT_FLOAT_EQ(x, 20);
  EXPECT_FLOAT_EQ(y, 30);
  ASSERT_TRUE(mPreview->GetSystemPosition(1, x, y));
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(mPreview->GetOrigin().x, 160) << "the origin stays";

  // The drag is one history row; undoing it puts the system back, redoing moves it again.
  ASSERT_EQ(editor.GetHistory().GetCount(), 1);
  EXPECT_EQ(editor.GetHistory().GetLabel(0), "Move Root System");
  editor.GetHistory().Undo();
  ASSERT_TRUE(mPreview->GetSystemPosition(0, x, y));
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 0);
  editor.GetHistory().Redo();
  ASSERT_TRUE(mPreview->GetSystemPosition(0, x, y));
  EXPECT_FLOAT_EQ(x, 20);
  EXPECT_FLOAT_EQ(y, 30);
}

}  // namespace
