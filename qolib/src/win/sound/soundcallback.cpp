#include "win/sound/soundcallback.h"

#include <vector>

#include "win/sound/sound.h"
#include "win/sound/soundinstance.h"
#include "win/sound/soundlock.h"

TSoundCallBack::TSoundCallBack()
    : mInstances(new std::map<const TSoundInstance*, std::weak_ptr<TSoundInstance>>()) {}

TSoundCallBack::~TSoundCallBack() {
  TSoundLock lock;
  std::vector<std::shared_ptr<TSoundInstance>> live;
  for (auto& [key, weak] : *mInstances) {
    if (std::shared_ptr<TSoundInstance> instance = weak.lock()) live.push_back(instance);
  }
  for (const std::shared_ptr<TSoundInstance>& instance : live) {
    // Only instances that still report here: another callback may have taken over.
    if (instance->mCallback != this) continue;
    instance->SetFollowUp(nullptr, nullptr);
    // Without a live sound the detach above cannot reach the instance.
    instance->mCallback = nullptr;
    instance->mNextSound.reset();
  }
  delete mInstances;
}

void TSoundCallBack::Add(const std::shared_ptr<TSoundInstance>& instance) {
  // Instances that are gone leave here, so a long-lived callback does not grow.
  std::erase_if(*mInstances, [](const auto& entry) { return entry.second.expired(); });
  (*mInstances)[instance.get()] = instance;
}
