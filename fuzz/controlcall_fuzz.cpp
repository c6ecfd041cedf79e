// The editor's rewriting of control calls in effect scripts (graph calls included). An
// input is a kind (first byte), a label (up to the first line break) and a script. Beyond
// not crashing, a call found is the one whose label argument is the label, every rewrite
// must change the call's first argument only, writing the old argument back must give the
// original script (in the script's line end), a script that compiled must still compile,
// and line ends written twice are written once.
#include <cstdlib>
#include <cstdio>

#include "choicecall.h"
#include "colorcall.h"
#include "controlcall.h"
#include "fuzzsupport.h"
#include "graphcall.h"
#include "numbertext.h"
#include "scriptliteral.h"
#include "scriptpage.h"
#include "slidercall.h"
#include "texturecall.h"

namespace {

const TControlKind* const kKinds[] = {&kSliderKind, &kTextureKind, &kChoiceKind, &kColorKind, &kGraphKind};

void Check(bool condition, const char* what, const std::string& script) {
  if (condition) return;
  std::fprintf(stderr, "control call rewrite: %s\n--- script ---\n%s\n---\n", what, script.c_str());
  std::abort();
}

// A graph call's two tables replaced by others, and then by the old ones again.
void CheckGraph(const std::string& script, const std::string& label) {
  const std::optional<GraphCallSpan> span = LocateGraphCall(script, label);
  if (!span) return;
  Check(script[span->valuesOpen] == '{' && script[span->valuesClose] == '}' && script[span->keysOpen] == '{' &&
            script[span->keysClose] == '}' && script[span->keysEnd - 1] == ',',
        "the graph's tables and the comma after the keys", script);
  const std::string rewritten = SpliceGraphCall(script, *span, "{\n\t\t0.50,1000,\n\t\t0.25\n\t}",
                                                "{\n\t\t{0.50,time=0.00},\n\t\t{0.25,time=1000.00}\n\t},");
  Check(!ScriptCompiles(script) || ScriptCompiles(rewritten), "a compiling script still compiles", script);
  // A label standing only between the keys table and its comma goes with them.
  if (script.substr(span->keysClose, span->keysEnd - span->keysClose).find(label) != std::string::npos) return;
  if (LineEndOf(rewritten) != LineEndOf(script)) return;  // the script's only CR LF was in a table
  const std::optional<GraphCallSpan> again = LocateGraphCall(rewritten, label);
  Check(again && again->valuesOpen == span->valuesOpen, "the graph call is found again", script);
  const std::string values = script.substr(span->valuesOpen, span->valuesClose + 1 - span->valuesOpen);
  const std::string keys = script.substr(span->keysOpen, span->keysEnd - span->keysOpen);
  // Written back, the old tables give the script the editor would have written them into.
  Check(SpliceGraphCall(rewritten, *again, values, keys) == SpliceGraphCall(script, *span, values, keys),
        "the graph's tables written back", script);
}

// The first argument's new text for the kind, from the script's own choices.
std::optional<std::string> NewFirstArgument(const TControlKind& kind, const std::string& script,
                                            const TControlCall& call, unsigned seed) {
  if (&kind == &kSliderKind) return "\n\t" + FormatTwoDecimals(int(seed % 2001) - 1000.0 + 0.25);
  if (&kind == &kTextureKind) return std::string(seed % 2 ? "\"fx/fire\"" : "\"a,b (c)\"");
  const std::string value = ChoiceValueText(script, call, int(seed % 4));
  if (TrimSpace(value).empty()) return std::nullopt;
  return "\n\t" + value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      std::string("\x01") + "Texture\na = GUI_PickTexture(\"smoke\",\"Smoke\"); b = GUI_PickTexture(\"spark\",\"Texture\");",
      std::string("\x00", 1) + "Slider\ns = GUI_Slider(5, \"Slider\", 0, 10);",
      std::string("\x00", 1) + "Speed\ns = GUI_Slider(math.min(0.5, 1), \"Speed\", 0, 10);",
      std::string("\x00", 1) + "Speed\ns = GUI_Slider( -- speed, in px\n 0.5, \"Speed\", 0, 10);",
      std::string("\x00", 1) + "Speed\n-- GUI_Slider(x, \"Speed\")\ns = GUI_Slider(1, \"Speed\", 0, 9)\n",
      std::string("\x02") + "L\nc = GUI_Select({1,2}, \"L\", {\n\t{description = \"a\", value = {3,4}},\n"
                            "\t{description = \"b\", value = {1,2}},\n});\n",
      std::string("\x02") + "Blend Mode\nm = GUI_Select(\n\tkBlendAdditiveAlpha,\n\t\"Blend Mode\",\n\t{\n"
                            "\t\t{ description=\"Normal\", value=kBlendNormal},\n"
                            "\t\t{ description=\"Additive\", value=kBlendAdditiveAlpha},\n\t}\n);\n",
      std::string("\x01") + "Texture\nt = GUI_PickTexture(\"a,b\", \"Texture\");\nSetTexture(t)\n",
      std::string("\x03") + "Tint\nc = GUI_ColorPick(\n\t10,20,30,40,\n\t\"Tint\");\n",
      std::string("\x03") + "Color\nc = GUI_ColorPick( --[[ rgb ]] 1, 2, 3, 4, \"Color\")\n",
      std::string("\x00", 1) + "Help\nGUI_Doc([[call f(x); then]], \"Help\"); s = GUI_Slider(1, \"Help\", 0, 2);",
      std::string("\x04") + "Speed\n-- GUI_Graph({1}, 0, 1, {{1,time=0}}, \"Speed\");\ng = GUI_Graph(\n\t{\n\t\t"
                            "Vec2(0.50,0.33),1000,\n\t\tVec2(0.50,0.33)\n\t},\n\tVec2(0.00,0.00),\n\tVec2(1.00,1.00),\n\n\t{\n"
                            "\t\t{0.50,0.33,time=0.0},\n\t\t{0.50,0.33,time=1000.0}\n\t} ,\n\t\"Speed\");\n",
      // The label as text inside an earlier call of the kind.
      std::string("\x00", 1) + "5\ngX = GUI_Slider(5, \"Speed\", 0, 10);\ngY = GUI_Slider(1, \"5\", 0, 10);\n",
      std::string("\x02") + "Glow\nm = GUI_Select(1, \"Mode\", {{description=\"Glow\", value=1}});\n"
                            "g = GUI_Select(0, \"Glow\", {{description=\"Off\", value=0}, {description=\"On\", value=1}});\n",
      std::string("\x03") + "Glow\na = GUI_ColorPick(f(\"Glow\"),2,3,4, 'Glow\\0x');\n",
      // Line ends: CR alone, and a long bracket with CR LF in it.
      std::string("\x00", 1) + "Speed\n-- fx\rs = GUI_Slider(1, \"Speed\", 0, 9)\r",
      std::string("\x01") + "Tex\nt = GUI_PickTexture([[a\r\nb]], [[Tex]])\r\nd = [[x\r\r\ny]]\r\n",
      // A first argument over lines, through a quoted string the lexer stops in and a CR LF,
      // in an LF script; and one through a comment with a CR LF.
      std::string("\0005\ngX = GUI_Slider(5, \"Speed\", 0, \2610);\ng"
                  "Y = GUI_Slider(1\000\000\000\000\000\000\000Tex\nt =\001# GUI_P''"
                  "'''''''''ickTextuRe([[a\r\n@, \"5\",B,end Mo"
                  "de 0, 10);\n", 131),
      std::string("\x00", 1) + "S\nx=1\ns = GUI_Slider(1 -- a\r\n, \"S\", 0, 9)\n",
      // The script's only LF line break in the first argument; the next one a CR LF.
      std::string("\x01") + "Tex\nt = GUI_PickTexture(Speed\ns , [[Tex]])re([[a\r\nb]], [[Tex]])\r\n",
      // An escaped line feed in a quoted string the lexer stops in, and a long bracket after.
      std::string("\x03") + "Color\nc = 1\nc = '4,w\\\nh [[ r\nc = GUI_ColorPick(--[[ x\n]] 0, 2, 3, 4, \"Color\")\n",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const TFuzzInput in = SplitChoice(data, size, 5 * 16);
  const TControlKind& kind = *kKinds[in.mChoice % 5];
  const unsigned seed = in.mChoice / 5 + unsigned(size);
  const size_t line = in.mRest.find('\n');
  if (line == std::string::npos) return 0;
  const std::string label = in.mRest.substr(0, line);
  const std::string script = in.mRest.substr(line + 1);

  for (const char* end : {"\n", "\r\n"})
    Check(WithLineEnds(WithLineEnds(script, end), end) == WithLineEnds(script, end), "line ends written once", script);
  if (&kind == &kGraphKind) {
    CheckGraph(script, label);
    return 0;
  }
  const TControlCall call = FindControlCall(script, kind, label);
  if (!call.Found()) return 0;
  const size_t args = call.ArgumentsStart(kind);
  Check(script.compare(call.start, args - call.start, kind.callName) == 0, "the call starts with its name", script);
  Check(script[call.end] == ')', "the call ends with its \")\"", script);
  const std::vector<TTextSpan> arguments = CallArguments(script, call, kind);
  Check(arguments.size() > kind.labelArgument && arguments[kind.labelArgument].begin <= call.label &&
            call.labelEnd <= arguments[kind.labelArgument].end,
        "the label is the label argument", script);
  const std::optional<std::string> read = ReadStringLiteral(script.substr(call.label, call.labelEnd - call.label));
  Check(read && read->substr(0, read->find('\0')) == label, "the label argument reads as the label", script);
  const bool compiled = ScriptCompiles(script);

  if (&kind == &kColorKind) {
    const TColorCall color = FindColorCall(script, label);
    const auto rewritten = RewriteColor(script, color, TRgba{int(seed % 256), 255, 0, -1});
    if (!rewritten) return 0;
    Check(!compiled || ScriptCompiles(*rewritten), "a compiling script still compiles", script);
    const TColorCall again = FindColorCall(*rewritten, label);
    // (A rewrite that took the script's only CR LF away changes the line end written back.)
    if (call.label > color.alphaEnd && LineEndOf(*rewritten) == LineEndOf(script)) {
      Check(again.call.start == call.start && again.complete, "the call is found again", script);
      Check(again.color == (TRgba{int(seed % 256), 255, 0, -1}), "the components read back", script);
      const std::string old = script.substr(color.components, color.alphaEnd - color.components);
      Check(ReplaceSpan(*rewritten, again.components, again.alphaEnd, old) ==
                ReplaceSpan(script, color.components, color.alphaEnd, old),
            "written back", script);
    }
    return 0;
  }

  const size_t comma = FirstArgumentEnd(script, call, kind);
  const std::optional<std::string> with = NewFirstArgument(kind, script, call, seed);
  if (!with) return 0;
  const auto rewritten = RewriteFirstArgument(script, call, kind, *with);
  Check(rewritten.has_value() == (comma != std::string::npos), "a call with a second argument is rewritten", script);
  if (!rewritten) return 0;
  // The new argument's line breaks take the script's own line end.
  Check(*rewritten == script.substr(0, args) + WithLineEnds(*with, LineEndOf(script)) + script.substr(comma),
        "only the first argument changes", script);
  Check(!compiled || ScriptCompiles(*rewritten), "a compiling script still compiles", script);
  if (call.label < comma) return 0;  // the label was in the first argument: the call may not hold it now
  const TControlCall again = FindControlCall(*rewritten, kind, label);
  Check(again.start == call.start, "the call is found again", script);
  // The editor never writes an old argument back (an undo restores the whole text), and
  // text it writes takes the script's line end outside closed literals: an old argument
  // holding another line end (in a comment, in code, in a quoted string the lexer stops
  // in) comes back in the script's. Written back, it gives what writing it into the
  // original gives, and that is the original whenever its line ends are the script's.
  // (A rewrite that took the script's first line break away changes the line end written
  // back.)
  if (LineEndOf(*rewritten) == LineEndOf(script)) {
    const std::string old = script.substr(args, comma - args);
    const std::string writtenIntoOriginal = *RewriteFirstArgument(script, call, kind, old);
    Check(RewriteFirstArgument(*rewritten, again, kind, old) == writtenIntoOriginal, "written back", script);
    Check((writtenIntoOriginal == script) == (WithLineEnds(old, LineEndOf(script)) == old),
          "written back unchanged when its line ends are the script's", script);
  }
  if (&kind == &kSliderKind)
    Check(FormatTwoDecimals(FindSliderCall(*rewritten, label).value) == TrimSpace(*with), "the value reads back",
          script);
  return 0;
}
