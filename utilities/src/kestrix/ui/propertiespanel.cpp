/*
 * Creates the panel window and keeps a plain pointer to its manager.
 */
#include "propertiespanel.h"

PropertiesPanel::PropertiesPanel(wxWindow* parent, PropertiesManager* manager)
    : wxPanel(parent, 10001, wxDefaultPosition, wxSize(200, 300), wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      mManager(manager) {}
