#include "core/graphics/texturedecoder.h"

#include <condition_variable>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/graphics/codecs/imagesize.h"
#include "core/graphics/texturedataloader.h"
#include "core/script/scriptbudget.h"
#include "win/display/texturedata.h"

namespace {

// One decode. The loading thread owns all but the worker's part, which the worker alone
// touches from the queue until the job is in the done list; the worker never drops a
// job, so engine strings and charges are only ever released on the loading thread.
struct TJob {
  const TTextureData* data = nullptr;  // the texture it is for, or null once that went
  TTextureImage loaded;  // names and charge, from the load
  u8 askedFlags = 0;
  // Under the worker's lock: a job whose texture went is skipped unless it was begun.
  bool dropped = false;
  bool skipped = false;
  // The worker's part.
  TTextureDecodePlan plan;
  u8 flags = 0;
  TTextureImage decoded;
  TTextureDecodeError error;
  bool ok = false;
};
using TJobRef = std::shared_ptr<TJob>;

// Never destroyed: a program that ends with a decode under way does not wait for it.
class TWorker {
 public:
  void Push(const TJobRef& job) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mThreadId == std::thread::id()) {
        std::thread thread(&TWorker::Run, this);
        mThreadId = thread.get_id();
        thread.detach();
      }
      mQueue.push_back(job);
    }
    mWake.notify_all();
  }

  std::deque<TJobRef> TakeDone() {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::exchange(mDone, {});
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [&] { return mQueue.empty() && !mBusy; });
  }

  void Hold(int change) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mHolds += change;
    }
    mWake.notify_all();
  }

  // A job dropped takes its texture back; false when it was skipped.
  bool Drop(TJob& job, bool dropped) {
    std::lock_guard<std::mutex> lock(mMutex);
    job.dropped = dropped;
    return !job.skipped;
  }

  u64 GetDone() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDoneCount;
  }
  std::thread::id GetThreadId() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mThreadId;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
      mWake.wait(lock, [&] { return !mQueue.empty() && mHolds == 0; });
      TJobRef job = mQueue.front();
      mQueue.pop_front();
      if (job->dropped) {
        job->skipped = true;
        mDone.push_back(std::move(job));
        mIdle.notify_all();
        continue;
      }
      mBusy = true;
      lock.unlock();
      SetThreadImagePixelLimit(job->plan.maxPixels);
      job->ok = DecodeTextureImage(job->plan, &job->flags, &job->decoded, &job->error);
      lock.lock();
      mDone.push_back(std::move(job));
      ++mDoneCount;
      mBusy = false;
      mIdle.notify_all();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake, mIdle;
  std::deque<TJobRef> mQueue, mDone;
  std::thread::id mThreadId;
  int mHolds = 0;
  bool mBusy = false;
  u64 mDoneCount = 0;
};

TWorker& Worker() {
  static TWorker* worker = new TWorker;
  return *worker;
}

// The loading thread's view: decodes under way, those whose texture went, and the
// failures of those that ended.
std::map<const TTextureData*, TJobRef> gPending;
// A texture that went while decoded is often asked for again at once (a layer run again
// drops its state before it runs): the new texture takes the decode over.
std::vector<TJobRef> gOrphans;
std::map<const TTextureData*, TTextureFailure> gFailed;
int gAside = 0;

void GiveBackCharge(TJob& job) { TScriptBudget::ReleaseAsset(std::exchange(job.loaded.mCharged, 0)); }

}  // namespace

TSlowTexturesAside::TSlowTexturesAside() { ++gAside; }
TSlowTexturesAside::~TSlowTexturesAside() { --gAside; }
bool SlowTexturesGoAside() { return gAside > 0; }

static bool SameDecode(const TJob& job, const TTextureDecodePlan& plan, u8 flags) {
  return job.askedFlags == flags && job.plan.source == plan.source && job.plan.maskSource == plan.maskSource &&
         job.plan.env.needsSquareTextures == plan.env.needsSquareTextures && job.plan.maxPixels == plan.maxPixels &&
         job.plan.width == plan.width && job.plan.height == plan.height && job.plan.maskWidth == plan.maskWidth &&
         job.plan.maskHeight == plan.maskHeight;
}

void DecodeTextureAside(TTextureData* data, TTextureDecodePlan plan, u8 flags, TTextureImage* image) {
  ForgetTextureDecode(data);
  TJobRef job;
  for (auto it = gOrphans.begin(); it != gOrphans.end(); ++it)
    if (SameDecode(**it, plan, flags) && Worker().Drop(**it, false)) {
      job = *it;
      gOrphans.erase(it);
      break;
    }
  const bool adopted = job != nullptr;
  if (!adopted) {
    job = std::make_shared<TJob>();
    job->askedFlags = job->flags = flags;
    job->plan = std::move(plan);
  }
  job->data = data;
  std::swap(job->loaded.mFile, image->mFile);
  std::swap(job->loaded.mMaskFile, image->mMaskFile);
  job->loaded.mCharged = std::exchange(image->mCharged, 0);
  gPending[data] = job;
  if (!adopted) Worker().Push(job);
}

size_t FinishTextureDecodes() {
  size_t finished = 0;
  for (const TJobRef& job : Worker().TakeDone()) {
    // Its texture went while it was decoded, and none took it over: dropped.
    gOrphans.erase(std::remove(gOrphans.begin(), gOrphans.end(), job), gOrphans.end());
    const auto it = gPending.find(job->data);
    if (!job->data || it == gPending.end() || it->second != job) continue;
    gPending.erase(it);
    TTextureData* data = const_cast<TTextureData*>(job->data);
    ++finished;
    if (!job->ok) {
      const TStr& file = job->error.inMask ? job->loaded.mMaskFile : job->loaded.mFile;
      const i32 q = file.FindChar('?', kStrReverse);
      gFailed[data] = {job->error.problem, q >= 0 ? file.Substr(0, q) : file, job->error.width, job->error.height};
      // A texture without pixels holds nothing, whoever still holds the texture.
      GiveBackCharge(*job);
      ReleaseTextureCharge(data);
      continue;
    }
    std::swap(job->decoded.mFile, job->loaded.mFile);
    std::swap(job->decoded.mMaskFile, job->loaded.mMaskFile);
    job->decoded.mCharged = std::exchange(job->loaded.mCharged, 0);
    FillTextureData(data, job->flags, &job->decoded);
  }
  return finished;
}

bool IsTextureDecoding(const TTextureData* data) { return gPending.count(data) != 0; }

const TTextureFailure* GetTextureDecodeFailure(const TTextureData* data) {
  const auto it = gFailed.find(data);
  return it == gFailed.end() ? nullptr : &it->second;
}

void ForgetTextureDecode(const TTextureData* data) {
  gFailed.erase(data);
  const auto it = gPending.find(data);
  if (it == gPending.end()) return;
  TJobRef job = it->second;
  gPending.erase(it);
  GiveBackCharge(*job);
  job->data = nullptr;
  Worker().Drop(*job, true);
  gOrphans.push_back(job);
  // Names from another texture's load are not kept for the next.
  job->loaded.Reset();
}

void WaitForTextureDecodes() { Worker().WaitIdle(); }
u64 GetTextureDecodesDone() { return Worker().GetDone(); }
std::thread::id GetTextureDecodeThread() { return Worker().GetThreadId(); }

TTextureDecodeHold::TTextureDecodeHold() { Worker().Hold(1); }
TTextureDecodeHold::~TTextureDecodeHold() { Worker().Hold(-1); }
