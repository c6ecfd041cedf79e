// The add-control dialogs on any script: whatever the fields hold and whatever is
// selected, either the dialog's checks refuse, or the call goes in and a script that
// compiled still compiles. An input is a kind (first byte), then the fields, one per
// line (variable, label, three more: the slider's value, low and high, a texture name, a
// text, or choice rows as "description=value"), a selection as two decimal offsets, and
// after a line "--" the script.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "controlcall.h"
#include "controlinsertion.h"
#include "fuzzsupport.h"
#include "scriptliteral.h"
#include "scriptpage.h"

namespace {

enum TKind { kSlider, kTexture, kColor, kDoc, kChoice, kBlend, kGraph, kKinds };

void Check(bool condition, const char* what, const std::string& input) {
  if (condition) return;
  std::fprintf(stderr, "control insertion: %s\n--- input ---\n%s\n---\n", what, input.c_str());
  std::abort();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rows of a choice: "description=value" per field, after the first "=".
std::vector<TChoiceRow> Rows(const std::vector<std::string>& fields) {
  std::vector<TChoiceRow> rows;
  for (const std::string& field : fields) {
    const size_t equals = field.find('=');
    if (equals != std::string::npos) rows.push_back({field.substr(0, equals), field.substr(equals + 1)});
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string script = "SetNumParticles(10)\npScale:Init(Value(0.5))\nfunction Update(s) CreateParticles(1) end\n";
  WriteSeeds({
      std::string("\x00", 1) + "gSliderCtrl_001\nDefault Name\n400\n0\n100\n34 37\n--\n" + script,
      std::string("\x00", 1) + "gS\nSpeed\n0.5\n0\n1\n34 37\n--\n" + script,
      std::string("\x00", 1) + "my var\nsay \"hi\"\n1\n10\n0\n0 0\n--\n#!effect\n" + script,
      std::string("\x01") + "gT\nSmoke\nfx/smoke\n\n\n0 0\n--\n" + script,
      std::string("\x02") + "gC\nTint\n\n\n\n0 0\n--\n#!x" + script,
      std::string("\x03") + "gD\nAbout\nSparks ]] and [[ more ]]\n\n\n0 0\n--\n" + script,
      std::string("\x04") + "gK\nSize\nSmall=1\nLarge={2, 3}\nOdd=1 --\n0 0\n--\n" + script,
      std::string("\x05") + "gB\nBlend \\ mode\n\n\n\n0 0\n--\n" + script,
      std::string("\x06") + "gG\nCurve\n0\n1\n2\n0 0\n--\n" + script,
      // A label that stands as text in an earlier call of its kind.
      std::string("\x00", 1) + "gY\n5\n1\n0\n10\n0 0\n--\ngX = GUI_Slider(5, \"Speed\", 0, 10);\n" + script,
      std::string("\x04") + "gG\nGlow\nOff=0\nOn=1\n\n0 0\n--\nm = GUI_Select(1, \"Mode\", {{description=\"Glow\", value=1}});\n" +
          script,
      // Line ends: CR alone, and a description with CR LF into a CR LF script.
      std::string("\x03") + "gD\nAbout\nSparks\r\n\r\n\n0 0\n--\n-- fx\rSetNumParticles(10)\r",
      std::string("\x03") + "gD\nAbout\nSparks [[ fly ]]\n\n\n0 0\n--\nx = [[a\r\nb]]\r\nSetNumParticles(10)\r\n",
      std::string("\x00", 1) + "gS\nFar\n5\n0\n1e999\n0 0\n--\n" + script,
      // A choice whose default value is a list: the dialog refuses it.
      std::string("\004gK\nSize\n}\nOdd=g,K\nout\nSparks \003gD\nAbouD\n"
                  "About\nSparks\r\n\r\n\n0\002gC\nTint\n\n\n\n0 0\n-Abou-"
                  "\n#!xSe\324tNumParticleInit(Value\003gD\n[Ab(0[."
                  "5))\nfunct\n--\n--)", 136),
      std::string("\x04") + "gK\nSize\nOdd=g,K\nEven=2\n\nx\n--\n" + script,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const TFuzzInput in = SplitChoice(data, size, kKinds * 4);
  const TKind kind = TKind(in.mChoice % kKinds);
  const size_t split = in.mRest.find("\n--\n");
  if (split == std::string::npos) return 0;
  std::vector<std::string> fields = Lines(in.mRest.substr(0, split + 1));
  fields.resize(6);
  const std::string script = in.mRest.substr(split + 4);
  const std::string &name = fields[0], &label = fields[1];
  int from = 0, to = 0;
  if (std::sscanf(fields[5].c_str(), "%d %d", &from, &to) != 2 || from < 0 || to < from ||
      size_t(to) > script.size())
    from = to = 0;

  // The dialog's own checks (OK keeps it open), then the command's.
  const TControlKind* callKind = &kSliderKind;
  std::string call;
  std::string variable = name;
  switch (kind) {
    case kSlider:
      if (CheckVariableName(name) || CheckSliderFields(fields[2], fields[3], fields[4])) return 0;
      call = SliderCallText(name, fields[2], label, fields[3], fields[4]);
      break;
    case kTexture:
      if (CheckVariableName(name)) return 0;
      callKind = &kTextureKind;
      call = TextureCallText(name, WithoutQuotes(fields[2]), label);
      break;
    case kColor:
      if (CheckVariableName(name)) return 0;
      callKind = &kColorKind;
      call = ColorCallText(name, {int(size % 256), 0, 255, int(in.mChoice)}, label);
      break;
    case kDoc:
      callKind = &kDocKind;
      variable.clear();  // no variable: nothing replaces the selection
      call = DocCallText(fields[2], label);
      break;
    case kChoice: {
      const std::vector<TChoiceRow> rows = Rows({fields[2], fields[3], fields[4]});
      if (CheckVariableName(name) || CheckChoiceRows(rows)) return 0;
      callKind = &kChoiceKind;
      call = ChoiceCallText(name, label, rows, rows.empty() ? "" : rows.back().description);
      break;
    }
    case kBlend:
      if (CheckVariableName(name)) return 0;
      callKind = &kChoiceKind;
      call = BlendModeCallText(name, label);
      break;
    case kGraph:
    case kKinds:
      if (CheckVariableName(name)) return 0;
      callKind = &kGraphKind;
      call = GraphCallText(TGraphType(in.mChoice / kKinds % 4), name, label, {fields[2], fields[3], fields[4]},
                           {fields[4], fields[3], fields[2]});
      break;
  }
  if (!CheckControlInsertion(script, from, to, variable, call, *callKind, label).empty()) return 0;
  const std::string inserted = TextWithControlCall(script, from, to, variable, call);
  Check(!ScriptCompiles(script) || ScriptCompiles(inserted), "a script that compiled still compiles", in.mRest);
  // In the line end of the script the selection's replacement left (it may have taken the
  // first line's end away).
  Check(inserted.find(WithLineEnds(call, "\n")) != std::string::npos ||
            inserted.find(WithLineEnds(call, "\r\n")) != std::string::npos,
        "the call is in the script whole", in.mRest);
  // The new call is found by its label as the control will look for it (the binding
  // hands the control its label up to a NUL).
  const std::string controlLabel = label.substr(0, label.find('\0'));
  if (!controlLabel.empty())
    Check(FindControlCall(inserted, *callKind, controlLabel).Found() || !ScriptCompiles(inserted),
          "the new call is found by its label", in.mRest);
  // Texts read back as typed, and line ends written twice are written once.
  Check(ReadStringLiteral(LongTextLiteral(fields[2])) == fields[2], "a long text reads back", in.mRest);
  Check(ReadStringLiteral(QuotedLiteral(label)) == label, "a label reads back", in.mRest);
  for (const char* end : {"\n", "\r\n"})
    Check(WithLineEnds(WithLineEnds(inserted, end), end) == WithLineEnds(inserted, end), "line ends written once",
          in.mRest);
  return 0;
}
