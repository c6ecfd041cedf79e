// Character sources for the XML parser: an engine file or a memory buffer.
#pragma once

#include "core/base/tstr.h"

class TFile;

class TGetChar {
 public:
  virtual ~TGetChar() {}
  virtual i32 Unget(i32 c) = 0;  // step back one byte; returns c, or -1 when impossible
  virtual i32 GetChar() = 0;     // the next byte, -1 at the end
  virtual void Rewind() = 0;

  bool mStop = false;        // once set, the parser reads nothing more
  i32 mDepth = 0;            // element depth
  i32 mStopMode = 0;         // 0 read all, 1 stop when the root closes, 2 stop after one tag
  bool mAtEnd = false;       // the input ran out inside a tag
  bool mRootClosed = false;
  bool mTooDeep = false;     // parsing stopped at the nesting limit
};

class TGetCharFile : public TGetChar {
 public:
  explicit TGetCharFile(const char* name);  // opened in mode 0
  ~TGetCharFile() override;
  TGetCharFile(const TGetCharFile&) = delete;
  TGetCharFile& operator=(const TGetCharFile&) = delete;

  i32 Unget(i32 c) override;
  i32 GetChar() override;
  void Rewind() override;
  virtual void Reopen();
  TFile* GetFile() const { return mFile; }

 private:
  TFile* mFile;
  TStr mName;
};

class TGetCharString : public TGetChar {
 public:
  TGetCharString(const char* data, i32 length) : mData(data), mLength(length) {}
  i32 Unget(i32 c) override;
  i32 GetChar() override;
  void Rewind() override { mPos = 0; }
  i32 GetPosition() const { return mPos; }

 private:
  const char* mData;
  i32 mPos = 0;
  i32 mLength;
};
