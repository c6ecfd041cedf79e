/*
 * Maps names to weak references, so a look-up shares an asset somebody still holds and the map
 * itself keeps none alive. Look-ups and additions can grow the map, so both may trigger a sweep of
 * dead entries; the release and restore walks hold sweeping off. Forgetting a changed asset drops
 * only its entries.
 */
#include "core/files/asset.h"

#include <algorithm>
#include <unordered_map>

static TAssetManager* sAssetManager = nullptr;

TAssetManager* GetAssetManager() { return sAssetManager; }
void SetAssetManager(TAssetManager* manager) { sAssetManager = manager; }

std::shared_ptr<TAsset> TAssetManager::Find(TStr name) {
  // Indexing inserts an empty entry for an unknown name. Taking the lock before the sweep keeps a
  // found asset's entry from expiring in between.
  std::shared_ptr<TAsset> asset = mAssets[name].lock();
  SweepWhenGrown();
  return asset;
}

void TAssetManager::Add(TStr name, const std::shared_ptr<TAsset>& asset) {
  mAssets[name] = asset;
  SweepWhenGrown();
}

void TAssetManager::SweepWhenGrown() {
  // An asset released or restored may look up others: the walk's place must stay.
  if (mAssets.size() < mSweepAt || mWalking) return;
  std::erase_if(mAssets, [](const auto& entry) { return entry.second.expired(); });
  // Sized from the survivors: 200 left put the next sweep at 400 entries, 100 left at 256.
  mSweepAt = std::max(kLeastSweep, 2 * mAssets.size());
}

void TAssetManager::Remove(TStr name) { mAssets.erase(name); }

void TAssetManager::ReleaseAll() {
  mWalking = true;
  for (auto it = mAssets.begin(); it != mAssets.end();) {
    // The lock keeps the asset alive for the call.
    if (std::shared_ptr<TAsset> asset = it->second.lock()) {
      asset->Release();
      ++it;
    } else {
      it = mAssets.erase(it);
    }
  }
  mWalking = false;
}

void TAssetManager::RestoreAll() {
  mWalking = true;
  for (auto& entry : mAssets) {
    if (std::shared_ptr<TAsset> asset = entry.second.lock()) asset->Restore();
  }
  mWalking = false;
}

i32 TAssetManager::ForgetChanged() {
  // An asset kept under several names (a texture under the registry's key and its own) is
  // asked once.
  std::unordered_map<const TAsset*, bool> current;
  i32 gone = 0;
  for (auto it = mAssets.begin(); it != mAssets.end();) {
    const std::shared_ptr<TAsset> asset = it->second.lock();
    if (!asset) {
      // Dead entries wait for a sweep and do not count as gone.
      ++it;
      continue;
    }
    const auto [known, fresh] = current.try_emplace(asset.get(), true);
    // Replaces the placeholder true. A second name reuses the answer, so a changed asset under two
    // names adds 2 to gone.
    if (fresh) known->second = asset->GetOrigin().IsCurrent();
    if (known->second) {
      ++it;
    } else {
      it = mAssets.erase(it);
      ++gone;
    }
  }
  return gone;
}

TStr TAssetManager::Dump() const {
  TStr report("\nAsset Dump:\n");
  // Lines come in name order; with nothing alive only the heading is returned.
  for (const auto& entry : mAssets) {
    std::shared_ptr<TAsset> asset = entry.second.lock();
    if (!asset) continue;
    report += TStr::Format("  %s: %s", entry.first.CStr(), asset->GetClassName());
    report += asset->DumpDetails();
    report += "\n";
  }
  return report;
}
