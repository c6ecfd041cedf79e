// The colour chooser's custom colours, kept in the configuration store from one chooser
// to the next (the colour controls' and the graph editor's alike).
#pragma once

#include <wx/colourdata.h>

void LoadCustomColours(wxColourData* data);
// Stores them and flushes the store.
void StoreCustomColours(const wxColourData& data);
