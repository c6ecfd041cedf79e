// TSound: a named sound asset (one file in one group, loaded or streamed) and its data,
// which streams tell when the sound has finished on them.
#pragma once

#include <map>
#include <memory>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"
#include "core/files/asset.h"
#include "win/sound/streamnotify.h"

class TSound;
class TSoundCallBack;
class TSoundDataSource;
class TSoundInstance;

class TSoundData : public TStreamNotify {
 public:
  // Main thread: the sound has finished on `stream`.
  void Notify(TSoundStream* stream) override;

  std::map<const TSoundInstance*, std::weak_ptr<TSoundInstance>> mInstances;
  std::shared_ptr<TSoundDataSource> mSource;
  i32 mGroup = 0;
  TStr mName;
  TSound* mOwner = nullptr;
};

class TSound : public TAsset {
  QO_ASSET_CLASS(TSound, TAsset)

 public:
  TSound();
  ~TSound() override;

  // Finds or makes the sound for "name[?options]" (the option "group=N" overrides the
  // group); null for an empty text or when no file is found.
  static std::shared_ptr<TSound> Get(TStr spec, bool preload, i32 group);
  static std::shared_ptr<TSound> Find(TStr key);
  static std::shared_ptr<TSound> Create(TStr key);
  // The asset key: "<name>;<preload 0/1>;<group>".
  static TStr MakeKey(const TStr& name, bool preload, i32 group);

  std::shared_ptr<TSoundInstance> Play(bool looping);
  bool StopInstance(const std::shared_ptr<TSoundInstance>& instance);
  bool StopAll();
  // With `next`: queue it to follow without a gap (and tell `callback` of each finish).
  // Without: detach (no callback) or tell `callback` when the current sound ends.
  void SetFollowUp(const std::shared_ptr<TSoundInstance>& instance, TSoundCallBack* callback,
                   const std::shared_ptr<TSound>& next);

  const std::shared_ptr<TSoundData>& GetData() const { return mData; }

 private:
  std::shared_ptr<TSoundData> mData;
};

// The sound an asset is (sharing its owner), or empty for null and for other classes.
std::shared_ptr<TSound> AssetToSound(TAsset* asset);
