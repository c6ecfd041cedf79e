// Fixture of the window-script tests: a screen at the bottom of the modal stack, a
// scratch working folder with an "assets" folder for script files, and stand-ins of the
// widgets that implement what the script functions ask of them.
#pragma once

#include <filesystem>
#include <string>

#include "core/script/luatable.h"
#include "core/window/scriptwidgets.h"
#include "windowfixture.h"

// A text window: its label comes from the table's "label".
class TFakeText : public TWindow, public TScriptLabel {
 public:
  static TWindow* ClassId() { return new TFakeText; }
  QO_WINDOW_CLASS(TFakeText, TWindow)
  void Init(TWindowStyle& style) override {
    TWindow::Init(style);
    mLabel = style.GetString("label", TStr());
  }
  TStr GetLabel() const override { return mLabel; }
  void SetLabel(TStr label) override { mLabel = label; }
  TStr mLabel;
};

// A button: it posts a button message with its name when pressed, and runs its script
// action when it has one.
class TFakeButton : public TWindowButton, public TScriptButton {
 public:
  TFakeButton() : TWindowButton(1) {}
  ~TFakeButton() override { delete mAction; }
  static TWindow* ClassId() { return new TFakeButton; }
  QO_WINDOW_CLASS(TFakeButton, TWindowButton)
  void Init(TWindowStyle& style) override {
    TWindow::Init(style);
    mLabel = style.GetString("label", TStr());
  }
  bool IsDefaultButton() const override { return false; }
  bool IsCancelButton() const override { return false; }
  bool Press() override;
  bool Activate() override { return false; }
  bool OnMouseDown(const TPoint&) override { return true; }
  bool OnMouseUp(const TPoint&) override {
    Press();
    return true;
  }
  TStr GetLabel() const override { return mLabel; }
  void SetLabel(TStr label) override { mLabel = label; }
  bool IsOn() const override { return mOn; }
  void SetOn(bool on) override {
    mOn = on;
    ++mSetOnCalls;
  }
  void SetScriptAction(TLuaFunction* function) override {
    delete mAction;
    mAction = function;
  }
  void DropHover() override { ++mHoverDrops; }

  TStr mLabel;
  bool mOn = false;
  int mSetOnCalls = 0;
  int mHoverDrops = 0;
  TLuaFunction* mAction = nullptr;
};

class TFakeImage : public TWindow, public TScriptImage {
 public:
  static TWindow* ClassId() { return new TFakeImage; }
  QO_WINDOW_CLASS(TFakeImage, TWindow)
  void Init(TWindowStyle& style) override {
    TWindow::Init(style);
    mImage = style.GetString("image", TStr()).CStr();
  }
  void SetImage(const TStr& name, f32 scale) override {
    mImage = name.CStr();
    mScale = scale;
  }
  bool HasTexture() const override { return !mImage.empty(); }
  std::string mImage;
  f32 mScale = 0;
};

class TScriptTest : public TWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers the widget stand-ins as "Text", "Button" and "Bitmap".
  void RegisterFakeWidgets();
  void WriteAsset(const std::string& name, const std::string& text);
  // One pass of the script's timed task, after the fake clock moved on by ms.
  void Tick(u32 ms);
  void Collect() { lua_setgcthreshold(L(), 0); }
  // A mouse click at the point (down and up).
  void Click(i32 x, i32 y);
  std::string Global(const char* name) { return mScript->GetString(name).CStr(); }
  // The value at a dotted path of globals as text ("nil", "true", a table as "table#n"
  // with n array entries).
  std::string Eval(const std::string& path);

  TScreen* mScreen = nullptr;
  std::filesystem::path mFolder;
  std::filesystem::path mOldFolder;
};
