// Read-only mappings of whole pack files, and the process-wide list of opened packs.
#pragma once

#include <memory>
#include <vector>

#include "core/base/tstr.h"

// One read-only memory mapping of a whole file.
class TFileMapData {
 public:
  TFileMapData() {}
  ~TFileMapData() { Close(); }
  TFileMapData(const TFileMapData&) = delete;
  TFileMapData& operator=(const TFileMapData&) = delete;

  // Drops a leading "::", takes the full path and maps the existing file read-only.
  bool Open(TStr path);
  void Close();
  const u8* GetView() const { return mView; }
  u32 GetSize() const { return mSize; }

 private:
  const u8* mView = nullptr;  // null when closed
  u32 mSize = 0;
};

// The record of one opened pack: a shared owner of its mapping (open entries hold
// further shares, so a reopened pack never pulls the bytes from under them) and the
// path it was opened by.
class TFileMapHandler {
 public:
  TFileMapHandler() : mData(std::make_shared<TFileMapData>()) {}
  virtual ~TFileMapHandler() {}

  bool Open(TStr path);
  void Close();
  const u8* GetView() const { return mData ? mData->GetView() : nullptr; }
  std::shared_ptr<TFileMapData> GetData() const { return mData; }
  TStr GetName() const { return mName; }

 private:
  std::shared_ptr<TFileMapData> mData;
  TStr mName;
};

// Position in the list = the pack index carried by "@" specs.
extern std::vector<std::unique_ptr<TFileMapHandler>> gPackFiles;

// The record for the index behind "@" in a spec, or null.
TFileMapHandler* FindPackRecord(const TStr& spec);
// The mapping, offset and size of a "@" spec's entry; false (logged) when the pack is
// unknown or not mapped, or the entry lies outside it.
bool FindPackEntry(const TStr& spec, std::shared_ptr<TFileMapData>* mapping, u32* offset, u32* size);
// The path the pack of a "@" spec was opened by, or empty for an unknown index.
TStr GetPackName(TStr spec);
