// The shipped libraries in a real host process that loads them, unloads them and exits. AgentHost.cpp knows
// the steps.
#include <gmock/gmock.h>

#include <cstdio>
#include <future>
#include <iterator>
#include <sstream>

#include "QxAgentAPI.h"
#include "platform/Module.h"
#include "tests/robustness/AgentFolder.h"
#include "tests/support/System.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr char kReleased[] = "UnInit gave 0";

Reply Answer(const ReceivedRequest& request) {
  const std::string client = request.Value(QX_ATTR_CLIENT_ADDRESS);
  if (client == "unanswered") return NoReply();
  if (client == "reconnecting") return Reply(kAccept).Corrupt();
  return Reply(kAccept).Add(QX_ATTR_AGENT_KEY_192, "a stand-in key, 24 bytes");
}

std::string Times(int count, const std::string& steps) {
  std::string repeated;
  while (count-- > 0) repeated += steps + " ";
  return repeated;
}

class Hosting : public testing::Test {
 protected:
  Hosting() {
    server_.OnRequest(Answer);
    folder_.SwitchLogsOn();
  }

  // What the host printed. It must end in time, and without a failure.
  std::vector<std::string> Run(const std::string& steps) {
    // At about one exit in thirty with busy threads, Wine deadlocks on a lock of its own while it kills them,
    // before any DLL is told of the exit. Only such a run is tried again.
    constexpr int kTriesUnderWine = 4;
    int tries = QX_UNDER_WINE && steps.ends_with("busy") ? kTriesUnderWine : 1;
    std::optional<std::vector<std::string>> lines;
    while (!lines && tries-- > 0) lines = RunOnce(steps);
    EXPECT_TRUE(lines) << "the host hangs: " << steps;
    return lines.value_or(std::vector<std::string>());
  }

  // Nothing when the host had to be killed.
  std::optional<std::vector<std::string>> RunOnce(const std::string& steps) {
    constexpr auto kHanging = 60s;
    std::vector<std::string> arguments{hostFile_, folder_.Path("trace")};
    std::istringstream words(steps);
    arguments.insert(arguments.end(), std::istream_iterator<std::string>(words), {});

    ChildProcess host(ProgramPath("agent_host"), arguments);
    auto output = std::async(std::launch::async, [&] {
      std::vector<std::string> lines;
      while (const auto line = host.ReadLine()) lines.push_back(*line);
      return lines;
    });
    if (output.wait_for(kHanging) == std::future_status::timeout) {
      host.Kill();
      return std::nullopt;
    }
    const std::vector<std::string> lines = output.get();
    EXPECT_EQ(host.Wait(), 0) << steps << ": " << testing::PrintToString(lines);
    return lines;
  }

  StandInServer server_{{.secret = std::string(TestToken::kSecret), .record = false}};
  AgentFolder folder_;
  const std::string hostFile_ = folder_.Register(server_, TestToken::kSecret);
};

TEST_F(Hosting, ReloadingLeavesNothingBehind) {
  // Blocks that glibc keeps at hand for a thread would count as being in use.
  const ScopedEnvironment exactHeap("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0");
  constexpr int kWarmUp = 5;
  constexpr int kLoads = 20;
  const std::string round = "load trace init use uninit unload gone";
  std::vector<std::string> lines =
      Run(Times(kWarmUp, round) + "count slot heap " + Times(kLoads, round) + "recount slot heap");
  EXPECT_EQ(std::erase(lines, kReleased), std::size_t{kWarmUp + kLoads});
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[2], lines[0]) << "slots of thread-local storage are leaked";
  EXPECT_LE(std::stol(lines[3]) - std::stol(lines[1]), kLoads * QX_BYTES_LEFT_PER_LOAD);
  EXPECT_THAT(ReadFile(folder_.Path("trace")), HasSubstr("Qx_AgentApi_Logout"));
}

TEST_F(Hosting, Des3SecretIsUsedBeforeAndAfterAReload) {
  const TestToken token;
  folder_.Register(server_, TestToken::kStoredSecret, AgentFolder::TokenLines(TestToken::ModulePath()));
  server_.RollSecret("the rolled secret", 100);
  // On Windows a library that has set the token up stays loaded.
  const std::string round = std::string("load passphrase init use uninit unload") +
                            (platform::CanCallOutWhileUnloading() ? " gone" : "");
  EXPECT_THAT(Run(round + " count " + Times(3, round) + "recount"), Each(kReleased));
  EXPECT_THAT(ReadFile(hostFile_), HasSubstr("sharedsecrettime=\"100\""));

  // The busy threads go on asking the token for the secret while its module cleans up.
  EXPECT_THAT(Run("uninit-at-exit load passphrase init busy"), ElementsAre(kReleased));
}

// The service thread wakes once while the host lingers, so its code must still be there.
TEST_F(Hosting, AnOpenHandleKeepsTheLibraryUntilItIsReleased) {
  EXPECT_THAT(Run("load trace init unload linger load use uninit unload gone"), ElementsAre(kReleased));
  EXPECT_THAT(Run("load trace init use unload"), IsEmpty());
}

TEST_F(Hosting, APluginReleasesItsHandleWhileItIsUnloaded) {
  // On Windows no thread can end under the loader's lock, so the library stays.
  const std::string steps = std::string("load trace plugin unload unload-plugin") +
                            (platform::CanCallOutWhileUnloading() ? " gone" : "");
  EXPECT_THAT(Run(Times(2, steps)), ElementsAre(kReleased, kReleased));
}

// Exit handlers run in reverse order: one that is registered before the library is loaded runs after the
// library's own static destructors. A plug-in's destructor runs, on Windows, when all other threads have been
// killed wherever they were.
TEST_F(Hosting, TheProcessExitsWithAHandleOpen) {
  // What an open handle uses is left standing at exit, on purpose.
  const ScopedEnvironment noLeakCheck("LSAN_OPTIONS", "detect_leaks=0");
  const struct {
    const char* steps;
    std::size_t releases;
  } kCases[] = {
      {"load trace init use", 0},
      {"load trace init use uninit-at-exit", 1},
      {"uninit-at-exit load trace init use", 1},
      {"unload-at-exit load trace init use", 0},
      {"unload-at-exit uninit-at-exit load trace init use", 1},
      {"load trace plugin", 1},
  };
  for (const auto& [steps, releases] : kCases) {
    for (const std::string ending : {"", " busy"}) {
      EXPECT_EQ(Run(steps + ending), std::vector<std::string>(releases, kReleased)) << steps << ending;
    }
  }
}

}  // namespace
}  // namespace qx::test
