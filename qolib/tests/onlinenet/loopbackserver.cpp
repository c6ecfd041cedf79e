/*
 * Runs a small HTTP/1.1 server inside the test process. A background thread polls the listening
 * socket, takes one connection, reads one request from it, asks the test's handler for the reply,
 * writes that and closes. The socket is already listening when the constructor returns, so a
 * client can connect at once. Plain and TLS connections share the same request code through
 * TChannel. mStop is how the owner reaches the thread: the accept loop, the held replies and the
 * loop over body pieces look at it, which lets Stop join. mLock guards the list of recorded
 * requests.
 */
#include "loopbackserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "testfolder.h"

namespace {

// The certificate is passed as issuer and subject alike because it signs itself. The "hash" key
// identifier is computed from the public key, so the key must be set before this is called. An
// extension that cannot be built is left out. X509_add_ext stores a copy, which is why ext is
// freed here.
void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// A self-signed certificate for 127.0.0.1 and localhost, which is also its own authority.
SSL_CTX* MakeContext(const std::string& certPath) {
  EVP_PKEY* key = EVP_EC_gen("prime256v1");
  X509* cert = X509_new();
  // X.509 versions count from zero: 2 means version 3, the one that has extensions.
  X509_set_version(cert, 2);
  // The mask keeps the low 31 bits of the clock, so the serial number cannot be negative.
  ASN1_INTEGER_set(X509_get_serialNumber(cert), long(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFFF));
  // Validity starts an hour in the past, so a small clock difference does not make the certificate
  // "not yet valid".
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert, NID_key_usage, "critical,keyCertSign,digitalSignature");
  AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  AddExtension(cert, NID_subject_key_identifier, "hash");
  // Signing comes last: the signature covers the names, dates, key and extensions set above.
  X509_sign(cert, key, EVP_sha256());
  FILE* f = fopen(certPath.c_str(), "w");
  if (f) {
    PEM_write_X509(f, cert);
    fclose(f);
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to the certificate and the key, so the local ones are
  // released.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ctx;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Reading and writing over a plain socket or a TLS session.
struct TChannel {
  int fd;
  // Null for a plain connection, which alone decides the calls below. The channel owns neither
  // handle.
  SSL* ssl;
  int Read(char* buf, int n) { return ssl ? SSL_read(ssl, buf, n) : int(recv(fd, buf, size_t(n), 0)); }
  bool Write(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      // A send may take only part of the data, so done moves on by what was accepted. MSG_NOSIGNAL
      // makes a plain send to a client that has gone return an error instead of raising SIGPIPE,
      // which by default ends the process.
      int n = ssl ? SSL_write(ssl, data.data() + done, int(data.size() - done))
                  : int(send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL));
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
};

}  // namespace

TLoopbackServer::TLoopbackServer(bool tls, THandler handler) : mTls(tls), mHandler(std::move(handler)) {
  if (mTls) {
    mCertFolder = MakeTestFolder("certificate");
    mCertFile = (mCertFolder / "server.pem").string();
    mContext = MakeContext(mCertFile);
  }
  mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
  addr.sin_port = 0;
  bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(mListen, 16);
  socklen_t len = sizeof addr;
  getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len);
  mPort = ntohs(addr.sin_port);
  // The thread starts last because Serve reads mListen and mContext without a lock.
  mThread = std::thread([this] { Serve(); });
}

TLoopbackServer::~TLoopbackServer() {
  // The thread must have ended before the context it uses is freed.
  Stop();
  if (mContext) SSL_CTX_free(static_cast<SSL_CTX*>(mContext));
  if (!mCertFolder.empty()) std::filesystem::remove_all(mCertFolder);
}

// Joins before closing, so Serve never polls a closed descriptor. The two checks let the
// destructor call this again after a test has already done so.
void TLoopbackServer::Stop() {
  mStop = true;
  if (mThread.joinable()) mThread.join();
  if (mListen >= 0) close(mListen);
  mListen = -1;
}

std::string TLoopbackServer::Url(const std::string& path) const {
  return std::string(mTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(mPort) + path;
}

std::vector<TLoopbackRequest> TLoopbackServer::Requests() {
  // The result is a copy made under the lock, so a test can look at it while the thread goes on
  // appending.
  std::lock_guard<std::mutex> lock(mLock);
  return mRequests;
}

int TLoopbackServer::ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

void TLoopbackServer::Serve() {
  while (!mStop) {
    pollfd p{mListen, POLLIN, 0};
    // The 50 ms limit bounds how long an idle server takes to notice mStop.
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A silent client would otherwise block the only thread: after five seconds a read or write
    // gives up.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    HandleConnection(fd);
    close(fd);
  }
}

void TLoopbackServer::HandleConnection(int fd) {
  SSL* ssl = nullptr;
  if (mTls) {
    ssl = SSL_new(static_cast<SSL_CTX*>(mContext));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) <= 0) {  // e.g. the client refused the certificate
      SSL_free(ssl);
      // The same thread serves the next connection, so the failed handshake's errors are cleared
      // from its queue.
      ERR_clear_error();
      return;
    }
  }
  TChannel channel{fd, ssl};
  std::string data;
  char buf[16384];
  size_t headerEnd;
  // A read may run past the blank line; those bytes are the start of the body and are picked up
  // below. If the client closes first, headerEnd stays npos and no request is recorded.
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    int n = channel.Read(buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, size_t(n));
  }
  if (headerEnd != std::string::npos) {
    TLoopbackRequest request;
    std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    request.mMethod = first.substr(0, sp1);
    // For "GET /x?n=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4: "/x?n=1".
    request.mTarget = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(pos, end - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t v = line.find_first_not_of(' ', colon + 1);
        request.mHeaders[Lower(line.substr(0, colon))] = v == std::string::npos ? "" : line.substr(v);
      }
      pos = end + 2;
    }
    size_t want = request.mHeaders.count("content-length") ? std::strtoul(request.mHeaders["content-length"].c_str(), nullptr, 10) : 0;
    request.mBody = data.substr(headerEnd + 4);
    while (request.mBody.size() < want) {
      int n = channel.Read(buf, sizeof buf);
      if (n <= 0) break;
      request.mBody.append(buf, size_t(n));
    }
    {
      // Recorded before the handler runs and before any hold, so a test can wait for Requests() to
      // grow while the reply is still held back.
      std::lock_guard<std::mutex> lock(mLock);
      mRequests.push_back(request);
    }
    TLoopbackReply reply = mHandler(request);
    while (reply.mHoldHeaders && !mStop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string out = "HTTP/1.1 " + std::to_string(reply.mStatus) + " " + Reason(reply.mStatus) + "\r\n";
    out += "Connection: close\r\n";
    // A held reply gets no length of its own, so a test can announce one through mExtraHeaders.
    // With neither length nor chunks, the closing connection marks the end of the body.
    if (reply.mChunked) out += "Transfer-Encoding: chunked\r\n";
    else if (!reply.mNoContentLength && !reply.mHold) out += "Content-Length: " + std::to_string(reply.mBody.size()) + "\r\n";
    for (const std::string& h : reply.mExtraHeaders) out += h + "\r\n";
    out += "\r\n";
    bool ok = !reply.mHoldHeaders && channel.Write(out);
    if (reply.mHold) {
      while (ok && !mStop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      size_t piece = reply.mPieceSize ? reply.mPieceSize : (reply.mBody.empty() ? 1 : reply.mBody.size());
      for (size_t at = 0; ok && at < reply.mBody.size() && !mStop; at += piece) {
        if (reply.mPieceDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(reply.mPieceDelayMs));
        std::string part = reply.mBody.substr(at, piece);
        if (reply.mChunked) {
          char size[32];
          // The chunk size is in hexadecimal: 5000 bytes are announced as "1388".
          snprintf(size, sizeof size, "%zx\r\n", part.size());
          part = size + part + "\r\n";
        }
        ok = channel.Write(part);
      }
      if (ok && reply.mChunked) channel.Write("0\r\n\r\n");
    }
  }
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
}
