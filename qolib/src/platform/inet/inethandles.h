// The Internet stand-in's handle table: sessions, connections and requests behind opaque
// keys, shared with the thread that uses them while one call runs.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/inet/inettransfer.h"
#include "platform/inet/wininet.h"

enum TInetKind { kInetSession, kInetConnection, kInetRequest };

struct TInetObject {
  explicit TInetObject(TInetKind kind) : mKind(kind) {}
  virtual ~TInetObject() = default;
  const TInetKind mKind;
};

struct TInetSession : TInetObject {
  TInetSession() : TInetObject(kInetSession) {}
  std::string mAgent;
  std::atomic<INTERNET_STATUS_CALLBACK> mCallback{nullptr};
};

struct TInetConnection : TInetObject {
  TInetConnection() : TInetObject(kInetConnection) {}
  std::string mHost;
  INTERNET_PORT mPort = 0;
  bool mSecure = false;
};

struct TInetRequest : TInetObject {
  TInetRequest() : TInetObject(kInetRequest) {}
  TInetTransfer mTransfer;
};

HINTERNET InetAddHandle(std::shared_ptr<TInetObject> object);
// The object of a live handle of that kind; null with the last error set otherwise.
std::shared_ptr<TInetObject> InetFindHandle(HINTERNET handle, TInetKind kind);
bool InetRemoveHandle(HINTERNET handle);

template <typename T>
std::shared_ptr<T> InetFind(HINTERNET handle, TInetKind kind) {
  return std::static_pointer_cast<T>(InetFindHandle(handle, kind));
}
