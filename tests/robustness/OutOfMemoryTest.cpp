// Fails each allocation of Init, Login and UnInit in turn.
#include <gmock/gmock.h>

#include <cstdio>
#include <functional>

#include "QxLogger.h"
#include "agentapi/QxAgentHandle.h"
#include "config/StoredSecret.h"
#include "tests/agentapi/Caller.h"
#include "tests/robustness/AgentFolder.h"
#include "tests/robustness/WatchedHeap.h"
#include "tests/support/System.h"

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
};

void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.name; }

// Longer than a string holds in place.
constexpr char kSpec[] = "the session of a user who has logged in";
constexpr char kUserDn[] = "uid=user,ou=people,o=example";

class OutOfMemory : public testing::TestWithParam<Setting> {
 protected:
  OutOfMemory() {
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

  StandInServer server_{{.record = false}};
  AgentSettings settings_{{server_}};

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
  std::string hostFile_;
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

INSTANTIATE_TEST_SUITE_P(, OutOfMemory, testing::ValuesIn(kSettings), testing::PrintToStringParamName());

}  // namespace
}  // namespace qx::test
