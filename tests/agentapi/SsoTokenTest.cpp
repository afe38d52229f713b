// The two token calls, with their keys from a server. The pinned tokens were made by
// tests/vectors/ciphers.py.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "QxAgentAPI.h"
#include "crypto/RC2CryptoProviderString.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeEntropy.h"
#include "tests/support/Helpers.h"
#include "tests/support/StandInServer.h"
#include "tests/support/TestAgent.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

constexpr std::int64_t kNow = 1'700'000'000;
constexpr int kUntouched = -77;
constexpr std::string_view kKey = "agent key number 192....";
constexpr std::string_view kNextKey = "the key that comes next.";

constexpr char kPinned[] =
    "eK2Rg93jvezmq1uIVgql4vZFFlhM1eoJuU18PFITebe1bDK36VBy6976kki6r74e98+8i1XAwBJZQXI77mRGvUJBQ/+OBlFKI0B3"
    "Lfwz5TymvSwKeEl65FnTiXfOAEHbOhOvDJ9BljAziN8Y16Vd1xljRJZ/N0PiJQD7PQtTp5NGkjjkv1NPErxenoUUV+7PeiWXXkhW"
    "hYqt9FvrPOi/wlJxCnrAKMmV90qP6VBThHvDfXJVAmq41+hnebBtg+yQ6zEVfqwFo3eWfTVYgh6x2o1PUBpyPiTA";
constexpr char kPinnedReissued[] =
    "lCtZSI9j0RAeONd+q6yGTwNNvygEDg8PkOqH0Gw+sthKriSJpIWbLn4Va+24rNfI0/0EjmmT7YuW/VwHNE6tGMc6K1LRIuknyRzI"
    "jiMkAsQfUUzkZ7+rSxXfrTejckwbf+EenrHIbry3FsTXRsfUdrNcm44D25UTMl53Om2M2sv1vmEOLWe+zn8FT4i/WlJBDwUM8u3c"
    "DzxRPrwE3DL6F2wlTHnXTsvqNSxpSTxqZtUzMcIMnyl3mq2C47RqePBHB66ZktqcmQjQlXuIiFdRByUckdZaQjpW";
constexpr char kUnderZeroKey[] = "5ExMNtKY4/FUyT3ZKyBkzSxPB1sB3rlww0uyDsigoNE=";

using Records = std::vector<std::pair<int, std::string>>;

CRC2CryptoProviderString Cipher() {
  return CRC2CryptoProviderString(AsBytes(kKey).first<CRC2CryptoProviderString::kKeySize>());
}
std::string Seal(std::string_view text) { return Cipher().EncryptWithHmac(text).c_str(); }
std::string Open(std::string_view token) { return Cipher().DecryptWithHmac(token).value_or("").c_str(); }

std::vector<std::string> FieldsOf(std::string text) {
  std::ranges::replace(text, '\t', '\n');
  return Lines(text);
}

struct Outcome {
  int result = kUntouched;
  int length = kUntouched;
  std::string token;  // created or re-issued
  int version = kUntouched;
  int format = kUntouched;
  Records records;
};

class SsoToken : public testing::Test {
 protected:
  SsoToken() { server_.Answer(Reply(kAccept).Add(QX_ATTR_AGENT_KEY_192, kKey)); }

  Outcome Create(Records values = {}, int size = QX_MAX_SSO_TOKEN_SIZE) {
    std::vector<QxAttribute> records;
    for (auto& [id, value] : values) records.push_back({.id = id, .value = value.data()});
    std::vector<char> token(size, '?');
    Outcome out{.length = size};
    out.result = Qx_AgentApi_CreateSSOToken(agent_.Handle(), &session_, static_cast<int>(records.size()),
                                            records.data(), &out.length, token.data());
    out.token = token.data();
    return out;
  }

  // With a size, the token is also re-issued.
  Outcome Decode(const std::string& token, std::optional<int> size = {}) {
    std::vector<char> reissued(size.value_or(0), '?');
    Outcome out{.length = size.value_or(kUntouched)};
    int count = kUntouched;
    QxAttribute* records = nullptr;
    out.result = Qx_AgentApi_DecodeSSOToken(agent_.Handle(), token.c_str(), &out.version, &out.format, &count,
                                            &records, size.has_value(), &out.length, reissued.data());
    EXPECT_EQ(count, records ? 10 : kUntouched);
    for (const QxAttribute& record : std::span(records, records ? count : 0)) {
      out.records.emplace_back(record.id, record.value);
      EXPECT_EQ(record.length, std::ssize(out.records.back().second) + 1);
      EXPECT_TRUE(record.word1 == 0 && record.word2 == 0 && record.name[0] == '\0');
    }
    Qx_AgentApi_FreeAttributes(count, records);
    out.token = UpToNul({reissued.data(), reissued.size()});
    return out;
  }

  FrozenClock clock_{kNow};
  StandInServer server_;
  TestAgent agent_{server_};
  QxSession session_{.idleTimeout = 900,
                     .maxTimeout = -1,
                     .authTime = 5,
                     .lastAccessTime = 6,
                     .sessionId = "id-1",
                     .sessionSpec = "spec-1"};
};

TEST_F(SsoToken, ReadsAndReissuesThePinnedToken) {
  const Outcome out = Decode(kPinned, QX_MAX_SSO_TOKEN_SIZE);
  EXPECT_EQ(out.result, QX_SUCCESS);
  EXPECT_EQ(out.version, 401);
  EXPECT_EQ(out.format, QX_TOKEN_FORMAT_SPC3);
  EXPECT_THAT(out.records, ElementsAre(Pair(200, AgentSettings::kHostName), Pair(218, "uid=alice,o=example"),
                                       Pair(209, "spec-1"), Pair(205, "id-1"), Pair(210, "alice"),
                                       Pair(208, "10.0.0.1"), Pair(225, "900"), Pair(226, "7200"),
                                       Pair(154, "1699990000"), Pair(155, "1699999000")));
  EXPECT_EQ(out.token, kPinnedReissued);
  EXPECT_EQ(out.length, static_cast<int>(sizeof kPinnedReissued));
}

TEST_F(SsoToken, WritesTwelveFieldsInAnOrderThatVaries) {
  std::set<std::string> randomFields;
  std::set<std::string> lastFields;
  for (int i = 0; i < 30; ++i) {
    const Outcome out = Create({{210, "*alice"}, {208, "*10.0.0.1"}, {210, "bob"}, {1, "other\t"}});
    ASSERT_EQ(out.result, QX_SUCCESS);
    EXPECT_EQ(out.length, std::ssize(out.token) + 1);
    const std::string text = Open(out.token);
    EXPECT_THAT(text, testing::HasSubstr("\tSRVSESSIONID=id-1\tSAVEID=NO\t"));
    EXPECT_THAT(text, testing::EndsWith("\t"));

    const std::vector<std::string> fields = FieldsOf(text);
    ASSERT_EQ(fields.size(), 12U);
    EXPECT_EQ(fields[1], "VER=401");
    EXPECT_THAT(
        std::vector(fields.begin() + 2, fields.end()),
        testing::UnorderedElementsAre("NAME=*alice", "DN", "IPADDRESS=10.0.0.1", "SRVSESSIONID=id-1",
                                      "SAVEID=NO", "SPC3=spec-1", "AUTHTIME=5", "LASTACCESSTIME=1700000000",
                                      "MAXTIMEOUT=-1", "IDLETIMEOUT=900"));
    randomFields.insert(fields.front());
    lastFields.insert(fields.back());
  }
  EXPECT_GT(randomFields.size(), 1U);
  EXPECT_GT(lastFields.size(), 1U);

  const FakeEntropy highest(0xFF);
  EXPECT_THAT(Open(Create().token), testing::StartsWith("7fff=7fff\t"));
}

TEST_F(SsoToken, ReadsVersionsFormatsAndMissingFields) {
  const struct {
    const char* text;
    int version;
    int format;
    const char* spec;
  } kCases[] = {
      {"VER=7\tSPC3=a\t", 0, 1, "a"},
      {"VER=40\tSPC3=a\tSRVSESSIONSPEC=b\t", 40, 0, "b"},
      {"VER= -5x\tSRVSESSIONSPEC=\tSPC3=a\tSPC3=b\t", -5, 1, "a"},
      {"SPC3\tVER=401", 0, 1, ""},
      {"", 0, 1, ""},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.text);
    const Outcome out = Decode(Seal(test.text));
    EXPECT_EQ(out.result, QX_SUCCESS);
    EXPECT_EQ(out.version, test.version);
    EXPECT_EQ(out.format, test.format);
    EXPECT_THAT(out.records, testing::IsSupersetOf(Records{{209, test.spec}, {210, ""}}));
  }
}

TEST_F(SsoToken, RefusesForgeriesAndLeavesTheOutputs) {
  for (const std::string& token : {std::string(kUnderZeroKey), "f" + std::string(kPinned + 1), std::string(),
                                   Seal("NAME=" + std::string(4090, 'x') + "\t")}) {
    const Outcome out = Decode(token);
    EXPECT_EQ(out.result, QX_FAILURE) << token;
    EXPECT_EQ(out.version, kUntouched);
    EXPECT_EQ(out.format, kUntouched);
    EXPECT_THAT(out.records, IsEmpty());
  }
}

TEST_F(SsoToken, AValueCannotPoseAsAField) {
  const std::string posing =
      "DN=NAME=admin,SRVSESSIONSPEC=stolen,LASTACCESSTIME=1\tNAME=eve\tSPC3=own\tLASTACCESSTIME=";
  const Outcome out = Decode(Seal(posing + "2\t"), QX_MAX_SSO_TOKEN_SIZE);
  EXPECT_THAT(out.records, testing::IsSupersetOf(Records{{210, "eve"}, {209, "own"}, {155, "2"}}));
  EXPECT_EQ(Open(out.token), posing + "1700000000\t");

  const auto refused = testing::FieldsAre(QX_FAILURE, 0, "", kUntouched, kUntouched, IsEmpty());
  for (const int id : {208, 210, 218}) EXPECT_THAT(Create({{id, "eve\tNAME=admin"}}), refused) << id;
  for (char* field : {session_.sessionId, session_.sessionSpec}) {
    field[0] = '\t';
    EXPECT_THAT(Create(), refused);
    field[0] = 'x';
  }
}

TEST_F(SsoToken, CreatesTextsOfUpTo4095CharactersAndCutsNone) {
  const FakeEntropy fixed(1);
  std::ranges::fill(session_.sessionId, 'i');
  std::ranges::fill(session_.sessionSpec, 's');
  const std::string name(4095 - Open(Create({{210, ""}}).token).size(), 'n');

  const Outcome longest = Decode(Create({{210, name}}).token, QX_MAX_SSO_TOKEN_SIZE);
  EXPECT_EQ(longest.result, QX_SUCCESS);
  EXPECT_THAT(longest.records, testing::IsSupersetOf(Records{
                                   {210, name}, {205, std::string(64, 'i')}, {209, std::string(2048, 's')}}));
  for (const Outcome& out : {Create({{210, name + 'n'}}), Create({{210, name}}, QX_MAX_SSO_TOKEN_SIZE - 1)}) {
    EXPECT_EQ(out.result, QX_FAILURE);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(out.token, "");
  }
}

TEST_F(SsoToken, AFailedReissueStillHandsOutTheRecords) {
  const auto textOf = [](std::size_t length) {
    return std::string("NAME=alice\tLASTACCESSTIME=1\t").append(length, 'x').substr(0, length);
  };
  const struct {
    const char* name;
    std::string text;
    int size;
    int length;
  } kCases[] = {
      {"no last access", "NAME=alice\t", 200, 200},
      {"no end to it", "NAME=alice\tLASTACCESSTIME=1", 200, 200},
      {"100 characters in 173 bytes", textOf(91), 173, 175},
      {"no buffer at all", textOf(91), 0, 175},
      {"grows to 4096 characters", textOf(4087), 8192, 0},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    const Outcome out = Decode(Seal(test.text), test.size);
    EXPECT_EQ(out.result, QX_FAILURE);
    EXPECT_EQ(out.length, test.length);
    EXPECT_EQ(out.token, "");
    EXPECT_THAT(out.records, Contains(Pair(210, "alice")));
  }
}

TEST_F(SsoToken, PollsForKeysUntilItHasThemAndAgainWhenTheyAreStale) {
  server_.Answer(Reply(kReject).Add(QX_ATTR_AGENT_KEY_192, kKey));
  EXPECT_EQ(Create().length, 0);
  EXPECT_EQ(Decode(kPinned).result, QX_FAILURE);
  EXPECT_EQ(server_.RequestCount(), 2U);

  server_.Answer(Reply(kAccept).Add(QX_ATTR_AGENT_KEY_192, kKey));
  EXPECT_EQ(Decode(kPinned).result, QX_SUCCESS);
  server_.Answer(Reply(kAccept).Add(QX_ATTR_AGENT_KEY_192, kNextKey).Add(QX_ATTR_AGENT_KEY_190, kKey));
  AdvanceClock(30s);
  EXPECT_NE(Open(Create().token), "");
  EXPECT_EQ(server_.RequestCount(), 3U);

  AdvanceClock(1s);
  const Outcome rolled = Decode(kPinned, QX_MAX_SSO_TOKEN_SIZE);
  EXPECT_EQ(rolled.result, QX_SUCCESS);
  EXPECT_EQ(Open(rolled.token), "") << "re-issued under the old key";
  EXPECT_EQ(Decode(rolled.token).result, QX_SUCCESS);
  EXPECT_EQ(server_.RequestCount(), 4U);
}

TEST_F(SsoToken, ThreadsShareOnePollAndEachKeepsItsUser) {
  // In this order, a thread that saw only some of the keys would fail, or encrypt under key 193.
  server_.Answer(Reply(kAccept)
                     .Add(QX_ATTR_AGENT_KEY_191, kNextKey)
                     .Add(QX_ATTR_AGENT_KEY_193, kNextKey)
                     .Add(QX_ATTR_AGENT_KEY_192, kKey));
  RunOnThreads(8, [&](int thread) {
    const std::string user = "user" + std::to_string(thread);
    for (int i = 0; i < 50; ++i) {
      const std::string token = Create({{210, user}}).token;
      EXPECT_NE(Open(token), "");
      EXPECT_THAT(Decode(token).records, Contains(Pair(210, user)));
    }
  });
  EXPECT_EQ(server_.RequestCount(), 1U);
}

TEST_F(SsoToken, RefusesBadArguments) {
  void* const handle = agent_.Handle();
  char token[QX_MAX_SSO_TOKEN_SIZE];
  const QxAttribute noValue{.id = QX_ATTR_USER_NAME};
  const auto create = [&](const QxSession* session, int count, const QxAttribute* records, int size,
                          char* out) {
    return Qx_AgentApi_CreateSSOToken(handle, session, count, records, &size, out) == QX_FAILURE && size == 0;
  };
  EXPECT_TRUE(create(nullptr, 0, nullptr, sizeof token, token));
  EXPECT_TRUE(create(&session_, 1, nullptr, sizeof token, token));
  EXPECT_TRUE(create(&session_, -1, &noValue, sizeof token, token));
  EXPECT_TRUE(create(&session_, 1, &noValue, sizeof token, token));
  EXPECT_TRUE(create(&session_, 0, nullptr, -1, token));
  EXPECT_TRUE(create(&session_, 0, nullptr, sizeof token, nullptr));
  EXPECT_EQ(Qx_AgentApi_CreateSSOToken(handle, &session_, 0, nullptr, nullptr, token), QX_FAILURE);

  int n = kUntouched;
  QxAttribute* records = nullptr;
  const int results[] = {
      Qx_AgentApi_DecodeSSOToken(handle, nullptr, &n, &n, &n, &records, 0, nullptr, nullptr),
      Qx_AgentApi_DecodeSSOToken(handle, kPinned, nullptr, &n, &n, &records, 0, nullptr, nullptr),
      Qx_AgentApi_DecodeSSOToken(handle, kPinned, &n, nullptr, &n, &records, 0, nullptr, nullptr),
      Qx_AgentApi_DecodeSSOToken(handle, kPinned, &n, &n, nullptr, &records, 0, nullptr, nullptr),
      Qx_AgentApi_DecodeSSOToken(handle, kPinned, &n, &n, &n, nullptr, 0, nullptr, nullptr),
      Qx_AgentApi_DecodeSSOToken(handle, kPinned, &n, &n, &n, &records, 1, nullptr, token),
      Qx_AgentApi_DecodeSSOToken(handle, kPinned, &n, &n, &n, &records, 1, &n, token),
  };
  EXPECT_THAT(results, testing::Each(QX_FAILURE));
  EXPECT_EQ(Qx_AgentApi_CreateSSOToken(nullptr, &session_, 0, nullptr, &n, token), QX_NO_HANDLE);
  EXPECT_EQ(Qx_AgentApi_DecodeSSOToken(nullptr, kPinned, &n, &n, &n, &records, 0, nullptr, nullptr),
            QX_NO_HANDLE);
  EXPECT_EQ(n, kUntouched);
  EXPECT_EQ(records, nullptr);
}

}  // namespace
}  // namespace qx::test
