#include "win/sound/sounddatasource.h"

#include <map>

#include "core/files/filemap.h"

namespace {

// Filled at start-up on the main thread, only read afterwards.
std::map<TStr, TSoundDataSourceBuilder*>& Registry() {
  static std::map<TStr, TSoundDataSourceBuilder*> sRegistry;
  return sRegistry;
}

}  // namespace

void TSoundDataSourceBuilder::Register(TStr extension, TSoundDataSourceBuilder* builder) {
  if (builder) {
    Registry()[extension] = builder;
  } else {
    Registry().erase(extension);
  }
}

std::shared_ptr<TSoundDataSource> TSoundDataSource::Create(TStr file, bool stream) {
  const i32 dot = file.FindChar('.', kStrReverse);
  if (dot >= 0) {
    auto it = Registry().find(file.Substr(dot + 1));
    if (it != Registry().end()) return it->second->Build(file, stream);
  }
  // No extension of ours: try each one appended.
  for (const auto& [extension, builder] : Registry()) {
    TStr name = file + "." + extension;
    if (FileExists(name)) return builder->Build(name, stream);
  }
  return nullptr;
}
