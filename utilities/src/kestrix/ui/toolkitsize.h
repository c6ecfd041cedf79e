// The toolkit's own measures of a window's widget. They are looked up in the toolkit's
// library, loaded with the editor already, rather than linked: its headers are not part
// of the build.
#pragma once

#include <wx/window.h>

// The least and natural height the toolkit would lay the widget out at; false when its
// library gives no such measure.
bool ToolkitPreferredHeight(void* widget, int* least, int* natural);
// The height the toolkit gave the widget when it last laid it out; 0 when unknown.
int ToolkitAllocatedHeight(void* widget);
// The least size the toolkit lays the window's content out at (a notebook: its tabs and
// its largest page's least), whatever size the layout last asked of the window; the
// default size when unknown.
wxSize ToolkitOwnLeastSize(wxWindow* window);
// Raises the least size of every notebook in the window's tree (itself included) to the
// notebook's own least size in the toolkit: a layout that gives a notebook less room than
// its tabs and pages need makes the toolkit fail its assertions.
void KeepNotebooksAtToolkitLeast(wxWindow* window);
