/*
 * Measures widgets through GTK functions found by name at run time, and uses the measures to raise
 * the least size of notebooks. The calls go through one table of pointers; where a needed function
 * was not found, the measure reports false, zero or the default size instead.
 */
#include "toolkitsize.h"

#include <wx/notebook.h>

#include <dlfcn.h>


namespace {

struct TToolkitCalls {
  using TGetPair = void (*)(void* widget, int* first, int* second);
  using TSetPair = void (*)(void* widget, int first, int second);
  using TGetOne = int (*)(void* widget);
  TGetPair getSizeRequest = reinterpret_cast<TGetPair>(dlsym(RTLD_DEFAULT, "gtk_widget_get_size_request"));
  TSetPair setSizeRequest = reinterpret_cast<TSetPair>(dlsym(RTLD_DEFAULT, "gtk_widget_set_size_request"));
  TGetPair preferredWidth = reinterpret_cast<TGetPair>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_width"));
  TGetPair preferredHeight = reinterpret_cast<TGetPair>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_height"));
  TGetOne allocatedHeight = reinterpret_cast<TGetOne>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
};

const TToolkitCalls& Toolkit() {
  // The lookups run once, at the first call: a name not found then stays null for the rest of the
  // run.
  static const TToolkitCalls calls;
  return calls;
}

}  // namespace

bool ToolkitPreferredHeight(void* widget, int* least, int* natural) {
  if (!widget || !Toolkit().preferredHeight) return false;
  Toolkit().preferredHeight(widget, least, natural);
  return true;
}

int ToolkitAllocatedHeight(void* widget) {
  return widget && Toolkit().allocatedHeight ? Toolkit().allocatedHeight(widget) : 0;
}

wxSize ToolkitOwnLeastSize(wxWindow* window) {
  const TToolkitCalls& gtk = Toolkit();
  void* widget = window->m_widget;
  if (!widget || !gtk.getSizeRequest || !gtk.setSizeRequest || !gtk.preferredWidth || !gtk.preferredHeight)
    return wxDefaultSize;
  // The toolkit's least counts the size the layout last asked for (its size request):
  // that is set aside while the content alone is measured.
  int askedWidth = -1, askedHeight = -1;
  gtk.getSizeRequest(widget, &askedWidth, &askedHeight);
  gtk.setSizeRequest(widget, -1, -1);
  int leastWidth = 0, leastHeight = 0, natural = 0;
  gtk.preferredWidth(widget, &leastWidth, &natural);
  gtk.preferredHeight(widget, &leastHeight, &natural);
  // The request must be back before returning, or the widget would lose the size the layout asked
  // for.
  gtk.setSizeRequest(widget, askedWidth, askedHeight);
  return wxSize(leastWidth, leastHeight);
}

void KeepNotebooksAtToolkitLeast(wxWindow* window) {
  if (dynamic_cast<wxNotebook*>(window)) {
    // An unknown own size is -1 on both sides and so raises nothing below.
    const wxSize own = ToolkitOwnLeastSize(window), best = window->GetBestSize();
    wxSize set = window->GetMinSize();
    // A side left to the best size keeps it while the best size is room enough.
    if (own.x > (set.x >= 0 ? set.x : best.x)) set.x = own.x;
    // With an own height of 120, no height set (-1) and a best of 90, the height becomes 120; with
    // a best of 150 it stays -1.
    if (own.y > (set.y >= 0 ? set.y : best.y)) set.y = own.y;
    window->SetMinSize(set);
  }
  // Child dialogs and frames are skipped with everything inside them.
  for (wxWindow* child : window->GetChildren())
    if (!child->IsTopLevel()) KeepNotebooksAtToolkitLeast(child);
}
