#include "reportpace.h"

#include <algorithm>
#include <set>

std::string TReportPace::LeftOutLine(const std::string& layer, size_t count) {
  const std::string reports = std::to_string(count) + (count == 1 ? " more report" : " more reports");
  if (layer.empty()) return reports + (count == 1 ? " that names" : " that name") + " no layer left out";
  return layer + ": " + reports + " of this layer left out";
}

bool TReportPace::PlaceHasRoom(const TReportPlace& place) const {
  const auto at = mPlaceDue.find(place);
  return at == mPlaceDue.end() || at->second <= mTick + (kBurst - 1) * kTicksPerReport;
}

void TReportPace::Pay(TLayer& layer, const TReportPlace& place) {
  layer.due = std::max(layer.due, mTick) + kTicksPerLayerReport;
  u64& due = mPlaceDue.try_emplace(place, mTick).first->second;
  due = std::max(due, mTick) + kTicksPerReport;
}

void TReportPace::Hold(TLayer& layer, const TReportPlace& place, const std::string& text) {
  // The place's older held report gives way to the newer: it is counted.
  const auto same = std::find_if(layer.held.begin(), layer.held.end(), [&](const THeld& held) { return held.place == place; });
  if (same != layer.held.end()) {
    layer.held.erase(same);
    ++layer.leftOut;
  } else if (layer.held.size() >= kMostHeld) {
    layer.held.pop_front();
    ++layer.leftOut;
  }
  layer.held.push_back(THeld{place, text});
}

void TReportPace::SayCount(const std::string& name, TLayer& layer, std::vector<std::string>& said) {
  if (layer.leftOut == 0) return;
  said.push_back(LeftOutLine(name, layer.leftOut));
  layer.leftOut = 0;
}

std::vector<std::string> TReportPace::Tick(const std::vector<TReport>& reports) {
  ++mTick;
  std::vector<std::string> said;
  std::set<std::string> spoke;  // layers that said something this tick
  for (const TReport& report : reports) {
    TLayer& layer = mLayers[report.place.layer];
    switch (report.kind) {
      case TReport::TKind::kRunBegins:
        // What its last run held is no longer news: counted, and the count said now,
        // before what the new run says.
        layer.leftOut += layer.held.size();
        layer.held.clear();
        SayCount(report.place.layer, layer, said);
        break;
      case TReport::TKind::kLeftOut:
        layer.leftOut += report.count;
        break;
      case TReport::TKind::kText:
        if (LayerHasRoom(layer) && PlaceHasRoom(report.place)) {
          Pay(layer, report.place);
          said.push_back(report.text);
          spoke.insert(report.place.layer);
        } else {
          Hold(layer, report.place, report.text);
        }
        break;
    }
  }
  for (auto at = mLayers.begin(); at != mLayers.end();) {
    TLayer& layer = at->second;
    for (auto held = layer.held.begin(); held != layer.held.end() && LayerHasRoom(layer);) {
      if (!PlaceHasRoom(held->place)) {
        ++held;
        continue;
      }
      Pay(layer, held->place);
      said.push_back(std::move(held->text));
      spoke.insert(at->first);
      held = layer.held.erase(held);
    }
    // A count is said with the layer's reports, or alone once the layer has room.
    if (layer.leftOut > 0 && (spoke.count(at->first) > 0 || (layer.held.empty() && LayerHasRoom(layer)))) {
      if (spoke.count(at->first) == 0) layer.due = std::max(layer.due, mTick) + kTicksPerLayerReport;
      SayCount(at->first, layer, said);
    }
    // A layer with nothing held or counted whose reports are all paid for is as good as new.
    if (layer.held.empty() && layer.leftOut == 0 && layer.due <= mTick) at = mLayers.erase(at);
    else ++at;
  }
  std::erase_if(mPlaceDue, [&](const auto& place) { return place.second <= mTick; });
  return said;
}
