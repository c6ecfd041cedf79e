// A loopback HTTP or HTTPS server for the network tests: 127.0.0.1, port 0, a
// self-signed certificate of its own. One connection at a time, on its own thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TLoopbackRequest {
  std::string mMethod;
  std::string mTarget;                         // path and query as sent
  std::map<std::string, std::string> mHeaders;  // names in lower case
  std::string mBody;
};

struct TLoopbackReply {
  int mStatus = 200;
  std::string mBody;
  std::vector<std::string> mExtraHeaders;
  bool mChunked = false;
  size_t mPieceSize = 0;  // 0: the body in one write
  int mPieceDelayMs = 0;  // pause before each piece
  bool mHold = false;     // sends the headers, then waits until the server stops
  bool mHoldHeaders = false;  // sends nothing and waits until the server stops
  bool mNoContentLength = false;
};

class TLoopbackServer {
 public:
  typedef std::function<TLoopbackReply(const TLoopbackRequest&)> THandler;

  explicit TLoopbackServer(bool tls, THandler handler);
  ~TLoopbackServer();

  int Port() const { return mPort; }
  std::string Url(const std::string& path) const;
  // The server certificate as a PEM file (the authority a client is told to trust).
  const std::string& CertificateFile() const { return mCertFile; }
  std::vector<TLoopbackRequest> Requests();
  void Stop();

  // A port on 127.0.0.1 that nothing listens on.
  static int ClosedPort();

 private:
  void Serve();
  void HandleConnection(int fd);

  bool mTls;
  THandler mHandler;
  int mListen = -1;
  int mPort = 0;
  std::filesystem::path mCertFolder;  // of this server alone
  std::string mCertFile;
  void* mContext = nullptr;  // SSL_CTX
  std::atomic<bool> mStop{false};
  std::mutex mLock;
  std::vector<TLoopbackRequest> mRequests;
  std::thread mThread;
};
