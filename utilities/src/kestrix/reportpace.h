// How often the Output pane hears from one layer, and from one place of its scripts. A
// step that fails on every tick with a text that changes (a number in it, or a new chunk
// each time) would add a report a tick for as long as it runs. Each place (the layer, the
// chunk and line the engine raised the error at) gets a few reports at once and then one
// a second, counted in ticks; each layer a few more at once and then two a second over
// all its places. What either holds back is counted for the layer and said once in a
// line of its own that names the layer; the newest held report of each place is said
// once there is room again, unless the layer ran again first.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/base/qotypes.h"
#include "reportplace.h"

class TReportPace {
 public:
  static constexpr u64 kTicksPerReport = 60;  // a second of ticks at the editor's pace
  static constexpr u64 kBurst = 5;            // reports a quiet place may say at once
  static constexpr u64 kTicksPerLayerReport = kTicksPerReport / 2;
  static constexpr u64 kLayerBurst = 2 * kBurst;
  static constexpr size_t kMostHeld = 4;  // places of one layer holding a report

  // The lines one tick has to say, in order. Called once a tick.
  std::vector<std::string> Tick(const std::vector<TReport>& reports);

  // The line that counts what a layer left out.
  static std::string LeftOutLine(const std::string& layer, size_t count);

 private:
  struct THeld {
    TReportPlace place;
    std::string text;
  };
  struct TLayer {
    u64 due = 0;            // its reports so far, paid for one per kTicksPerLayerReport ticks
    std::deque<THeld> held;  // oldest first, one a place
    size_t leftOut = 0;
  };
  bool PlaceHasRoom(const TReportPlace& place) const;
  bool LayerHasRoom(const TLayer& layer) const { return layer.due <= mTick + (kLayerBurst - 1) * kTicksPerLayerReport; }
  void Pay(TLayer& layer, const TReportPlace& place);
  void Hold(TLayer& layer, const TReportPlace& place, const std::string& text);
  void SayCount(const std::string& name, TLayer& layer, std::vector<std::string>& said);

  std::map<TReportPlace, u64> mPlaceDue;  // a place's reports so far, one per kTicksPerReport ticks
  std::map<std::string, TLayer> mLayers;
  u64 mTick = 0;
};
