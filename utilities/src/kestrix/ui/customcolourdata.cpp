/*
 * Copies the chooser's custom colours between wxColourData and the configuration store, with one
 * key for each slot.
 */
#include "customcolourdata.h"

#include <wx/config.h>

#include "customcolors.h"
#include "scripttext.h"

void LoadCustomColours(wxColourData* data) {
  wxConfigBase* config = wxConfigBase::Get();
  for (int i = 0; i < kCustomColorCount; ++i) {
    const TRgba c = ParseCustomColor(FromWx(config->Read(ToWx(CustomColorKey(i)), wxString())));
    data->SetCustomColour(i, wxColour((unsigned char)(c.r & 0xFF), (unsigned char)(c.g & 0xFF),
                                      (unsigned char)(c.b & 0xFF), (unsigned char)(c.a & 0xFF)));
  }
}

void StoreCustomColours(const wxColourData& data) {
  wxConfigBase* config = wxConfigBase::Get();
  for (int i = 0; i < kCustomColorCount; ++i) {
    const wxColour c = data.GetCustomColour(i);
    // A slot without a valid colour is written as a default TRgba, so every key gets a value.
    const TRgba rgba = c.IsOk() ? TRgba{c.Red(), c.Green(), c.Blue(), c.Alpha()} : TRgba{};
    config->Write(ToWx(CustomColorKey(i)), ToWx(FormatRgba(rgba)));
  }
  // Flushed once, after the last slot is written.
  config->Flush();
}
