// The environment a layer script runs in: its errors go to the preview's error text,
// Done does nothing, and the GUI_* functions declare the effect's editable parameters.
// Plain form: they check their arguments and return the script's own default. Editing
// form: they also build the Properties page's controls (through TPropertyControls).
#pragma once

#include <cstddef>
#include <string>

#include "reportplace.h"

class TLuaParticleSystem;

// Where script errors go: the preview keeps the last one as its error text.
class TErrorSink {
 public:
  // A sink that goes away takes the engine's failure reports back to the log.
  virtual ~TErrorSink();
  // The place says whose report it is and where it was raised (TReportPlace).
  virtual void SetErrorText(const std::string& text, const TReportPlace& place) = 0;
  // A line for the Output pane about the script's controls, said once however often the
  // script runs.
  virtual void SayNote(const std::string& note) = 0;
};

// The Properties page's control builders the editing form calls. The default builds
// nothing and gives back each control's default value; the Properties page replaces it.
class TPropertyControls {
 public:
  virtual ~TPropertyControls() = default;
  virtual float AddSlider(float value, const char* label, float min, float max);
  virtual void AddTexturePick(const char* value, const char* label);
  virtual void AddColorPick(int r, int g, int b, int a, const char* label);
  virtual void AddDoc(const char* text, const char* label);
  virtual void BeginChoice(const char* label);
  virtual void AddChoiceItem(const char* description, const char* value, bool selected);
  virtual void AddGraph(const char* points, const char* a, const char* b, const char* label);
};

// An error text as the preview keeps and shows it: a long one is cut at
// kShownErrorBytes (between characters), saying how many bytes were left out.
constexpr size_t kShownErrorBytes = 8192;
std::string ShownErrorText(const char* text, size_t length);

// A report of a layer's effect where the layers' errors go: the preview while one is
// there, else the engine's failure report.
void ReportLayerError(const std::string& text, const TReportPlace& place);

// The builders the editing form uses; never null.
TPropertyControls* GetPropertyControls();
void SetPropertyControls(TPropertyControls* controls);  // null: the default

// While one lives the editing form checks its calls and says its notes but builds no
// controls: the default builders answer. A layer's load runs so, as the Properties page
// is the selected layer's and its selection builds it.
class TUnbuiltControls {
 public:
  TUnbuiltControls() : mWas(GetPropertyControls()) { SetPropertyControls(nullptr); }
  ~TUnbuiltControls() { SetPropertyControls(mWas); }
  TUnbuiltControls(const TUnbuiltControls&) = delete;
  TUnbuiltControls& operator=(const TUnbuiltControls&) = delete;

 private:
  TPropertyControls* mWas;
};

// Installs the environment into the system's script state.
void RegisterGuiFunctions(TErrorSink* sink, TLuaParticleSystem& system, bool editing);
