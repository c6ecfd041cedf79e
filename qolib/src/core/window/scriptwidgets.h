// What the window script's functions ask of the widgets. A widget class implements the
// part that applies to it (text windows and buttons a label, buttons a toggle state and a
// script action, image windows a texture); the functions find it with dynamic_cast, so the
// core needs no widget header.
#pragma once

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

class TLuaFunction;

// Text windows and buttons.
class TScriptLabel {
 public:
  virtual ~TScriptLabel() = default;
  virtual TStr GetLabel() const = 0;
  virtual void SetLabel(TStr label) = 0;
};

// Buttons.
class TScriptButton : public TScriptLabel {
 public:
  virtual bool IsOn() const = 0;
  virtual void SetOn(bool on) = 0;
  // The button's script action from now on; the button owns the handle and deletes its
  // previous action.
  virtual void SetScriptAction(TLuaFunction* function) = 0;
  // A hidden button drops its hover and press state.
  virtual void DropHover() = 0;
};

// Image windows.
class TScriptImage {
 public:
  virtual ~TScriptImage() = default;
  // The texture of that asset name (TTexture::Get), drawn at the scale.
  virtual void SetImage(const TStr& imageName, f32 scale) = 0;
  virtual bool HasTexture() const = 0;
};
