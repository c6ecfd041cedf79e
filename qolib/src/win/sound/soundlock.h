// TSoundLock: the scoped hold of the sound manager's lock that every stream, data-source
// and sound operation takes. Without a manager it does nothing.
#pragma once

class TSoundManagerData;

class TSoundLock {
 public:
  TSoundLock();
  ~TSoundLock();
  TSoundLock(const TSoundLock&) = delete;
  TSoundLock& operator=(const TSoundLock&) = delete;

 private:
  // What was locked, so that exactly that is unlocked even if the manager went meanwhile.
  TSoundManagerData* mLocked;
};
