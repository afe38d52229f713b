// Fails each allocation of Init, Login and UnInit in turn, and of the reads and updates of a secret's file.
#include <gmock/gmock.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QxLogger.h"
#include "agentapi/QxAgentHandle.h"
#include "config/QxConfigFileManagerList.h"
#include "config/StoredSecret.h"
#include "platform/Process.h"
#include "tests/agentapi/Caller.h"
#include "tests/robustness/AgentFolder.h"
#include "tests/robustness/WatchedHeap.h"
#include "tests/support/System.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

struct Setting {
  const char* name;
  SecretForm form;
  bool inHostFile = false;
  bool tracing = false;
};

const Setting kSettings[] = {
    {"Plain", SecretForm::Plain},
    {"Rc2", SecretForm::Rc2},
    {.name = "HostFile", .form = SecretForm::Rc2, .inHostFile = true},
    {.name = "Tracing", .form = SecretForm::Plain, .tracing = true},
    {.name = "Des3HostFile", .form = SecretForm::Des3, .inHostFile = true},
};

void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.name; }

// Longer than a string holds in place.
constexpr char kSpec[] = "the session of a user who has logged in";
constexpr char kUserDn[] = "uid=user,ou=people,o=example";

// Either the read gives `expected`, or it says that memory ran out. `run` makes the call under a shortage.
// Tells whether the read succeeded.
template <typename Run>
bool ExpectSecretOrLackOfMemory(CQxConfigFileManager& manager, std::string_view expected, Run run) {
  std::array<char, kSharedSecretSize> secret{};
  std::int64_t time = 0;
  bool outOfMemory = false;
  const bool read = run([&] { return manager.ReadSharedSecret(secret, time, &outOfMemory); });
  if (read) {
    EXPECT_EQ(secret.data(), expected);
  } else {
    EXPECT_TRUE(outOfMemory);
  }
  return read;
}

class OutOfMemory : public testing::TestWithParam<Setting> {
 protected:
  OutOfMemory() {
    if (GetParam().form == SecretForm::Des3) {
      token_.emplace();
      TestToken::SetUpLibrary();
      token_->Controls().aroundBackend = Shortage::PassOver;
    }
    server_.Answer(Reply(kAccept).Add(QX_ATTR_SESSION_SPEC, kSpec).Add(QX_ATTR_USER_DN, kUserDn));
    const SecretString stored = EncodeStoredSecret(GetParam().form, StandInServer::kSecret).value();
    settings_.SetSecret(stored);
    hostFile_ = folder_.Register(server_, stored);
    if (GetParam().inHostFile) settings_.SetSecret("{HF}" + hostFile_);
    if (GetParam().tracing) folder_.SwitchLogsOn();
  }

  // Only this call is traced: the thousands around it would take too long.
  static int Under(Shortage& shortage, const std::function<int()>& call) {
    if (GetParam().tracing) {
      const QxLogCallback discard = [](const char*, int) {};
      EXPECT_TRUE(Qx_AgentApi_SetLogCallback(discard) && Qx_AgentApi_EnableTrace(discard, "", "", "*"));
    }
    const int result = shortage.During(call);
    theLogger.DisableTrace();
    theLogger.DisableLog();
    return result;
  }

  // Runs the trial with ever more allocations granted, until it needs no more.
  void Sweep(const std::function<void(Shortage&)>& trial) {
    const auto sweep = [&](Shortage::Kind kind) {
      int granted = 0;
      while (!HasFailure() && Try(trial, kind, granted)) ++granted;
      return granted;
    };
    sweep(Shortage::Lasting);
    // Only now, since the process keeps the connection API's trace file open once it has used it.
    const ResourceCount before = CountResources();
    std::printf("%d allocations\n", sweep(Shortage::Passing));
    EXPECT_TRUE(Eventually([&] { return CountResources().IsWithin(before); }));
  }

  // Where the secret is in a file, the next connection has a new one to store.
  void RollSecret() {
    if (!GetParam().inHostFile) return;
    // The server keeps one earlier secret only, so the file has to catch up first.
    const std::string timeLine = Format("sharedsecrettime=\"%d\"", secretTime_);
    if (secretTime_ > 0 && ReadFile(hostFile_).find(timeLine) == std::string::npos) return;
    ++secretTime_;
    server_.RollSecret(Format("the rolled secret number %06d", secretTime_), secretTime_);
  }

  // An accepted login must be whole, and a failed one must hand nothing out.
  static int LogIn(void* handle, Shortage* shortage = nullptr) {
    Caller caller(handle);
    const int result = shortage ? Under(*shortage, [&] { return caller.Login(); }) : caller.Login();
    if (result == QX_ACCEPTED) {
      EXPECT_STREQ(caller.session->sessionSpec, kSpec);
      EXPECT_EQ(caller.Returned(), (Attributes{{QX_ATTR_USER_DN, kUserDn}}));
    } else {
      EXPECT_EQ(result, QX_FAILURE);
      EXPECT_TRUE(caller.HasNoArray());
    }
    return result;
  }

  // Declared first, so gone last, since whatever reads a {DES3} secret needs it.
  std::optional<TestToken> token_;
  StandInServer server_{{.record = false}};
  AgentSettings settings_{{server_}};
  std::string hostFile_;

 private:
  // False when the trial did not feel the shortage. What the process keeps from its first use of something
  // is no leak: only a leak is there again each time.
  bool Try(const std::function<void(Shortage&)>& trial, Shortage::Kind kind, int granted) {
    constexpr int kMostRuns = 4;
    SCOPED_TRACE(Format("allocation %d fails%s", granted, kind == Shortage::Lasting ? " and all later" : ""));
    bool felt = false;
    for (int run = 0; run < kMostRuns && !HasFailure(); ++run) {
      const long before = LiveBlocks();
      Shortage shortage(kind, granted);
      trial(shortage);
      server_.DropConnections();
      felt = felt || shortage.WasFelt();
      if (LiveBlocks() <= before) return felt;
    }
    if (!HasFailure()) ADD_FAILURE() << "memory is leaked";
    return false;
  }

  AgentFolder folder_;
  int secretTime_ = 0;
};

TEST_P(OutOfMemory, InitFailsOrGivesAHandleThatWorks) {
  int failures = 0;
  Sweep([&](Shortage& shortage) {
    RollSecret();
    const QxInitDef init = settings_.Record();
    void* handle = &handle;
    const int result = Under(shortage, [&] { return Qx_AgentApi_Init(&init, &handle); });
    if (result == QX_SUCCESS) {
      // Without a connection, it needs the health pass like any handle whose server was out of reach.
      static_cast<QxAgentHandle*>(handle)->clusterSet->RunHealthPass();
      EXPECT_EQ(LogIn(handle), QX_ACCEPTED);
      Qx_AgentApi_UnInit(&handle);
    } else {
      ++failures;
      EXPECT_EQ(result, QX_FAILURE);
      EXPECT_EQ(handle, nullptr);
      EXPECT_TRUE(shortage.WasFelt());
    }
  });
  EXPECT_GT(failures, 0);
}

// The server is not to blame, so it takes the next request at once.
TEST_P(OutOfMemory, LoginFailsAlone) {
  for (const bool mustReconnect : {false, true}) {
    SCOPED_TRACE(mustReconnect ? "on a new connection" : "on an open connection");
    int failures = 0;
    Sweep([&](Shortage& shortage) {
      const TestAgent agent(settings_);
      ASSERT_EQ(LogIn(agent.Handle()), QX_ACCEPTED);
      if (mustReconnect) {
        RollSecret();
        server_.DropConnections();
      }
      if (LogIn(agent.Handle(), &shortage) != QX_ACCEPTED) ++failures;
      EXPECT_EQ(LogIn(agent.Handle()), QX_ACCEPTED);
    });
    EXPECT_GT(failures, 0);
  }
}

TEST_P(OutOfMemory, UnInitReleasesEverything) {
  Sweep([&](Shortage& shortage) {
    TestAgent agent(settings_);
    ASSERT_EQ(LogIn(agent.Handle()), QX_ACCEPTED);
    EXPECT_EQ(Under(shortage, [&] { return agent.UnInit(); }), QX_SUCCESS);
    EXPECT_EQ(agent.Handle(), nullptr);
    EXPECT_TRUE(Eventually([&] { return server_.OpenConnectionCount() == 0; }));
  });
}

// A failure that is not for lack of memory would blame the server that the secret was for.
TEST_P(OutOfMemory, TheSecretsFileFailsOnlyForLackOfMemory) {
  CQxConfigFileManager& manager = *CQxConfigFileManagerList::GetConfigFileManager(hostFile_.c_str());
  const auto stored = [&] {
    std::array<char, kSharedSecretSize> secret{};
    std::int64_t time = 0;
    EXPECT_TRUE(manager.ReadSharedSecret(secret, time));
    return std::string(secret.data());
  };
  std::string secret = StandInServer::kSecret;
  int time = 0;
  int failures = 0;
  Sweep([&](Shortage& shortage) {
    if (!ExpectSecretOrLackOfMemory(manager, secret,
                                    [&](const auto& read) { return Under(shortage, read); })) {
      ++failures;
    }

    const std::string next = Format("the secret number %06d", ++time);
    bool written = false;
    bool outOfMemory = false;
    if (!Under(shortage, [&] { return manager.UpdateSharedSecret(next, time, written, &outOfMemory); })) {
      ++failures;
      EXPECT_TRUE(outOfMemory);
    }
    // Whatever failed, the file holds one of the two whole.
    const std::string now = stored();
    EXPECT_TRUE(now == secret || now == next) << now;
    if (written) {
      EXPECT_EQ(now, next);
    }
    secret = now;
  });
  EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(, OutOfMemory, testing::ValuesIn(kSettings), testing::PrintToStringParamName());

// The first use of the host key derives the IV of the host's secrets, which the process then keeps: only a
// process of its own meets a shortage there. So the test runs itself again in one for each kind of shortage.
TEST(OutOfMemoryOnFirstUse, AReadOfADes3SecretFailsOnlyForLackOfMemory) {
  constexpr char kInChild[] = "QX_TEST_FIRST_USE";
  const std::optional<std::string> kind = platform::ReadEnvironment(kInChild);
  if (!kind) {
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    for (const char* each : {"passing", "lasting"}) {
      SCOPED_TRACE(each);
      const ScopedEnvironment child(kInChild, each);
      ChildProcess run(ProgramPath("out_of_memory_test"),
                       {Format("--gtest_filter=%s.%s", test.test_suite_name(), test.name())});
      std::string output;
      while (const auto line = run.ReadLine()) output.append(*line).append("\n");
      EXPECT_EQ(run.Wait(), 0);
      EXPECT_THAT(output, testing::HasSubstr("[  PASSED  ] 1 test.")) << output;
    }
    return;
  }

  const TestToken token;
  token.Controls().aroundBackend = Shortage::PassOver;
  TestToken::SetUpLibrary();
  const TempDir folder;
  const std::string path =
      folder.Write("host.conf", "sharedsecret=\"" + std::string(TestToken::kStoredSecret) + "\"\n");
  CQxConfigFileManager& manager = *CQxConfigFileManagerList::GetConfigFileManager(path.c_str());
  // Once the IV is kept, the numbers of the later allocations move: OutOfMemory walks those.
  int failures = 0;
  bool felt = true;
  for (int granted = 0; felt; ++granted) {
    SCOPED_TRACE(Format("allocation %d fails%s", granted, *kind == "lasting" ? " and all later" : ""));
    Shortage shortage(*kind == "lasting" ? Shortage::Lasting : Shortage::Passing, granted);
    if (!ExpectSecretOrLackOfMemory(manager, TestToken::kSecret,
                                    [&](const auto& read) { return shortage.During(read); })) {
      ++failures;
    }
    felt = shortage.WasFelt();
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace qx::test
