// What the editor's model tests share: files in a folder of the test's own, and the
// output pane's lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/graphics/codecs/pngcodec.h"
#include "core/particles/particlerandom.h"
#include "core/particles/t2dparticlerenderer.h"
#include "fxsprite.h"
#include "preview.h"
#include "testfolder.h"

using Lines = std::vector<std::string>;

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void Spill(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A genuine PNG of one colour, w x h pixels, through the engine's own writer.
inline void WritePng(const std::filesystem::path& path, u32 w, u32 h) {
  const std::vector<u8> pixels(size_t(w) * h * 4, 0x80);
  Spill(path, "");  // the engine writes only to files that exist
  ASSERT_TRUE(WritePngImage(("::" + path.string()).c_str(), 0, i32(w), i32(h), i32(w * 4), pixels.data()));
}

// The texts of the preview's reports not yet taken (without its marks and counts).
inline Lines TakeReportTexts(TAnimWindow& preview) {
  Lines texts;
  for (const TReport& report : preview.TakeReports())
    if (report.kind == TReport::TKind::kText) texts.push_back(report.text);
  return texts;
}

// Whether the preview's layer draws with a texture now.
inline bool DrawsATexture(TAnimWindow& preview, int layer) {
  const auto sprite = std::static_pointer_cast<TFxSprite>(preview.GetRoot()->GetChildren()[size_t(layer)]);
  return static_cast<T2dParticleRenderer*>(sprite->GetSystem().GetRenderer())->GetTexture() != nullptr;
}

// How many of the lines hold the text.
inline long CountLinesWith(const Lines& lines, const std::string& text) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The lines written to the output pane while this object lives.
class TOutputLines {
 public:
  TOutputLines() {
    sLines = &mLines;
    SetOutputWriter([](const std::string& text) { sLines->push_back(text); });
  }
  ~TOutputLines() { SetOutputWriter(nullptr); }
  TOutputLines(const TOutputLines&) = delete;
  TOutputLines& operator=(const TOutputLines&) = delete;

  Lines& Get() { return mLines; }
  // The lines since the last call.
  Lines Take() {
    Lines lines;
    lines.swap(mLines);
    return lines;
  }

 private:
  static inline Lines* sLines = nullptr;
  Lines mLines;
};

// The next draws of the particle random generator, which is then seeded again to give
// them once more: the runs a command started show in the draws they took.
inline std::vector<double> SeededDraws(int count) {
  GetParticleRandom().Seed(20261215);
  std::vector<double> draws;
  for (int i = 0; i < count; ++i) draws.push_back(RandomFloat());
  GetParticleRandom().Seed(20261215);
  return draws;
}
