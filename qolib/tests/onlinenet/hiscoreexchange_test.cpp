// The high-score client against a loopback HTTPS service: categories, scores and
// submissions travel as the service expects them, and its replies are taken in.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../files/filetestutil.h"
#include "core/base/settingsstore.h"
#include "core/base/tcipher.h"
#include "loopbackserver.h"
#include "nettestutil.h"
#include "win/online/qohiscores.h"
#include "win/online/simplehttp.h"

namespace {

// The client enciphers with this key and Decipher reads with it, so both sides must use the same
// one.
const char kKey[] = "k3yText";

// Turns %XX back into its byte, so "Sky%20Game" becomes "Sky Game". A percent sign without two
// characters behind it is kept as it stands, and so is a plus sign. Two characters that are not
// hex digits would make std::stoi throw.
std::string FormDecode(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      out += char(std::stoi(value.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

// Splits at "&" and the first "=" before decoding, so an escaped separator inside a value does no
// harm. A part without "=" is skipped, and a repeated name keeps its last value.
std::map<std::string, std::string> Form(const std::string& body) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  // The last field has no "&" behind it, so its end is the end of the body. The start then moves
  // past the size and ends the loop.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(start, end - start);
    size_t eq = pair.find('=');
    if (eq != std::string::npos) fields[pair.substr(0, eq)] = FormDecode(pair.substr(eq + 1));
    start = end + 1;
  }
  return fields;
}

std::string Decipher(const std::string& base64) {
  TCipher cipher(kKey);
  return cipher.DecryptString(base64.c_str()).CStr();
}

// The service: answers each action as the real one would, and keeps what it deciphered.
class TFakeService {
 public:
  TLoopbackReply Answer(const TLoopbackRequest& request) {
    TLoopbackReply reply;
    auto form = Form(request.mBody);
    const std::string action = form["action"];
    if (action == "tables") {
      reply.mBody = "<hiscore><tables><table table=\"daily\" name=\"Daily\"/>"
                    "<table table=\"all\" name=\"All Time\"/></tables></hiscore>";
    } else if (action == "get") {
      // A missing field reads as empty here, so a request without a mode and one with an empty
      // mode get the same error.
      if (form["type"].empty()) {
        reply.mBody = "<hiscore><protocolError>Missing required parameter: type</protocolError></hiscore>";
      } else {
        reply.mBody = "<hiscore><scores>"
                      "<score rank=\"1\" score=\"5000\" name=\"zed\" data=\"z\" guid=\"g1\" anonymous=\"false\"/>"
                      "<score rank=\"2\" score=\"4000\" name=\"amy\" data=\"a\" guid=\"g2\" anonymous=\"true\"/>"
                      "<score rank=\"3\" score=\"1234\" name=\"online\" data=\"mine\" guid=\"g3\" account=\"true\"/>"
                      "</scores></hiscore>";
      }
    } else if (action == "submit") {
      // Kept for the tests, which read it after the reply has arrived.
      mDocument = Decipher(form["score"]);
      // The user name "wrong" stands for a refused login: the reply has a message to show and an
      // error code beside it. Any other name is accepted.
      reply.mBody = mDocument.find("name=\"wrong\"") != std::string::npos
                        ? "<hiscore><message>Wrong login</message>hiscore.error.invalidUsernameOrPassword</hiscore>"
                        : "<hiscore><score rank=\"3\"/></hiscore>";
    } else if (action == "medals") {
      mDocument = Decipher(form["medals"]);
      reply.mBody = "<hiscore><medals/></hiscore>";
    } else {
      reply.mStatus = 404;
    }
    return reply;
  }
  std::string mDocument;
};

class HiscoreExchangeTest : public TFileTest {
 protected:
  void SetUp() override {
    TFileTest::SetUp();
    gSettings["encryptionkey"] = kKey;
    gSettings["gamename"] = "Sky Game";
    gSettings["version"] = "1.2";
    // The server comes first because its address and certificate are only known once it exists.
    // The client is built last, when the address file it reads is in place.
    mServer = std::make_unique<TLoopbackServer>(true, [this](const TLoopbackRequest& r) { return mService.Answer(r); });
    gSettings[kSettingHttpCaFile] = mServer->CertificateFile().c_str();
    // The line ending is not part of the address: the first test compares the client's URL without
    // it.
    WriteBytes(Path("hiscoreserver.txt"), mServer->Url("/go/hiscore") + "\r\n");
    mClient = std::make_unique<TQoHiscores>(true);
    mClient->SetParameter(kHiscorePlayer, "ann");
    mClient->SetParameter(kHiscoreGameMode, "easy");
  }
  void TearDown() override {
    // The client goes before the server it may still be talking to. The wait then makes sure no
    // request outlives the test.
    mClient.reset();
    mServer.reset();
    EXPECT_TRUE(WaitFor([] { return TSimpleHttp::CountLiveRequests() == 0; }));
    TFileTest::TearDown();
  }

  // Polls until the request has ended and returns that last result. If the wait gives up first,
  // the result is still kPollRunning and the caller's check fails.
  i32 PollToEnd(bool* reported = nullptr) {
    i32 result = kPollRunning;
    WaitFor([&] { return (result = mClient->Poll(mMessage, sizeof mMessage, reported)) != kPollRunning; });
    return result;
  }

  std::string LastBody() { return mServer->Requests().back().mBody; }

  // Declared before the server, so it is destroyed after it: the server's handler calls into this
  // object.
  TFakeService mService;
  std::unique_ptr<TLoopbackServer> mServer;
  std::unique_ptr<TQoHiscores> mClient;
  char mMessage[128] = {};
};

TEST_F(HiscoreExchangeTest, CategoriesScoresAndASubmissionTravelAsTheServiceExpects) {
  EXPECT_EQ(mClient->GetServiceUrl(), TStr(mServer->Url("/go/hiscore").c_str()));
  mClient->RequestCategoryInformation();
  ASSERT_EQ(PollToEnd(), kPollReplied) << mMessage;
  // The whole body is compared, so the order of the fields counts, and the blank in the game name
  // must be sent as %20.
  EXPECT_EQ(LastBody(), "lang=en&ver=1.0&action=tables&game=Sky%20Game");
  EXPECT_EQ(mServer->Requests().back().mTarget, "/go/hiscore");
  ASSERT_EQ(mClient->GetCategoryCount(), 2);
  char name[32];
  ASSERT_TRUE(mClient->GetCategoryName(1, name, sizeof name));
  EXPECT_STREQ(name, "All Time");

  mClient->RequestScores(1);
  ASSERT_EQ(PollToEnd(), kPollReplied) << mMessage;
  // The category index 1 is sent as the table's id, "all", not as its shown name.
  EXPECT_EQ(LastBody(), "lang=en&ver=1.0&action=get&game=Sky%20Game&type=easy&table=all&numScores=500");
  ASSERT_EQ(mClient->GetScoreCount(false), 3);
  bool anonymous = false;
  i32 rank = 0, score = 0;
  ASSERT_TRUE(mClient->GetScore(false, 1, &rank, name, sizeof name, &anonymous, &score, nullptr, 0));
  EXPECT_STREQ(name, "amy");
  EXPECT_TRUE(anonymous);
  EXPECT_EQ(score, 4000);
  char data[16];
  ASSERT_TRUE(mClient->GetPlayerScore(1, &score, &rank, data, sizeof data));  // the "account" row
  EXPECT_EQ(rank, 3);
  EXPECT_STREQ(data, "mine");

  mClient->AddLocalScore(1234, false, "gd", "<srv x=\"1\"/>");
  mClient->AwardMedal("Gold & Glory", 1, "");
  mClient->AwardMedal("Once", 0, "");
  // The third argument asks the client to remember the login, which is checked further down.
  ASSERT_TRUE(mClient->Submit("online", "pw", true, kSubmitScore | kSubmitMedals));
  bool reported = false;
  ASSERT_EQ(PollToEnd(&reported), kPollReplied) << mMessage;
  EXPECT_TRUE(reported);
  const std::string body = LastBody();
  EXPECT_EQ(body.rfind("lang=en&ver=1.0&game=Sky%20Game&action=submit&score=", 0), 0u) << body;
  // Base64's "+", "/" and "=" travel escaped.
  EXPECT_EQ(body.substr(body.find("score=") + 6).find_first_of("+/="), std::string::npos) << body;

  // The client makes up the GUID, so the test takes it from the document, checks that it is 32 hex
  // digits and builds it into the expected text.
  const size_t at = mService.mDocument.find("guid=\"");
  ASSERT_NE(at, std::string::npos) << mService.mDocument;
  const std::string guid = mService.mDocument.substr(at + 6, 32);
  EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos) << guid;
  // The extra text and the medals become children of the score element, in that order. The medal
  // rules 1 and 0 are written as "type" and "game", and the "&" in a medal name is escaped.
  EXPECT_EQ(mService.mDocument,
            "<?xml version=\"1.0\"?>\n<score\n    guid=\"" + guid +
                "\"\n    name=\"online\"\n    password=\"pw\"\n    type=\"easy\"\n    game=\"Sky Game\"\n"
                "    score=\"1234\"\n    data=\"gd\"\n    ver=\"1.2\">\n"
                "<srv x=\"1\"/><medal name=\"Gold &amp; Glory\" per=\"type\"/><medal name=\"Once\" per=\"game\"/>"
                "</score>");
  EXPECT_FALSE(mClient->GetPlayerScore(0, &score, nullptr, nullptr, 0));  // no unsubmitted entry left
  EXPECT_EQ(mClient->CountUnsubmittedMedals(), 0);
  TStr user, pass;
  ASSERT_TRUE(mClient->GetUserLogin(&user, &pass));
  EXPECT_EQ(user, TStr("online"));

  // The finished reply is taken in again on every poll, with the same outcome.
  EXPECT_EQ(mClient->Poll(mMessage, sizeof mMessage, &reported), kPollReplied);
  EXPECT_TRUE(reported);

  // The outcome survived in the local file.
  TQoHiscores reread(true);
  reread.SetParameter(kHiscorePlayer, "ann");
  reread.SetParameter(kHiscoreGameMode, "easy");
  EXPECT_FALSE(reread.GetPlayerScore(0, &score, nullptr, nullptr, 0));
  // Kind 2 also counts submitted scores, so the entry is still there; only its state has changed.
  EXPECT_TRUE(reread.GetPlayerScore(2, &score, nullptr, nullptr, 0));
  EXPECT_EQ(reread.CountUnsubmittedMedals(), 0);
}

TEST_F(HiscoreExchangeTest, AnonymousSubmissionCarriesNoPasswordAndNoMedals) {
  mClient->AddLocalScore(10, false, nullptr);
  mClient->AwardMedal("Gold", 0, "");
  mClient->SetUserLogin("kept", "pw");
  // An empty password makes the submission anonymous. The medals are asked for but left out, since
  // they need an account.
  ASSERT_TRUE(mClient->Submit("someone", "", false, kSubmitScore | kSubmitMedals));
  ASSERT_EQ(PollToEnd(), kPollReplied) << mMessage;
  EXPECT_EQ(mService.mDocument.find("password"), std::string::npos) << mService.mDocument;
  EXPECT_EQ(mService.mDocument.find("medal"), std::string::npos) << mService.mDocument;
  // The medal was not sent, so it must stay unsubmitted for a later try.
  EXPECT_EQ(mClient->CountUnsubmittedMedals(), 1);
  EXPECT_FALSE(mClient->GetUserLogin(nullptr, nullptr));  // remember was off
  EXPECT_FALSE(mClient->GetPlayerScore(0, nullptr, nullptr, nullptr, 0));  // submitted
  // The next score request names no user, and carries the language the game chose.
  mClient->SetParameter(kHiscoreLanguage, "de");
  // An index of -1 means no category, and the table field is then missing from the body.
  mClient->RequestScores(-1);
  ASSERT_EQ(PollToEnd(), kPollReplied);
  EXPECT_EQ(LastBody(), "lang=de&ver=1.0&action=get&game=Sky%20Game&type=easy&numScores=500");
}

TEST_F(HiscoreExchangeTest, MedalsAloneGoAsTheirOwnDocument) {
  mClient->AwardMedal("Run", 1, "");
  ASSERT_TRUE(mClient->Submit("online", "pw", false, kSubmitMedals));
  // Starts as true, so the check below proves that Poll really wrote false: no score was part of
  // this submission.
  bool reported = true;
  ASSERT_EQ(PollToEnd(&reported), kPollReplied) << mMessage;
  EXPECT_FALSE(reported);
  // There is no score element to carry the mode here, so a medal earned per mode names its mode
  // itself.
  EXPECT_EQ(mService.mDocument,
            "<?xml version=\"1.0\"?>\n<medals\n    name=\"online\"\n    password=\"pw\"\n    game=\"Sky Game\">\n"
            "<medal name=\"Run\" per=\"type\" type=\"easy\"/></medals>");
  EXPECT_EQ(mClient->CountUnsubmittedMedals(), 0);
}

TEST_F(HiscoreExchangeTest, RefusedLoginForgetsTheRememberedOneAndShowsTheServiceMessage) {
  mClient->AddLocalScore(10, false, nullptr);
  ASSERT_TRUE(mClient->Submit("wrong", "pw", true, kSubmitScore));
  // The login is stored at once when submitting, before the service has answered. The refusal then
  // has to take it back.
  EXPECT_TRUE(mClient->GetUserLogin(nullptr, nullptr));
  ASSERT_EQ(PollToEnd(), kPollFailed);
  EXPECT_STREQ(mMessage, "Wrong login");
  EXPECT_FALSE(mClient->GetUserLogin(nullptr, nullptr));
  EXPECT_TRUE(mClient->GetPlayerScore(0, nullptr, nullptr, nullptr, 0));  // still unsubmitted
}

TEST_F(HiscoreExchangeTest, ScoreRequestFailuresExplainThemselves) {
  // The request is still sent with an empty mode, and the service refuses it. The player gets a
  // readable text, while the service's own wording goes to the log.
  mClient->SetParameter(kHiscoreGameMode, "");
  mClient->RequestScores(0);
  ASSERT_EQ(PollToEnd(), kPollFailed);
  EXPECT_STREQ(mMessage, "Score request failed because game mode is not valid");
  EXPECT_NE(LogText().find("HiScore Protocol Error: Missing required parameter: type"), std::string::npos);

  // The service is gone: the connection error text.
  mServer->Stop();
  mClient->RequestCategoryInformation();
  ASSERT_EQ(PollToEnd(), kPollFailed);
  EXPECT_STREQ(mMessage, "Unable to connect to server. Please try again later.");
}

TEST_F(HiscoreExchangeTest, ServiceWithAnUntrustedCertificateIsNeverTalkedTo) {
  // The client already exists at this point, so the setting has to be looked up later than its
  // construction for this to have an effect.
  gSettings.erase(kSettingHttpCaFile);
  mClient->RequestCategoryInformation();
  ASSERT_EQ(PollToEnd(), kPollFailed);
  EXPECT_EQ(mClient->GetCategoryCount(), 0);
  // The connection ends at the certificate check, before any request text is sent, so the server
  // has nothing recorded.
  EXPECT_TRUE(mServer->Requests().empty());
}

}  // namespace
