/*
 * Tests TSimpleHttp against loopback servers: how requests are formed, how replies reach memory or
 * a file, size limits, deadlines, cancelling, certificates and the ports connected to. A test sets
 * the URL and parameters, calls Start and then polls the status, because the transfer runs on a
 * worker. Settings such as the authority file and the deadline are put into gSettings before the
 * request starts. Workers can outlive their TSimpleHttp for a moment, so the fixture waits at the
 * end of a test until none is left.
 */
#include "win/online/simplehttp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../files/filetestutil.h"
#include "core/base/settingsstore.h"
#include "loopbackserver.h"
#include "nettestutil.h"
#include "platform/inet/wininet_test_config.h"

namespace {

TLoopbackReply Reply(const std::string& body) {
  TLoopbackReply reply;
  reply.mBody = body;
  return reply;
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated. The bytes may
// include zeros, which catches code that treats a reply as a C string.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen() & 0xFF);
  return s;
}

// Reads the status again after the wait, so a request that takes too long shows up as kHttpRunning
// in the caller's check instead of hanging the test.
i32 Finish(TSimpleHttp& http, int timeoutMs = 10000) {
  WaitFor([&] { return http.GetStatus() != kHttpRunning; }, timeoutMs);
  return http.GetStatus();
}

// "<null>" tells missing contents from an empty reply, which gives "". The length comes from
// GetBytesRead, so zero bytes inside the reply are kept.
std::string Contents(TSimpleHttp& http) {
  const u8* data = http.GetContents();
  return data ? std::string(reinterpret_cast<const char*>(data), http.GetBytesRead()) : std::string("<null>");
}

// The count of live requests is shared by all TSimpleHttp objects, so a worker left over from one
// test would also upset the counts in the next.
class SimpleHttpTest : public TFileTest {
 protected:
  void TearDown() override {
    // Every worker has seen its owner go and freed its record.
    EXPECT_TRUE(WaitFor([] { return TSimpleHttp::CountLiveRequests() == 0; }));
    TFileTest::TearDown();
  }
};

TEST_F(SimpleHttpTest, StatusIsFailedBeforeAnyRequestAndAfterARefusedConnection) {
  TSimpleHttp http;
  EXPECT_EQ(http.GetStatus(), kHttpFailed);
  EXPECT_EQ(http.GetBytesRead(), 0u);
  EXPECT_EQ(http.GetContents(), nullptr);
  // The same object runs the GET and then the POST, so this also covers a new start after a
  // failure.
  for (bool post : {false, true}) {
    const std::string url = "http://127.0.0.1:" + std::to_string(TLoopbackServer::ClosedPort()) + "/x";
    http.SetUrl(url.c_str(), post, nullptr);
    http.Start(kHttpNoCacheWrite);
    EXPECT_EQ(Finish(http), kHttpFailed) << "post " << post;
    EXPECT_EQ(http.GetContents(), nullptr);
  }
  EXPECT_NE(LogText().find("Error creating connection"), std::string::npos) << LogText();
}

// The same object sends both requests. The second must not carry over the parameters "name" and
// "n" of the first.
TEST_F(SimpleHttpTest, GetParametersFollowTheUrlAndPostParametersFormTheBody) {
  TLoopbackServer server(false, [](const TLoopbackRequest&) { return Reply("ok"); });
  TSimpleHttp http;
  http.SetUrl(server.Url("/go/hiscore").c_str(), false, nullptr);
  http.AddParameter("name", "a b");
  http.AddParameter("n", 42);
  http.Start(kHttpNoCacheWrite);
  ASSERT_EQ(Finish(http), kHttpFinished);
  EXPECT_EQ(Contents(http), "ok");

  http.SetUrl(server.Url("/go/hiscore").c_str(), true, nullptr);
  http.AddParameter("lang", "en");
  http.AddParameter("score", "a+b/c=");
  http.Start(kHttpNoCacheWrite);
  ASSERT_EQ(Finish(http), kHttpFinished);

  // The server handles one connection at a time, so the list is in the order of sending: the GET
  // first, then the POST.
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].mMethod, "GET");
  // A space is sent as %20 in the query, not as a plus sign.
  EXPECT_EQ(requests[0].mTarget, "/go/hiscore?name=a%20b&n=42");
  EXPECT_EQ(requests[0].mBody, "");
  EXPECT_EQ(requests[1].mMethod, "POST");
  EXPECT_EQ(requests[1].mTarget, "/go/hiscore");
  // The plus, slash and equals sign in the value are escaped, so they cannot be taken for a space
  // or a separator when the form is decoded.
  EXPECT_EQ(requests[1].mBody, "lang=en&score=a%2Bb%2Fc%3D");
  EXPECT_EQ(requests[1].mHeaders["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[1].mHeaders["pragma"], "no-cache");
}

TEST_F(SimpleHttpTest, ChunkedSlowAndEmptyRepliesArriveWhole) {
  const std::string body = RandomBytes(70000, 1);
  struct Case {
    const char* label;
    TLoopbackReply reply;
  };
  std::vector<Case> cases;
  // 70000 bytes in pieces of 5000 make 14 chunks, so the body has to be put together from many
  // parts.
  cases.push_back({"chunked", Reply(body)});
  cases.back().reply.mChunked = true;
  cases.back().reply.mPieceSize = 5000;
  // Six pieces of 500 bytes, 40 ms apart: a pause between pieces must not be taken for the end of
  // the reply.
  cases.push_back({"slow", Reply(body.substr(0, 3000))});
  cases.back().reply.mPieceSize = 500;
  cases.back().reply.mPieceDelayMs = 40;
  cases.push_back({"empty", Reply("")});
  // Without a length or chunks, only the closing of the connection tells the client that the body
  // is complete.
  cases.push_back({"no length", Reply(body)});
  cases.back().reply.mNoContentLength = true;
  for (const Case& c : cases) {
    for (bool post : {false, true}) {
      TLoopbackServer server(false, [&](const TLoopbackRequest&) { return c.reply; });
      TSimpleHttp http;
      http.SetUrl(server.Url("/r").c_str(), post, nullptr);
      http.Start(0);
      ASSERT_EQ(Finish(http), kHttpFinished) << c.label;
      EXPECT_EQ(http.GetBytesRead(), c.reply.mBody.size()) << c.label;
      // Compared inside EXPECT_TRUE so that a failure does not print 70000 random bytes.
      EXPECT_TRUE(Contents(http) == c.reply.mBody) << c.label;
      // The bytes are followed by a zero byte.
      EXPECT_EQ(http.GetContents()[http.GetBytesRead()], 0) << c.label;
    }
  }
}

// Twenty pieces of 100 bytes with 30 ms before each take about 600 ms, which leaves time for the
// checks made while the request is running.
TEST_F(SimpleHttpTest, SlowReplyShowsItsProgressAndContentLengthWhileRunning) {
  TLoopbackReply reply = Reply(std::string(2000, 'x'));
  reply.mPieceSize = 100;
  reply.mPieceDelayMs = 30;
  TLoopbackServer server(false, [&](const TLoopbackRequest&) { return reply; });
  TSimpleHttp http;
  http.SetUrl(server.Url("/slow").c_str(), false, nullptr);
  http.Start(0);
  ASSERT_TRUE(WaitFor([&] { return http.GetBytesRead() > 0; }));
  EXPECT_EQ(http.GetStatus(), kHttpRunning);
  // Bytes are counted as they arrive, but the contents stay null until the request has finished.
  EXPECT_EQ(http.GetContents(), nullptr);
  EXPECT_EQ(http.GetContentLength(), 2000);
  ASSERT_EQ(Finish(http), kHttpFinished);
  // The content length is a value for the running transfer only; it is back at 0 once the request
  // has finished.
  EXPECT_EQ(http.GetContentLength(), 0);
  EXPECT_EQ(Contents(http), reply.mBody);
}

TEST_F(SimpleHttpTest, LargeReplyIsByteExactInMemoryAndInAFile) {
  // The 17 extra bytes make the size no multiple of the piece: 80 pieces of 65536 bytes and a last
  // one of 17.
  const std::string body = RandomBytes(5 * 1024 * 1024 + 17, 7);
  TLoopbackReply reply = Reply(body);
  reply.mPieceSize = 65536;
  TLoopbackServer server(false, [&](const TLoopbackRequest&) { return reply; });
  TSimpleHttp http;
  http.SetUrl(server.Url("/big").c_str(), false, nullptr);
  http.Start(0);
  ASSERT_EQ(Finish(http, 30000), kHttpFinished);
  EXPECT_TRUE(Contents(http) == body);

  mkdir(Path("user/downloads").c_str(), 0700);
  // An existing target shows that a finished download replaces the old file completely.
  WriteBytes(Path("user/downloads/big.bin"), "old contents");
  http.SetUrl(server.Url("/big").c_str(), false, "user:downloads/big.bin");
  http.Start(0);
  ASSERT_EQ(Finish(http), kHttpFinished);
  EXPECT_EQ(http.GetBytesRead(), body.size());
  EXPECT_TRUE(ReadBytes(Path("user/downloads/big.bin")) == body);
  EXPECT_EQ(FolderNames(Path("user/downloads")), (std::vector<std::string>{"big.bin"})) << "no temporary file";
}

TEST_F(SimpleHttpTest, ALinkPlantedBesideADownloadIsNeverFollowed) {
  TLoopbackServer server(false, [](const TLoopbackRequest&) { return Reply("downloaded"); });
  WriteBytes(Path("victim"), "not to be touched");
  // The link sits at the target's name with ".part" added. A download that opened this name and
  // followed the link would write into the victim.
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("user/get.bin.part").c_str()), 0);
  TSimpleHttp http;
  http.SetUrl(server.Url("/f").c_str(), false, "user:get.bin");
  http.Start(0);
  ASSERT_EQ(Finish(http), kHttpFinished);
  EXPECT_EQ(ReadBytes(Path("victim")), "not to be touched");
  struct stat st;
  // lstat describes the name itself; stat would follow a link and report the regular file behind
  // it.
  ASSERT_EQ(lstat(Path("user/get.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the target is a file of its own, not a link";
  EXPECT_EQ(ReadBytes(Path("user/get.bin")), "downloaded");
  // A link at the target's own name is refused: the victim stays as it is.
  unlink(Path("user/get.bin").c_str());
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("user/get.bin").c_str()), 0);
  http.SetUrl(server.Url("/f").c_str(), false, "user:get.bin");
  http.Start(0);
  EXPECT_EQ(Finish(http), kHttpFileError);
  EXPECT_EQ(ReadBytes(Path("victim")), "not to be touched");
}

// Both requests get the same 404 page. With a target file the status code makes the request fail,
// so an error page never replaces good data.
TEST_F(SimpleHttpTest, FileDownloadOfAnErrorPageFailsAndLeavesTheOldFile) {
  TLoopbackServer server(false, [](const TLoopbackRequest&) {
    TLoopbackReply reply = Reply("<html>missing</html>");
    reply.mStatus = 404;
    return reply;
  });
  WriteBytes(Path("user/keep.bin"), "kept");
  TSimpleHttp http;
  http.SetUrl(server.Url("/gone").c_str(), false, "user:keep.bin");
  http.Start(0);
  EXPECT_EQ(Finish(http), kHttpFailed);
  EXPECT_EQ(ReadBytes(Path("user/keep.bin")), "kept");
  // In memory the page is the reply: the caller reads it.
  http.SetUrl(server.Url("/gone").c_str(), false, nullptr);
  http.Start(0);
  EXPECT_EQ(Finish(http), kHttpFinished);
  EXPECT_EQ(Contents(http), "<html>missing</html>");
}

TEST_F(SimpleHttpTest, TargetFileThatCannotBeWrittenGivesTheFileStatus) {
  TLoopbackServer server(false, [](const TLoopbackRequest&) { return Reply("data"); });
  WriteBytes(Path("user/plain"), "a file, not a folder");
  // The first name needs a folder where a plain file stands; the second has no "user:" prefix.
  // Both must end in kHttpFileError, which lets a caller tell a file problem from a network one.
  for (const char* name : {"user:plain/x.bin", "nowhere.bin"}) {
    TSimpleHttp http;
    http.SetUrl(server.Url("/f").c_str(), false, name);
    http.Start(0);
    EXPECT_EQ(Finish(http), kHttpFileError) << name;
  }
}

// 5000 bytes against a limit of 4096: the request fails as a whole and does not hand out the part
// that would have fitted.
TEST_F(SimpleHttpTest, ReplyOverTheSizeLimitFails) {
  TLoopbackServer server(false, [](const TLoopbackRequest&) { return Reply(std::string(5000, 'y')); });
  TSimpleHttp http;
  http.SetMaxReplySize(4096);
  http.SetUrl(server.Url("/big").c_str(), true, nullptr);
  http.Start(0);
  EXPECT_EQ(Finish(http), kHttpFailed);
  EXPECT_EQ(http.GetContents(), nullptr);
}

TEST_F(SimpleHttpTest, DownloadOverTheSizeLimitFailsAndLeavesNoFile) {
  // 3 MiB in 48 pieces is far over the limit of 1000 bytes set below.
  TLoopbackReply reply = Reply(std::string(3 * 1024 * 1024, 'z'));
  reply.mPieceSize = 65536;
  TLoopbackServer server(false, [&](const TLoopbackRequest&) { return reply; });
  mkdir(Path("user/downloads").c_str(), 0700);
  WriteBytes(Path("user/downloads/old.bin"), "old contents");
  // One target does not exist yet and the other does. After either round new.bin must still be
  // missing, old.bin unchanged and the ".part" file gone.
  for (const char* name : {"new.bin", "old.bin"}) {
    TSimpleHttp http;
    http.SetMaxReplySize(1000);
    http.SetUrl(server.Url("/big").c_str(), false, (std::string("user:downloads/") + name).c_str());
    http.Start(0);
    EXPECT_EQ(Finish(http), kHttpFailed) << name;
    // The count stays within the limit even though a single piece from the server is much larger.
    EXPECT_LE(http.GetBytesRead(), 1000u) << name;
    EXPECT_FALSE(PathExists(Path("user/downloads/new.bin"))) << name;
    EXPECT_EQ(ReadBytes(Path("user/downloads/old.bin")), "old contents") << name;
    EXPECT_FALSE(PathExists(Path(std::string("user/downloads/") + name + ".part"))) << name;
  }
  // Within the limit the same download arrives.
  TSimpleHttp http;
  // The limit is inclusive: a reply of exactly this size is accepted.
  http.SetMaxReplySize(reply.mBody.size());
  http.SetUrl(server.Url("/big").c_str(), false, "user:downloads/new.bin");
  http.Start(0);
  ASSERT_EQ(Finish(http, 30000), kHttpFinished);
  EXPECT_TRUE(ReadBytes(Path("user/downloads/new.bin")) == reply.mBody);
}

TEST_F(SimpleHttpTest, CancelEndsTheWorkerWhileItWaitsForBytes) {
  // The server sends the headers and then nothing: the worker is inside its wait for body
  // bytes when the owner goes, and must not stay there until the stall limit (a minute).
  TLoopbackReply hold;
  // With mHold the server adds no length itself, so the extra header below is the only one and
  // announces a body that never comes.
  hold.mHold = true;
  hold.mExtraHeaders = {"Content-Length: 100"};  // shows when the headers are in
  TLoopbackServer server(false, [&](const TLoopbackRequest&) { return hold; });
  // A held reply keeps its server busy until that server stops, so the TLS case needs one of its
  // own.
  TLoopbackServer secure(true, [&](const TLoopbackRequest&) { return hold; });
  // Without this authority the handshake would fail and the worker would never reach the wait for
  // body bytes.
  gSettings[kSettingHttpCaFile] = secure.CertificateFile().c_str();
  for (const std::string& url : {server.Url("/hold"), secure.Url("/hold")}) {
    {
      // The inner scope is the point of the test: leaving it destroys the object, and that is the
      // cancel.
      TSimpleHttp http;
      http.SetUrl(url.c_str(), false, nullptr);
      http.Start(0);
      // The second condition ends the wait early if the request has already died, so the status
      // check below reports it without the full timeout.
      ASSERT_TRUE(WaitFor([&] { return http.GetContentLength() > 0 || TSimpleHttp::CountLiveRequests() == 0; }))
          << url;
      EXPECT_EQ(http.GetStatus(), kHttpRunning) << url;
    }
    EXPECT_TRUE(WaitFor([] { return TSimpleHttp::CountLiveRequests() == 0; }, 5000)) << url;
  }
  gSettings.erase(kSettingHttpCaFile);
}

TEST_F(SimpleHttpTest, CancelAndDeadlineHoldWhileTheServerHoldsTheReplysHeaders) {
  // The server takes the request and answers nothing: the worker waits for the headers,
  // for every method and scheme.
  TLoopbackReply hold;
  hold.mHoldHeaders = true;
  struct TCase {
    const char* mName;
    bool mSecure, mPost;
  } cases[] = {{"http GET", false, false}, {"http POST", false, true}, {"https GET", true, false},
               {"https POST", true, true}};
  // Makes a server that never answers and, for TLS, names its certificate as the trusted
  // authority. It is held by pointer because a server, with its thread and mutex, cannot be moved.
  // The handler refers to hold, which is declared earlier and so outlives the servers.
  auto serve = [&](bool secure) {
    auto server = std::make_unique<TLoopbackServer>(secure, [&](const TLoopbackRequest&) { return hold; });
    if (secure) gSettings[kSettingHttpCaFile] = server->CertificateFile().c_str();
    return server;
  };
  // A cancel ends the worker at once (within a second: the bound only catches a hang).
  for (const TCase& c : cases) {
    auto server = serve(c.mSecure);
    {
      TSimpleHttp http;
      http.SetUrl(server->Url("/hold").c_str(), c.mPost, nullptr);
      http.Start(0);
      // The server records a request before it starts holding, so from here on the worker can only
      // be waiting for headers.
      ASSERT_TRUE(WaitFor([&] { return server->Requests().size() == 1; })) << c.mName;
      EXPECT_EQ(http.GetStatus(), kHttpRunning) << c.mName;
    }
    EXPECT_TRUE(WaitFor([] { return TSimpleHttp::CountLiveRequests() == 0; }, 1000)) << c.mName;
  }
  // The deadline counts from the start: 3 s fails every request within 4 s. The four
  // run side by side, each against a server of its own.
  gSettings[kSettingHttpDeadline] = "3";
  // Declared before the requests, so the servers are destroyed after them and are still there when
  // the requests go.
  std::vector<std::unique_ptr<TLoopbackServer>> servers;
  std::vector<std::unique_ptr<TSimpleHttp>> requests;
  for (const TCase& c : cases) {
    servers.push_back(serve(c.mSecure));
    requests.push_back(std::make_unique<TSimpleHttp>());
    requests.back()->SetUrl(servers.back()->Url("/hold").c_str(), c.mPost, nullptr);
    requests.back()->Start(0);
  }
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(Finish(*requests[i], 4000), kHttpFailed) << cases[i].mName;
  gSettings.erase(kSettingHttpDeadline);
  gSettings.erase(kSettingHttpCaFile);
}

// Ten bytes at one a second need about 10 s, against a deadline of 2 s. Bytes keep arriving, so
// only a limit on the whole request can end it.
TEST_F(SimpleHttpTest, ReplyTricklingPastTheDeadlineFailsAsAStalledOne) {
  TLoopbackReply trickle = Reply("0123456789");
  trickle.mPieceSize = 1;
  trickle.mPieceDelayMs = 1000;  // fast enough for the stall limit, never ending in time
  TLoopbackServer server(false, [&](const TLoopbackRequest&) { return trickle; });
  gSettings[kSettingHttpDeadline] = "2";
  // The cast gives the null entry the same type as the string, which a braced list in a loop
  // needs. Null means a reply in memory, the name a download to a file.
  for (const char* file : {static_cast<const char*>(nullptr), "user:trickle.bin"}) {
    TSimpleHttp http;
    http.SetUrl(server.Url("/slow").c_str(), false, file);
    http.Start(0);
    EXPECT_EQ(Finish(http, 8000), kHttpFailed) << (file ? file : "memory");
    // Fewer than ten bytes shows that the request ended in the middle of the reply.
    EXPECT_LT(http.GetBytesRead(), 10u);
    EXPECT_FALSE(PathExists(Path("user/trickle.bin")));
  }
  gSettings.erase(kSettingHttpDeadline);
}

// The first part cancels by destroying the object, the second by calling Start again on the same
// one.
TEST_F(SimpleHttpTest, DestroyingOrRestartingCancelsARunningRequestAndItsWorkerFreesItself) {
  TLoopbackReply hold;
  hold.mHold = true;
  TLoopbackServer server(false, [&](const TLoopbackRequest& r) { return r.mTarget == "/hold" ? hold : Reply("second"); });
  {
    TSimpleHttp http;
    http.SetUrl(server.Url("/hold").c_str(), false, nullptr);
    http.Start(0);
    // Waits until the server has the request, so that the cancel hits a transfer under way and not
    // one still connecting.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
    EXPECT_EQ(http.GetStatus(), kHttpRunning);
  }
  // The held reply goes on; the worker sees the cancel and ends.
  EXPECT_TRUE(WaitFor([] { return TSimpleHttp::CountLiveRequests() == 0; }));
  server.Stop();

  // A stopped server cannot be started again, so the second part gets a new one.
  TLoopbackServer other(false, [&](const TLoopbackRequest& r) { return r.mTarget == "/hold" ? hold : Reply("second"); });
  // A restart while the first request is held: the first one's worker, cancelled, ends
  // while the second is still running (its record is the one left). The server answers
  // one connection at a time, so the second request waits behind the held one. The
  // requests' addresses say nothing here: a freed record's place may be the next one's.
  TSimpleHttp http;
  http.SetUrl(other.Url("/hold").c_str(), false, nullptr);
  ASSERT_NE(http.Start(0), nullptr);
  ASSERT_TRUE(WaitFor([&] { return other.Requests().size() == 1; }));
  // The URL is unchanged, so this asks for "/hold" again. The call itself must drop the first
  // request, which would otherwise stay live beside the new one.
  ASSERT_NE(http.Start(0), nullptr);
  EXPECT_TRUE(WaitFor([] { return TSimpleHttp::CountLiveRequests() == 1; })) << "the first request's worker ended";
  EXPECT_EQ(TSimpleHttp::CountLiveRequests(), 1);
  EXPECT_EQ(http.GetStatus(), kHttpRunning);
  // Stop ends the held reply and the accept loop and closes the listening socket. The second
  // request is then left without an answer, so it has to fail and not go on running.
  other.Stop();
  EXPECT_EQ(Finish(http), kHttpFailed);  // the server went away before answering
}

TEST_F(SimpleHttpTest, HttpsVerifiesTheCertificateUnlessItsAuthorityIsTrusted) {
  TLoopbackServer server(true, [](const TLoopbackRequest& r) { return Reply("secure " + r.mMethod + " " + r.mBody); });
  // No authority is set yet, so the self-signed certificate must be refused for both methods.
  for (bool post : {false, true}) {
    TSimpleHttp http;
    http.SetUrl(server.Url("/s").c_str(), post, nullptr);
    http.AddParameter("a", "1");
    http.Start(kHttpIgnoreCertName);  // asking to skip the name check changes nothing
    EXPECT_EQ(Finish(http), kHttpFailed) << "untrusted, post " << post;
  }
  // The certificate is its own authority, so naming its file is enough for the same requests to
  // succeed.
  gSettings[kSettingHttpCaFile] = server.CertificateFile().c_str();
  for (bool post : {false, true}) {
    TSimpleHttp http;
    http.SetUrl(server.Url("/s").c_str(), post, nullptr);
    http.AddParameter("a", "1");
    http.Start(kHttpNoCacheWrite);
    ASSERT_EQ(Finish(http), kHttpFinished) << "post " << post;
    // The handler sends back the method and body. For the GET the parameter went into the query,
    // so nothing follows the last space.
    EXPECT_EQ(Contents(http), post ? "secure POST a=1" : "secure GET ");
  }
  // The certificate names 127.0.0.1 and localhost, not this host name.
  const std::string other = "https://127.0.0.2:" + std::to_string(server.Port()) + "/s";
  TSimpleHttp http;
  http.SetUrl(other.c_str(), false, nullptr);
  http.Start(kHttpIgnoreCertName);
  EXPECT_EQ(Finish(http), kHttpFailed);
}

TEST_F(SimpleHttpTest, SecureUrlWithoutPortConnectsTo443AlsoAfterAnInvalidInternetHandle) {
  // The result is dropped: this clears connects noted earlier, so that the counts below are those
  // of this test.
  QoInetTakeConnects();
  // Makes the next connect fail with an invalid handle. That error is answered with a second
  // attempt, so one request gives two connects, and both must go to port 443.
  QoInetFailNextConnects(1, ERROR_INVALID_HANDLE);
  TSimpleHttp http;
  http.SetUrl("https://127.0.0.1/go/hiscore", true, nullptr);
  http.Start(0);
  EXPECT_EQ(Finish(http), kHttpFailed);  // nothing listens on 443 here
  auto connects = QoInetTakeConnects();
  ASSERT_EQ(connects.size(), 2u);
  for (auto& c : connects) {
    EXPECT_EQ(c.first, "127.0.0.1");
    EXPECT_EQ(c.second, 443);
  }
  // A plain POST without a port goes to 80; other errors get no second attempt.
  QoInetFailNextConnects(1, ERROR_INTERNET_CANNOT_CONNECT);
  http.SetUrl("http://127.0.0.1/go/hiscore", true, nullptr);
  http.Start(0);
  EXPECT_EQ(Finish(http), kHttpFailed);
  connects = QoInetTakeConnects();
  // A single connect shows that this error was not tried again.
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].second, 80);
  // 12029 is the number of ERROR_INTERNET_CANNOT_CONNECT, so the log names the error that was
  // injected.
  EXPECT_NE(LogText().find("Error creating connection (POST) 12029"), std::string::npos) << LogText();
}

}  // namespace
