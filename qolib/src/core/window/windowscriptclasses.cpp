// The window classes a script can create, by script constructor name, in the order the
// window script registers them. Each class's ClassId is its script creator.
#include "core/window/button.h"
#include "core/window/image.h"
#include "core/window/slider.h"
#include "core/window/text.h"
#include "core/window/textedit.h"
#include "core/window/window.h"
#include "core/window/windowscript.h"

void TWindowScript::RegisterWindowClasses() {
  static const struct {
    const char* name;
    TWindowCreator creator;
  } kClasses[] = {
      {"Slider", &TSlider::ClassId}, {"Bitmap", &TImage::ClassId},      {"Button", &TButton::ClassId},
      {"Text", &TText::ClassId},     {"TextEdit", &TTextEdit::ClassId}, {"Window", &TWindow::ClassId},
  };
  for (const auto& entry : kClasses) RegisterWindowClass(entry.name, entry.creator);
}
