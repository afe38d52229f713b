/*
 * Tests the monitoring API from both sides: the tests play the component, through kCallbacks and
 * nextData, and also the program that polls it. Poll joins the calls of one poll and returns the
 * documents as a single string to compare. The library keeps its state for the whole process, so
 * MonApi's TearDown removes the last component, collects what is pending and shuts the library
 * down. A test that checks trace lines calls StartTracing, which puts the settings on disk before
 * Init.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "QxMonApi.h"
#include "conapi/QxTrace.h"
#include "tests/support/FakeHostName.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using testing::ElementsAre;

// The component. The API's lock guards these.
const char* nextData = nullptr;
// Raised by getData and lowered by freeData. TearDown expects zero, which fails for a text that
// was leaked or freed twice.
int textsOnLoan = 0;

constexpr QxMonComponentCallbacks kCallbacks{
    .getData = [](void*) -> char* {
      if (!nextData) return nullptr;
      ++textsOnLoan;
      return std::strcpy(new char[std::strlen(nextData) + 1], nextData);
    },
    .freeData =
        [](char* data) {
          --textsOnLoan;
          delete[] data;
        },
};

QxMonComponentHandle* Register(const std::string& path, const char* attributes = nullptr) {
  // This copy is gone when the function returns, like the descriptor. Later polls still reach
  // getData, so the library has to keep a copy of its own.
  const QxMonComponentCallbacks callbacks = kCallbacks;
  const QxMonComponentDescriptor descriptor{path.c_str(), attributes, &callbacks};
  QxMonComponentHandle* handle = nullptr;
  const bool registered = Qx_MonApi_RegisterComponent(&handle, &descriptor);
  EXPECT_EQ(registered, handle != nullptr);
  return handle;
}

std::string DataOf(QxMonComponentHandle* handle) {
  char* text = nullptr;
  if (!Qx_MonApi_GetOperationalData(handle, &text)) return "refused";
  std::string copy = text;
  Qx_MonApi_FreeBuffer(nullptr, text);
  return copy;
}

std::string Poll() {
  QxMonComponentHandle** handles = nullptr;
  // With no component registered the library must leave handles null and count untouched, which
  // the -1 makes visible.
  std::int32_t count = -1;
  EXPECT_TRUE(Qx_MonApi_GetRegisteredComponents(&handles, &count));
  EXPECT_EQ(count, handles ? 1 : -1);
  if (!handles) return "nothing";
  QxMonComponentHandle* handle = handles[0];
  Qx_MonApi_FreeBuffer(nullptr, handles);
  return DataOf(handle);
}

// What stands between a document's root name and its component's path.
std::string Middle() {
  return " xmlns:QXMON='http://qx.example/monitor'><Host HostId='127.0.0.1'><QxComponent CompPath=";
}

class MonApi : public testing::Test {
 protected:
  void TearDown() override {
    // Registering replaces the component a test left behind, and the poll collects the documents
    // still pending. Otherwise the next test's first poll might not be "nothing", and texts could
    // still be on loan at the check below.
    Qx_MonApi_UnRegisterComponent(Register("last"));
    Poll();
    Qx_MonApi_UnInit();
    for (auto& level : QxTraceLevels) level = 0;
    nextData = nullptr;
    traced_.clear();
    EXPECT_EQ(textsOnLoan, 0);
  }

  void StartTracing() const {
    root_.Write("config/trace.conf", "orax.enableConsoleLog=1\norax.mon.monitoringApiLogLevel=2\n");
    QxConApiVersion version;
    EXPECT_TRUE(Qx_MonApi_Init(&kConfig, &version));
  }

  // Static, because the two callbacks are plain function pointers and cannot carry a this. Lines
  // from the error callback get "! " in front.
  static inline std::vector<std::string> traced_;
  static constexpr QxConApiConfig kConfig{
      256, [](const char* text) { traced_.emplace_back(text); },
      [](const char* text) { traced_.push_back(std::string("! ") + text); }};

  const TempDir root_;
  const ScopedEnvironment serverRoot_{"ORAX_PS_ROOT", root_.Path()};
  const ScopedEnvironment agentRoot_{"ORAX_WA_ROOT", std::nullopt};
};

TEST_F(MonApi, PollsFollowAComponentThroughItsLife) {
  const std::string registered =
      "<QXMON:ComponentRegistered" + Middle() + "'web/1'></QxComponent></Host></QXMON:ComponentRegistered>";
  const std::string unregistered = "<QXMON:ComponentUnRegistered" + Middle() +
                                   "'web/1'></QxComponent></Host></QXMON:ComponentUnRegistered>";
  // rest starts inside the opening tag, so it can hold attributes, as in "Kind='agent'>last", or
  // begin with ">" when there are none.
  const auto data = [](const std::string& rest) {
    return "<QXMON:ComponentData" + Middle() + "'web/1' " + rest +
           "</QxComponent></Host></QXMON:ComponentData>";
  };

  EXPECT_EQ(Poll(), "nothing");
  QxMonComponentHandle* handle = Register("web/1", "Kind='agent'");
  EXPECT_EQ(Poll(), registered);
  // The %s must come through as it stands, which it would not if the text were used as a format.
  nextData = "<Hits>%s</Hits>";
  EXPECT_EQ(Poll(), registered + data("Kind='agent'><Hits>%s</Hits>"));

  // Unregistering fetches the data one last time and keeps it for the next poll. That poll gives
  // "last", and the change to "too late" comes after the fetch. The second call finds the handle
  // invalid and adds nothing.
  nextData = "last";
  Qx_MonApi_UnRegisterComponent(handle);
  nextData = "too late";
  Qx_MonApi_UnRegisterComponent(handle);
  EXPECT_EQ(Poll(), registered + data("Kind='agent'>last") + unregistered);
  EXPECT_EQ(Poll(), "nothing");

  QxMonComponentHandle* successor = Register("web/1");
  // A new component with the same path does not make the old handle valid again.
  EXPECT_EQ(DataOf(handle), "refused");
  EXPECT_EQ(Poll(), registered + data(">too late"));
  nextData = nullptr;
  Qx_MonApi_UnRegisterComponent(successor);
  EXPECT_EQ(Poll(), registered + unregistered);
}

TEST_F(MonApi, ARegistrationDocumentHasAtMost1023Characters) {
  // With an empty path the document holds just its fixed text, and each x in the path adds one
  // character. What is left up to 1023 is the longest path that fits.
  const std::size_t room = 1023 - DataOf(Register("")).size();
  QxMonComponentHandle* longest = Register(std::string(room, 'x'));
  EXPECT_EQ(Register(std::string(room + 1, 'x')), nullptr);
  // Asked after the refusal, so this also shows that a failed registration does not displace the
  // current component.
  EXPECT_EQ(DataOf(longest).size(), 1023U);
}

TEST_F(MonApi, StartsOnceEvenWithoutTraceSettings) {
  QxConApiVersion version{};
  const QxConApiConfig old{255, kConfig.traceCallback, kConfig.errorCallback};
  EXPECT_FALSE(Qx_MonApi_Init(&old, &version) || Qx_MonApi_Init(nullptr, &version) ||
               Qx_MonApi_Init(&kConfig, nullptr));
  EXPECT_THAT(traced_, testing::IsEmpty());

  // The second round shows that a full start is possible again after UnInit(). No trace.conf is
  // written here, which costs an error line but does not fail Init.
  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(Qx_MonApi_Init(&kConfig, &version));
    EXPECT_TRUE(version.apiVersion == 256 && version.libraryVersion == 256);
    EXPECT_THAT(std::exchange(traced_, {}), testing::Contains("! MonAPI: couldn't initialize tracing."));

    version = {};
    // Once started, Init succeeds even with null arguments, and it leaves version at zero.
    EXPECT_TRUE(Qx_MonApi_Init(&kConfig, &version) && Qx_MonApi_Init(nullptr, nullptr));
    EXPECT_TRUE(version.apiVersion == 0 && traced_.empty());
    Qx_MonApi_UnInit();
  }
}

TEST_F(MonApi, TracesItsStepsAndItsRefusals) {
  // Registered before tracing starts, so it leaves no line in the list below. "second" then takes
  // its place, which makes this handle invalid.
  QxMonComponentHandle* replaced = Register("first");
  StartTracing();

  QxMonComponentHandle* handle = nullptr;
  const QxMonComponentDescriptor withoutCallbacks{"path", nullptr, nullptr};
  EXPECT_FALSE(Qx_MonApi_RegisterComponent(&handle, &withoutCallbacks));
  handle = Register("second");
  Qx_MonApi_UnRegisterComponent(replaced);
  EXPECT_FALSE(Qx_MonApi_SendEvent(handle, "event") || Qx_MonApi_SendEvent(handle, nullptr));
  EXPECT_FALSE(Qx_MonApi_SendOperationalData(handle, "data") ||
               Qx_MonApi_SendOperationalData(replaced, "data"));
  EXPECT_EQ(DataOf(nullptr), "refused");
  nextData = "42";
  Poll();

  EXPECT_THAT(
      traced_,
      ElementsAre("! (MONAPI ) > Cannot register component, invalid parameters.",
                  "(MONAPI ) > Registering component second...", "(MONAPI ) > UnRegistering component...",
                  "! (MONAPI ) > Cannot unregister component, invalid handle.",
                  "! (MONAPI ) > Cannot send event, the method is no implemented.",
                  "! (MONAPI ) > Cannot send event, the handle or the event is invalid.",
                  "! (MONAPI ) > Cannot send operational data, the method is no implemented.",
                  "! (MONAPI ) > Cannot send operational data, the handle or the data is invalid.",
                  "! (MONAPI ) > Cannot get operational data, the handle is invalid.",
                  "(MONAPI ) > Getting registered components...", "(MONAPI ) > Freeing buffer...",
                  "(MONAPI ) > Getting operational data from second...", "! (MONAPI ) > Returned data, 42",
                  "(MONAPI ) > Returning operational data, ", "(MONAPI ) > Freeing buffer..."));
}

class MonApiDeathTest : public MonApi {
 protected:
  void CheckHostLookUp() const {
    StartTracing();
    fakeHostName = nullptr;
    EXPECT_EQ(Register("nameless"), nullptr);
    fakeHostName = "";  // fails to resolve without a word to any name server
    EXPECT_EQ(Register("unknown"), nullptr);
    EXPECT_THAT(traced_, ElementsAre("(MONAPI ) > Registering component nameless...",
                                     "! (MONAPI ) > Can not get host name.",
                                     "! (MONAPI ) > Couldn't get local IP address.",
                                     "(MONAPI ) > Registering component unknown...",
                                     "! (MONAPI ) > Couldn't get local IP address."));
    EXPECT_EQ(Poll(), "nothing");

    for (const char* name : {"192.0.2.7", "192.0.2.8"}) {
      fakeHostName = name;
      EXPECT_THAT(DataOf(Register("known")), testing::HasSubstr("HostId='192.0.2.7'"));
    }
    std::filesystem::remove_all(root_.Path());  // no destructor will run
    // The parent process learns of failed expectations in this one through the exit code alone.
    std::_Exit(HasFailure() ? EXIT_FAILURE : EXIT_SUCCESS);
  }
};

// The first address found is kept for good, so this needs a process of its own.
TEST_F(MonApiDeathTest, RegistersNothingUntilItKnowsTheMachinesAddress) {
  // In this style the child runs the test program afresh instead of going on from a fork, so it
  // does not inherit an address found by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckHostLookUp(), testing::ExitedWithCode(0), "");
}

TEST_F(MonApi, PollsMayRaceWithRegistration) {
  nextData = "data";
  RunOnThreads(4, [](int thread) {
    for (int i = 0; i < 300; ++i) {
      if (thread < 2) {
        Qx_MonApi_UnRegisterComponent(Register("racer"));
      } else {
        // "refused" comes up when the component is removed or replaced between the two calls of
        // Poll. A document that does arrive must contain its data.
        EXPECT_THAT(Poll(), testing::AnyOf("nothing", "refused", testing::HasSubstr("'racer' >data<")));
      }
    }
  });
}

}  // namespace
}  // namespace qx::test
