// The preview: the engine-side view in which every layer's effect plays. It keeps the
// root of the FX sprite tree (one child per layer, in layer order), the error text the
// last script run left, and draws the game screen through the engine's renderer.
#pragma once

#include <string>

#include "core/base/tcolor.h"
#include "core/graphics/sprite.h"
#include "fxsprite.h"
#include "previewenv.h"

class TAnimWindow : public TErrorSink {
 public:
  TAnimWindow(int width, int height);
  ~TAnimWindow() override;

  // Loads an effect file (a name containing ".lua") as a new system; 0 for an effect,
  // -1 when the file cannot be read (reported in the output pane). Another text is
  // kept as the script text and adds a system with nothing loaded.
  int LoadParticle(const std::string& nameOrText);
  // Runs a layer's text again in a fresh state of the index-th system.
  void RunScript(int index, const std::string& script, bool editing);

  void SetErrorText(const std::string& text) override { mErrorText = text; }
  std::string GetErrorText() const { return mErrorText; }
  const std::string& GetScriptText() const { return mScriptText; }

  void SetGameSize(int width, int height);
  void SetVisibleArea(int width, int height, int scrollX, int scrollY);
  int GetVisibleWidth() const { return mVisibleWidth; }
  int GetVisibleHeight() const { return mVisibleHeight; }

  // Draws the game screen (background and every system) into the engine's back buffer
  // without presenting it. False when the renderer could not begin a frame.
  bool Render();

  TSpriteRef GetRoot() const { return mRoot; }
  TFxSprite* GetSystem(int index) const;
  int GetSystemCount() const { return int(mRoot->GetChildren().size()); }

  static const TColor kBackground;

 private:
  TSpriteRef mRoot;
  std::string mErrorText = "No Error";
  std::string mScriptText;
  int mGameWidth, mGameHeight;
  int mVisibleWidth, mVisibleHeight;
  int mScrollX = 0, mScrollY = 0;
};

// Writes a line to the editor's output pane; the frame installs the pane's writer.
void OutputText(const std::string& text);
void SetOutputWriter(void (*writer)(const std::string&));
