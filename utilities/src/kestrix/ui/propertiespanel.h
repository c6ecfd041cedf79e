// The "Properties" page: the window the property controls live on (inside its scrolled
// control window). Their events rise to it and each kind handles its own id range.
#pragma once

#include <wx/panel.h>

class PropertiesManager;

class PropertiesPanel : public wxPanel {
 public:
  PropertiesPanel(wxWindow* parent, PropertiesManager* manager);

  PropertiesManager* GetManager() const { return mManager; }
  // The thumb position a slider drag started from; -1 when no drag is under way.
  int mDragStartPos = -1;

 private:
  PropertiesManager* mManager;
};
