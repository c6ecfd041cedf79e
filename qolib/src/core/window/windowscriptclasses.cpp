// The window classes a script can create, by script constructor name, in the order the
// window script registers them. Each class's ClassId is its script creator.
#include "core/window/window.h"
#include "core/window/windowscript.h"

void TWindowScript::RegisterWindowClasses() {
  static const struct {
    const char* name;
    TWindowCreator creator;
  } kClasses[] = {
      {"Window", &TWindow::ClassId},
  };
  for (const auto& entry : kClasses) RegisterWindowClass(entry.name, entry.creator);
}
