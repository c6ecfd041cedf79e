/*
 * Checks what the high score client decides without a server: which service address and error text
 * it takes from its files, and which submissions it refuses before any request exists. The fixture
 * tests write a settings file first and then ask Make() for a new client, so each client is judged
 * against the files present at that moment. The two URL helpers, UrlEscape and InternetCrackUrlA,
 * are called directly with tables of inputs and expected results, including null, malformed and
 * oversized ones.
 */
#include <gtest/gtest.h>

#include "hiscorefixture.h"
#include "platform/inet/wininet.h"
#include "win/online/simplehttp.h"

namespace {

TEST_F(THiscoreTest, ServiceAddressComesFromItsFileOnlyWhenItIsSecureOrLocal) {
  struct Case {
    const char* line;
    const char* url;
  } cases[] = {
      {nullptr, kDefaultHiscoreUrl},
      {"https://scores.test/go/hiscore\r\n", "https://scores.test/go/hiscore"},
      {"  https://scores.test/go/hiscore  \n", "https://scores.test/go/hiscore"},
      {"http://127.0.0.1:8080/go/hiscore\n", "http://127.0.0.1:8080/go/hiscore"},
      {"http://localhost/go/hiscore", "http://localhost/go/hiscore"},
      {"http://[::1]:99/go/hiscore", "http://[::1]:99/go/hiscore"},
      {"http://scores.test/go/hiscore\n", kDefaultHiscoreUrl},
      {"http://127.0.0.1.scores.test/go/hiscore", kDefaultHiscoreUrl},
      {"http://127.0.0.1@scores.test/go/hiscore", kDefaultHiscoreUrl},
      {"http://localhost:1@scores.test/go/hiscore", kDefaultHiscoreUrl},
      {"http://[::1]:1@scores.test/", kDefaultHiscoreUrl},
      {"ftp://scores.test/", kDefaultHiscoreUrl},
      {"https://scores.test/a b", kDefaultHiscoreUrl},
      {"\n", kDefaultHiscoreUrl},
  };
  // The fallback has to meet the same rule as the file's address, or a refused line could still
  // lead to plain http.
  EXPECT_EQ(std::string(kDefaultHiscoreUrl).rfind("https://", 0), 0u);
  for (const Case& c : cases) {
    // The row without a file must stay first, since later rows leave hiscoreserver.txt in place.
    if (c.line) WriteBytes(Path("hiscoreserver.txt"), c.line);
    EXPECT_STREQ(Make()->GetServiceUrl().CStr(), c.url) << (c.line ? c.line : "(no file)");
  }
}

TEST_F(THiscoreTest, TextsFileFixesTheLanguageAndTheDefaultError) {
  // This client is made before hiscore.xml is written, so it shows the built-in error text.
  auto plain = Make();
  char message[128] = "unchanged";
  EXPECT_EQ(plain->Poll(message, sizeof message, nullptr), kPollFailed);  // no request yet
  EXPECT_STREQ(message, "Unable to connect to server. Please try again later.");

  WriteBytes(Path("hiscore.xml"),
             "<hiscore><language>de</language><defaulterror>Kein Server</defaulterror></hiscore>");
  auto client = Make();
  client->SetParameter(kHiscoreLanguage, "fr");  // fixed by the file
  // Five bytes hold four characters and the terminator, so "Kein Server" is cut to "Kein".
  char small[5];
  EXPECT_EQ(client->Poll(small, sizeof small, nullptr), kPollFailed);
  EXPECT_STREQ(small, "Kein");
}

// A space becomes %20 and a plus sign %2B, so the two stay distinct even where a plus is read as a
// space. Bytes from 0x80 up pass unchanged, whether or not they form valid UTF-8, and null gives
// an empty text.
TEST(UrlEscapeTest, ReservedCharactersAndControlBytesArePercentEncoded) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"a b", "a%20b"},
      {"\"#$%&+,/:;<=>?@[\\]^`{|}", "%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {"~-_.!*'()azAZ09", "~-_.!*'()azAZ09"},
      {"\xC3\xA9\x80\xFF", "\xC3\xA9\x80\xFF"},
      {"a\r\nb\tc\x7F", "a%0D%0Ab%09c%7F"},
      {"ab+/=", "ab%2B%2F%3D"},
  };
  for (const Case& c : cases) EXPECT_STREQ(UrlEscape(c.in).CStr(), c.out) << (c.in ? c.in : "(null)");
}

// A missing port comes from the scheme, 443 or 80. User information and the brackets of an IPv6
// host are left out of the host, a query stays with the path, and 99999 fails because a port has
// 16 bits.
TEST(CrackUrlTest, SplitsSchemeHostPortAndPath) {
  struct Case {
    const char* url;
    bool ok;
    INTERNET_SCHEME scheme;
    const char* host;
    INTERNET_PORT port;
    const char* path;
  } cases[] = {
      {"https://scores.test/go/hiscore", true, INTERNET_SCHEME_HTTPS, "scores.test", 443, "/go/hiscore"},
      {"http://scores.test", true, INTERNET_SCHEME_HTTP, "scores.test", 80, ""},
      {"HTTP://127.0.0.1:8080/a?b=c", true, INTERNET_SCHEME_HTTP, "127.0.0.1", 8080, "/a?b=c"},
      {"https://user:pw@[::1]:9/x", true, INTERNET_SCHEME_HTTPS, "::1", 9, "/x"},
      {"https://host:99999/", false, INTERNET_SCHEME_HTTPS, "", 0, ""},
      {"https://host:x/", false, INTERNET_SCHEME_HTTPS, "", 0, ""},
      {"https:///path", false, INTERNET_SCHEME_HTTPS, "", 0, ""},
      {"no scheme", false, INTERNET_SCHEME_UNKNOWN, "", 0, ""},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so text left by an earlier URL cannot pass for this one's result.
    char host[64] = {}, path[64] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    // The length fields carry the buffer sizes in; the call reports lengths back through them.
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    const bool ok = InternetCrackUrlA(c.url, 0, 0, &parts) == TRUE;
    ASSERT_EQ(ok, c.ok) << c.url;
    if (!ok) continue;
    EXPECT_EQ(parts.nScheme, c.scheme) << c.url;
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_EQ(parts.nPort, c.port) << c.url;
    EXPECT_STREQ(path, c.path) << c.url;
  }
  char tiny[4];
  URL_COMPONENTSA parts{};
  parts.lpszHostName = tiny;
  parts.dwHostNameLength = sizeof tiny;
  EXPECT_FALSE(InternetCrackUrlA("https://longhost/", 0, 0, &parts));
  // "longhost" has eight characters, and the ninth byte is for the terminator.
  EXPECT_EQ(parts.dwHostNameLength, 9u);  // the size needed, never a cut host name
}

TEST_F(THiscoreTest, SubmissionsWithoutAnythingToSendOrWithAnInvalidNameAnswerFalse) {
  auto client = Make();
  EXPECT_FALSE(client->Submit("online", "pw", true, kSubmitScore));
  EXPECT_FALSE(client->Submit("online", "pw", true, kSubmitScore | kSubmitMedals));
  EXPECT_FALSE(client->Submit("online", "pw", true, kSubmitMedals));
  EXPECT_FALSE(client->Submit("online", "pw", true, 0));
  // With a score now held, the next refusal comes from the name and not from an empty list.
  client->AddLocalScore(5, false, nullptr);
  EXPECT_FALSE(client->SubmitScore("\xC3\xA9", "pw", true));
  EXPECT_FALSE(client->SubmitMedalsText("<medal/>", "\xC3\xA9", "pw", true));
  EXPECT_FALSE(client->SubmitMedalsText(nullptr, "online", "pw", true));
  EXPECT_NE(LogText().find("Invalid User name"), std::string::npos);
  char message[64];
  EXPECT_EQ(client->Poll(message, sizeof message, nullptr), kPollFailed);  // nothing was sent
  EXPECT_FALSE(client->GetUserLogin(nullptr, nullptr));
}

}  // namespace
