// TAsset: base of every shared, loadable resource (textures, sounds, compiled scripts,
// models), and TAssetManager, which finds a live asset by name without keeping it alive.
//
// Class ids need no run-time type information: each class's ClassId() returns the
// address of a static owned by that class, and IsA answers for the class and its bases.
#pragma once

#include <map>
#include <memory>

#include "core/base/tstr.h"
#include "core/files/assetorigin.h"

typedef const void* TAssetClassId;

class TAsset : public std::enable_shared_from_this<TAsset> {
 public:
  virtual const char* GetClassName() const { return "TAsset"; }
  virtual bool IsA(TAssetClassId id) const { return id == ClassId(); }
  virtual ~TAsset() {}
  virtual void Release() {}  // give up device resources before a display reset
  virtual void Restore() {}  // rebuild them afterwards
  // Extra text for the asset dump line (a texture: its size and memory use).
  virtual TStr DumpDetails() const { return TStr(); }
  // The files its load read; a loader notes them while a TAssetLoading of it lives.
  TAssetOrigin& GetOrigin() { return mOrigin; }
  const TAssetOrigin& GetOrigin() const { return mOrigin; }

  static TAssetClassId ClassId() {
    static const char sId = 0;
    return &sId;
  }

 private:
  TAssetOrigin mOrigin;
};

// Declares ClassId, GetClassName and IsA for an asset class derived from Base.
#define QO_ASSET_CLASS(Class, Base)                                              \
 public:                                                                         \
  static TAssetClassId ClassId() {                                               \
    static const char sId = 0;                                                   \
    return &sId;                                                                 \
  }                                                                              \
  const char* GetClassName() const override { return #Class; }                   \
  bool IsA(TAssetClassId id) const override { return id == ClassId() || Base::IsA(id); }

// A shared owner of the same object typed as T, or null when asset is null or not a T.
template <class T>
std::shared_ptr<T> AssetCast(const std::shared_ptr<TAsset>& asset) {
  if (!asset || !asset->IsA(T::ClassId())) return nullptr;
  return std::static_pointer_cast<T>(asset);
}

class TAssetManager {
 public:
  TAssetManager() {}
  virtual ~TAssetManager() {}
  TAssetManager(const TAssetManager&) = delete;
  TAssetManager& operator=(const TAssetManager&) = delete;

  // The live asset under the exact name, or null; an unknown name gets an empty entry.
  std::shared_ptr<TAsset> Find(TStr name);
  void Add(TStr name, const std::shared_ptr<TAsset>& asset);
  void Remove(TStr name);
  i32 GetCount() const { return (i32)mAssets.size(); }  // empty and expired entries too
  // Release on every live asset in name order; empty and expired entries are dropped.
  void ReleaseAll();
  void RestoreAll();
  // After the name space was mounted again (every mount calls it): the entries of live
  // assets a name of whose load now leads elsewhere (TAssetOrigin: a file changed, gone, or
  // there where a name was missed) go, so the next look-up of their names loads them as a
  // fresh start would; their holders keep the old objects until they ask again. One status
  // per real file read, no read. Returns how many entries went.
  i32 ForgetChanged();
  // "\nAsset Dump:\n" and a line "  <name>: <class><details>\n" per live asset.
  TStr Dump() const;

 private:
  // Entries of assets gone (and empty ones) keep their names, and an asset made together
  // with its count keeps its memory while an entry points at it: once the entries have
  // doubled since they were last swept, those go. Names made without end (a script's
  // option texts of one file, each a texture of its own) then hold no more than about
  // twice what is alive.
  void SweepWhenGrown();
  static constexpr size_t kLeastSweep = 256;

  std::map<TStr, std::weak_ptr<TAsset>> mAssets;
  size_t mSweepAt = kLeastSweep;
  bool mWalking = false;  // ReleaseAll or RestoreAll is going through the entries
};

// The platform's asset manager, or null while there is no platform. The platform
// registers its manager at start-up and null at teardown.
TAssetManager* GetAssetManager();
void SetAssetManager(TAssetManager* manager);
