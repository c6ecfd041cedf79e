// TSoundCallBack: what users derive to hear when a sound of an instance has finished.
// Destroying a callback detaches it from the instances that would report to it.
#pragma once

#include <map>
#include <memory>

class TSound;
class TSoundInstance;

class TSoundCallBack {
 public:
  TSoundCallBack();
  virtual ~TSoundCallBack();
  TSoundCallBack(const TSoundCallBack&) = delete;
  TSoundCallBack& operator=(const TSoundCallBack&) = delete;

  // On the main thread. `next` is the follow-up sound now playing, if any.
  virtual void OnFinished(std::shared_ptr<TSoundInstance> instance, std::shared_ptr<TSound> next) = 0;

 private:
  friend class TSound;
  friend class TSoundData;

  void Add(const std::shared_ptr<TSoundInstance>& instance);

  std::map<const TSoundInstance*, std::weak_ptr<TSoundInstance>>* mInstances;
};
