#include "toolkitfocus.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include <dlfcn.h>

namespace {

struct TToolkitCalls {
  using TGet = void* (*)(void*);
  using TSet = void (*)(void*, void*);
  using TDo = void (*)(void*);
  using TTest = int (*)(void*);
  using TAncestor = int (*)(void*, void*);
  TGet focus = reinterpret_cast<TGet>(dlsym(RTLD_DEFAULT, "gtk_window_get_focus"));
  TSet setFocus = reinterpret_cast<TSet>(dlsym(RTLD_DEFAULT, "gtk_window_set_focus"));
  TDo ref = reinterpret_cast<TDo>(dlsym(RTLD_DEFAULT, "g_object_ref"));
  TDo unref = reinterpret_cast<TDo>(dlsym(RTLD_DEFAULT, "g_object_unref"));
  TTest realized = reinterpret_cast<TTest>(dlsym(RTLD_DEFAULT, "gtk_widget_get_realized"));
  TTest mapped = reinterpret_cast<TTest>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
  TGet toplevel = reinterpret_cast<TGet>(dlsym(RTLD_DEFAULT, "gtk_widget_get_toplevel"));
  TAncestor isAncestor = reinterpret_cast<TAncestor>(dlsym(RTLD_DEFAULT, "gtk_widget_is_ancestor"));
  bool Ok() const {
    return focus && setFocus && ref && unref && realized && mapped && toplevel && isAncestor;
  }
};

const TToolkitCalls& Toolkit() {
  static const TToolkitCalls calls;
  return calls;
}

// The top-level window's widget, or null when the toolkit's calls are missing.
void* TopWidget(wxWindow* window) {
  wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
  return top && top->m_widget && Toolkit().Ok() ? top->m_widget : nullptr;
}

void* FocusWidget(wxWindow* window) {
  void* top = TopWidget(window);
  return top ? Toolkit().focus(top) : nullptr;
}

bool OnScreen(void* widget) { return Toolkit().realized(widget) && Toolkit().mapped(widget); }

// The window of the editor's whose focus widget the widget is, below `root`; null for none.
wxWindow* WindowOfWidget(wxWindow* root, void* widget) {
  if (root->m_focusWidget == widget || root->m_wxwindow == widget || root->m_widget == widget) return root;
  for (wxWindow* child : root->GetChildren())
    if (wxWindow* found = child->IsTopLevel() ? nullptr : WindowOfWidget(child, widget)) return found;
  return nullptr;
}

}  // namespace

bool HoldsToolkitFocus(wxWindow* window) {
  void* focus = FocusWidget(window);
  return focus && window->m_widget && (focus == window->m_widget || Toolkit().isAncestor(focus, window->m_widget));
}

bool KeepKeysOnShownWidget(wxWindow* to) {
  if (!TopWidget(to) || !to->m_widget || !OnScreen(to->m_widget)) return false;
  void* focus = FocusWidget(to);
  if (focus && OnScreen(focus)) return false;
  to->SetFocus();
  return true;
}

TFocusStaysOnScreen::TFocusStaysOnScreen(wxWindow* window) : mTop(TopWidget(window)) {
  mTopWindow = mTop ? wxGetTopLevelParent(window) : nullptr;
  if (!mTop) return;
  mFocus = Toolkit().focus(mTop);
  if (mFocus) Toolkit().ref(mFocus);  // it may go meanwhile
}

TFocusStaysOnScreen::~TFocusStaysOnScreen() {
  if (!mTop) return;
  void* now = Toolkit().focus(mTop);
  if (now && now != mFocus && !OnScreen(now)) {
    // Back where it was, if that is still on the screen in this window (through the
    // window that held it, so that the windows' own record of the focus agrees); else
    // none holds it.
    const bool back = mFocus && Toolkit().toplevel(mFocus) == mTop && OnScreen(mFocus);
    void* const to = back ? mFocus : nullptr;
    if (wxWindow* holder = back ? WindowOfWidget(mTopWindow, mFocus) : nullptr) holder->SetFocus();
    if (Toolkit().focus(mTop) != to) Toolkit().setFocus(mTop, to);
  }
  if (mFocus) Toolkit().unref(mFocus);
}
