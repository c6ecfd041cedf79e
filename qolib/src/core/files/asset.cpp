#include "core/files/asset.h"

static TAssetManager* sAssetManager = nullptr;

TAssetManager* GetAssetManager() { return sAssetManager; }
void SetAssetManager(TAssetManager* manager) { sAssetManager = manager; }

std::shared_ptr<TAsset> TAssetManager::Find(TStr name) { return mAssets[name].lock(); }

void TAssetManager::Add(TStr name, const std::shared_ptr<TAsset>& asset) { mAssets[name] = asset; }

void TAssetManager::Remove(TStr name) { mAssets.erase(name); }

void TAssetManager::ReleaseAll() {
  for (auto it = mAssets.begin(); it != mAssets.end();) {
    // The lock keeps the asset alive for the call.
    if (std::shared_ptr<TAsset> asset = it->second.lock()) {
      asset->Release();
      ++it;
    } else {
      it = mAssets.erase(it);
    }
  }
}

void TAssetManager::RestoreAll() {
  for (auto& entry : mAssets) {
    if (std::shared_ptr<TAsset> asset = entry.second.lock()) asset->Restore();
  }
}

TStr TAssetManager::Dump() const {
  TStr report("\nAsset Dump:\n");
  for (const auto& entry : mAssets) {
    std::shared_ptr<TAsset> asset = entry.second.lock();
    if (!asset) continue;
    report += TStr::Format("  %s: %s", entry.first.CStr(), asset->GetClassName());
    report += asset->DumpDetails();
    report += "\n";
  }
  return report;
}
