// With every output of the library switched on, none may show a secret.
#include <gmock/gmock.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

#include "QxLogger.h"
#include "config/StoredSecret.h"
#include "crypto/Base64.h"
#include "crypto/TokenSetUp.h"
#include "tests/agentapi/Caller.h"
#include "tests/robustness/AgentFolder.h"
#include "tests/support/TestToken.h"
#include "tli/QxTliLog.h"

namespace qx::test {
namespace {

using testing::HasSubstr;

// Only the first eleven characters are searched for, so each secret begins with rare words of its
// own, and a hit shows which one leaked.
constexpr char kRolledSecret[] = "zebra-quartz-rolled";
// The quote is the twelfth character, just past the part that is searched for, so a text that
// escapes it is still caught.
constexpr char kUnstorableSecret[] = "yodel-fjord\"unstorable";
constexpr char kWrongSecret[] = "xenon-glyph-wrong";
constexpr char kWrongPassphrase[] = "waltz-nymph-passphrase";
constexpr char kPassword[] = "vixen-jumble-password";
constexpr char kNewPassword[] = "umbra-kiosk-new";
// Each has 24 characters and a closing zero. The second goes out as QX_ATTR_AGENT_KEY_190 + 1,
// hence the 191 in it.
constexpr char kAgentKeys[][25] = {"tundra-190-ivory-wombats", "sphinx-191-jackdaw-loves",
                                   "rhythm-192-oxford-blimps", "quiver-193-banjo-muzzles"};
constexpr std::uint32_t kPasswordId = 211;

// The ways in which the start of a secret could stand in a text that was put into lower case.
std::vector<std::string> Disguises(std::string_view secret) {
  // Eleven is the least that leaves three whole base64 groups at each start: 11, 10 and 9 bytes
  // all round down to 9, which give 12 characters without padding. A secret needs at least five
  // characters: with four, the last start leaves no group, and its empty form would be found in
  // every text.
  constexpr std::size_t kTelling = 11;
  secret = secret.substr(0, kTelling);
  std::vector<std::string> forms{ToLower(secret), ToHex(AsBytes(secret)), ""};
  // The first byte is left out, since a dump may begin with it and put no space before it.
  for (const std::uint8_t byte : AsBytes(secret.substr(1))) forms.back() += Format(" %02x", byte);
  // Inside a longer base64 text, a group of three bytes may begin at any of its first three.
  for (std::size_t skipped = 0; skipped < 3; ++skipped) {
    forms.push_back(
        ToLower(Base64Encode(AsBytes(secret.substr(skipped, (secret.size() - skipped) / 3 * 3)))));
  }
  return forms;
}

// What a session key, which the test cannot know, would look like: raw bytes, or a long run of hex digits.
bool LooksLikeKeyMaterial(std::string_view line) {
  // Seven bytes in hex. Any other character resets the count, so 0x400c reaches only four.
  constexpr int kDigitsOfAKey = 14;
  int digits = 0;
  return std::ranges::any_of(line, [&](unsigned char c) {
    digits = std::isxdigit(c) ? digits + 1 : 0;
    return digits >= kDigitsOfAKey || (!std::isprint(c) && c != '\t');
  });
}

// The log callback captures nothing, so its text gathers here and not in the fixture. The test
// reads it without the lock, but only after the log is disabled.
std::mutex messagesMutex;
std::string messages;

class Secrecy : public testing::Test {
 protected:
  Secrecy() {
    folder_.SwitchLogsOn();
    QxTliLog_Close();  // makes it look at the environment again
    QxLoggerInit logger{.traceParam2 = "*"};
    CopyCut(logger.traceFile, folder_.Path("trace"));
    EXPECT_EQ(Qx_AgentApi_InitLogger(&logger), QX_SUCCESS);
    messages.clear();
    EXPECT_TRUE(Qx_AgentApi_SetLogCallback([](const char* text, int) {
      const std::lock_guard lock(messagesMutex);
      messages.append(text).append("\n");
    }));
  }

  // The protocol debug log starts afresh after each handle, so it is read after each.
  int WithHandle(
      std::string_view secret, const std::function<void(void*)>& use = [](void*) {}) {
    AgentSettings settings({server_});
    const QxInitDef init = settings.SetSecret(secret).Record();
    void* handle = nullptr;
    const int result = Qx_AgentApi_Init(&init, &handle);
    if (handle) use(handle);
    Qx_AgentApi_UnInit(&handle);
    debugLog_ += ReadFile(folder_.DebugLogPath());
    return result;
  }

  int ReadConfiguration(const std::string& path) {
    // Zeroed, so that the servers pointer has a defined value to free even if the call fails
    // before setting it.
    QxInitDef init{};
    const int result = Qx_AgentApi_GetConfig(&init, nullptr, path.c_str());
    Qx_AgentApi_FreeServers(init.servers);
    return result;
  }

  // Each failing step has a passphrase in hand: the right one without its prefix, a wrong one, and
  // the right one while C_Login fails. The success comes last and leaves the token ready for the
  // handles that follow.
  void SetUpToken(const std::string& hostFile) {
    constexpr unsigned long kDeviceError = 0x30;
    {
      const ScopedEnvironment withoutPrefix("ORAX_CMN_PINFO", TestToken::kPassphrase);
      EXPECT_EQ(ReadConfiguration(hostFile), QX_FAILURE);
    }
    // Through the configuration calls, a wrong passphrase would lead to the prompt.
    EXPECT_EQ(CryptoInitPKCS11(TestToken::ModulePath().c_str(), "", kWrongPassphrase),
              CryptoResult::BadPassphrase);
    token_.Fail("C_Login", kDeviceError);
    TestToken::OfferPassphrase();
    EXPECT_EQ(ReadConfiguration(hostFile), QX_FAILURE);
    token_.StopFailing();
    TestToken::OfferPassphrase();
    EXPECT_EQ(ReadConfiguration(hostFile), QX_SUCCESS);
  }

  // Takes a login and a password change through the same reply. The max lifts any code below
  // QX_FAILURE up to it, so the login may time out where the change may not.
  void UsePasswords(void* handle, const Reply& reply, int expected) {
    server_.Answer(reply);
    Caller caller(handle);
    CopyCut(caller.credentials->password, kPassword);
    const int result = caller.Login();
    EXPECT_EQ(std::max<int>(result, QX_FAILURE), expected);  // a server that is gone may count as a time-out
    caller.Release();
    EXPECT_EQ(caller.ChangePassword(kNewPassword, "why"), expected);
  }

  void SendTooMuch(void* handle) {
    // Repeats the new password, so that any longer stretch of it in an output would show the
    // secret. It is declared before the caller, and so outlives the credentials that point into
    // it.
    std::string huge;
    while (std::ssize(huge) <= Qx_AgentApi_GetMaxTransactBufSize()) huge += kNewPassword;
    Caller caller(handle);
    CopyCut(caller.credentials->password, kPassword);
    EXPECT_EQ(caller.ChangePassword(huge.c_str(), nullptr), QX_FAILURE);
    caller.credentials->binaryData = huge.data();
    caller.credentials->binaryLength = static_cast<std::int32_t>(huge.size());
    EXPECT_EQ(caller.Login(), QX_FAILURE);
  }

  void UseKeysAndTokens(void* handle) {
    Reply keys(kAccept);
    for (int i = 0; i < std::ssize(kAgentKeys); ++i) keys.Add(QX_ATTR_AGENT_KEY_190 + i, kAgentKeys[i]);
    Caller caller(handle);
    // Four keys under a claimed count of five: the reply must be refused although the keys have
    // arrived.
    server_.Answer(Reply(keys).ClaimCount(5));
    EXPECT_EQ(caller.DoManagement(), QX_FAILURE);
    server_.Answer(keys);
    EXPECT_EQ(caller.DoManagement(), QX_ACCEPTED);

    char token[QX_MAX_SSO_TOKEN_SIZE];
    char renewed[QX_MAX_SSO_TOKEN_SIZE];
    const auto create = [&](int size) {
      return Qx_AgentApi_CreateSSOToken(handle, caller.session, 0, nullptr, &size, token);
    };
    const auto decode = [&](int size) {
      int unused = 0;
      caller.Release();
      return Qx_AgentApi_DecodeSSOToken(handle, token, &unused, &unused, caller.count, caller.array, 1, &size,
                                        renewed);
    };
    EXPECT_EQ(create(1), QX_FAILURE);
    ASSERT_EQ(create(sizeof token), QX_SUCCESS);
    EXPECT_EQ(decode(1), QX_FAILURE);
    ASSERT_EQ(decode(sizeof renewed), QX_SUCCESS);
    secrets_.insert({token, renewed});
    // Leaves the first half, say 100 of 200 characters, which must not decode. This has to follow
    // the insertion, or the set would hold only the half.
    token[std::strlen(token) / 2] = '\0';
    EXPECT_EQ(decode(sizeof renewed), QX_FAILURE);
  }

  // Under the built-in key, the stored text is as good as the secret.
  std::string AsRc2(std::string_view secret) {
    const std::string stored(EncodeStoredSecret(SecretForm::Rc2, secret).value());
    // The prefix is no secret, and it would use up part of the eleven characters that are searched
    // for.
    secrets_.insert(stored.substr(PrefixOf(SecretForm::Rc2).size()));
    return stored;
  }

  // Without the proof, an output that was never written would pass. Key material is sought in the
  // lines as they are, secrets in lower case, because their disguised forms are in lower case.
  void ExpectNoSecretIn(const char* output, const std::string& text, const char* proofOfWriting) const {
    SCOPED_TRACE(output);
    EXPECT_THAT(text, HasSubstr(proofOfWriting));
    for (const std::string& line : Lines(text)) {
      EXPECT_FALSE(LooksLikeKeyMaterial(line)) << line;
    }
    const std::string lowered = ToLower(text);
    for (const std::string& secret : secrets_) {
      for (const std::string& form : Disguises(secret)) {
        EXPECT_EQ(lowered.find(form), std::string::npos) << secret << " stands there as " << form;
      }
    }
  }

  const TestToken token_;
  AgentFolder folder_;
  StandInServer server_{{.secret = std::string(TestToken::kSecret)}};
  std::string debugLog_;
  // Holds what is known beforehand. Tokens, RC2 texts, agent keys and sent passwords join during
  // the test, so the search has to come after them all.
  std::set<std::string> secrets_{std::string(TestToken::kSecret),
                                 std::string(AsText(TestToken::HostKey())),
                                 TestToken::kPassphrase,
                                 kRolledSecret,
                                 kUnstorableSecret,
                                 kWrongSecret,
                                 kWrongPassphrase,
                                 kPassword,
                                 kNewPassword};
};

TEST_F(Secrecy, NoOutputShowsASecretOnGoodPathsOrBad) {
  const std::string hostFile =
      folder_.Register(server_, TestToken::kStoredSecret, AgentFolder::TokenLines(TestToken::ModulePath()));
  EXPECT_EQ(WithHandle("{HF}" + hostFile), QX_FAILURE);
  SetUpToken(hostFile);

  // The host file still has the old secret. The next handle connects with that, receives the new
  // one and stores it with the time 100, which is checked below.
  server_.RollSecret(kRolledSecret, 100);
  EXPECT_EQ(WithHandle("{HF}" + hostFile,
                       [&](void* handle) {
                         UsePasswords(handle, Reply(kAccept), QX_ACCEPTED);
                         UsePasswords(handle, Reply(kReject), QX_REJECTED);
                         UsePasswords(handle, Reply(kAccept).Corrupt(), QX_FAILURE);
                         SendTooMuch(handle);
                         UseKeysAndTokens(handle);
                         server_.Stop();
                         UsePasswords(handle, Reply(kAccept), QX_FAILURE);
                         server_.Start();
                       }),
            QX_SUCCESS);
  EXPECT_THAT(ReadFile(hostFile), HasSubstr("sharedsecrettime=\"100\""));

  EXPECT_EQ(WithHandle(AsRc2(kRolledSecret)), QX_SUCCESS);
  // The wrong secret comes properly encoded, then plain, then as raw text behind each prefix.
  EXPECT_EQ(WithHandle(AsRc2(kWrongSecret)), QX_FAILURE);
  EXPECT_EQ(WithHandle(kWrongSecret), QX_FAILURE);
  EXPECT_EQ(WithHandle(std::string("{RC2}") + kWrongSecret), QX_FAILURE);
  EXPECT_EQ(WithHandle(std::string("{DES3}") + kWrongSecret), QX_FAILURE);
  // The host file keeps its values in quotes, so a secret with a quote in it cannot be stored
  // there. The first handle has no file at all; the second has one, and its failed update must
  // appear in the trace.
  server_.RollSecret(kUnstorableSecret, 200);
  EXPECT_EQ(WithHandle(kRolledSecret), QX_FAILURE);
  EXPECT_EQ(WithHandle("{HF}" + folder_.Register(server_, kRolledSecret)), QX_FAILURE);

  theLogger.DisableTrace();
  theLogger.DisableLog();
  secrets_.insert(std::begin(kAgentKeys), std::end(kAgentKeys));
  // Requests without a password give an empty value, which must stay out of the set, since
  // Disguises cannot take it.
  for (const ReceivedRequest& request : server_.Requests()) {
    // For a change, this is the message that holds both passwords.
    if (const std::string sent = request.Value(kPasswordId); !sent.empty()) secrets_.insert(sent);
  }
  const std::string trace = ReadFile(folder_.Path("trace"));
  EXPECT_THAT(trace, HasSubstr("Unable to update shared secret."));
  ExpectNoSecretIn("trace", trace, "Qx_AgentApi_ChangePassword");
  ExpectNoSecretIn("messages", messages, "0x400c");
  ExpectNoSecretIn("connection API's trace", ReadFile(folder_.ConApiTracePath()), "(MONAPI ) > ");
  ExpectNoSecretIn("protocol debug log", debugLog_, "Request size too large");
}

}  // namespace
}  // namespace qx::test
