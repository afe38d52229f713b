#include <gmock/gmock.h>

#include <array>
#include <filesystem>

#include "QxConApi.h"
#include "tests/conapi/RecordedTrace.h"
#include "tests/support/System.h"

namespace qx::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using Strings = std::vector<std::string>;

constexpr QxTraceCode kChannelError = 0x21000001;
const std::string kConsole = "orax.enableConsoleLog=1\n";
const std::string kEverything = "orax.conapi.logLevel=2\n";

std::string ToFile(const std::string& path) { return "orax.enableFileLog=1\norax.logFile=" + path + "\n"; }

TEST(Trace, TheLevelPicksTheLinesAndTheSeverityTheCallback) {
  const Strings errors = {"error (CONAPI ) > e", "error (CONAPI ) > w"};
  const Strings all = {errors[0], errors[1], "trace (CONAPI ) > i 7"};
  const struct {
    std::string settings;
    Strings lines;
  } kCases[] = {
      {kConsole + "orax.conapi.logLevel=1", errors}, {kConsole + kEverything, all},
      {kConsole + "orax.conapi.logLevel=3", {}},     {kConsole + "orax.conapi.logLevel=01", {}},
      {kConsole + "orax.conapi.ipc.logLevel=2", {}}, {kEverything, {}},
      {"orax.enableFileLog=1\n" + kEverything, all},
  };
  for (const auto& [settings, lines] : kCases) {
    const RecordedTrace trace(settings);
    QxTrace_Write(conapi::kConApiTrace.error, "e");
    QxTrace_Write(conapi::kConApiTrace.warning, "w");
    QxTrace_Format(conapi::kConApiTrace.receiving, "i %d", 7);
    QxTrace_Write(0x24000001, "no such severity");
    EXPECT_EQ(trace.Take(), lines) << settings;
  }
}

TEST(Trace, EachComponentHasItsKeyAndTagAndUnknownOnesWriteNothing) {
  const std::pair<std::string, std::string> kComponents[] = {
      {"orax.conapi.tcpip.logLevel", "TCPIPTR"},
      {"orax.conapi.ipc.logLevel", "IPCPR  "},
      {"orax.conapi.logLevel", "CONAPI "},
      {"orax.mon.monitoringApiLogLevel", "MONAPI "},
      {"orax.mon.monitoringAgentProxyLogLevel", "MONAGENTPROXY"},
      {"orax.snmp.traps.logLevel", "SNMPTRAPS"},
  };
  int index = 0;
  for (const auto& [key, tag] : kComponents) {
    const RecordedTrace trace(kConsole + key + "=2");
    for (std::uint32_t component = 0; component < 16; ++component) {
      QxTrace_Format(component << 28 | 0x01000001, "%u", component);
    }
    EXPECT_THAT(trace.Take(), ElementsAre("error (" + tag + ") > " + std::to_string(index++)));
  }
}

TEST(Trace, ALongTextIsWrittenWholeOrNotAtAll) {
  const RecordedTrace trace(kConsole + "orax.mon.monitoringAgentProxyLogLevel=1");
  const std::string start = "error (MONAGENTPROXY) > ";
  for (const std::size_t length : {4095, 4096, 9000}) {
    const std::string text(length, 'x');
    QxTrace_Write(0x41000001, text.c_str());
    QxTrace_Format(0x41000001, "%s", text.c_str());
    EXPECT_EQ(trace.Take(), Strings(2, start + (length == 4095 ? text : "The trace string is too long.")));
  }
}

TEST(Trace, ALogFileIsAppendedToAndStaysUntilAnotherIsNamed) {
  const TempDir folder;
  const std::string log = folder.Write("trace.log", "earlier\n");
  const RecordedTrace trace(ToFile(log) + kEverything);
  QxTrace_Write(kChannelError, "one");
  trace.Load(kConsole + ToFile(folder.Path("unused.log")) + kEverything);
  QxTrace_Write(kChannelError, "two");
  trace.Load("orax.enableFileLog=0\norax.conapi.logLevel=0");
  QxTrace_Write(kChannelError, "three");

  EXPECT_THAT(Lines(ReadFile(log)),
              ElementsAre("earlier", "(CONAPI ) > one", "(CONAPI ) > two", "(CONAPI ) > three"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("unused.log")));
  EXPECT_THAT(trace.Take(), IsEmpty());
}

TEST(Trace, ReloadsUnderWritersLoseNoLineAndPileUpNoFile) {
  constexpr int kWriters = 3;
  constexpr int kRounds = 200;
  const TempDir folder;
  const std::string settings = ToFile(folder.Path("trace.log")) + kEverything;
  const RecordedTrace trace(settings);
  const int descriptors = CountResources().descriptors;

  RunOnThreads(1 + kWriters, [&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      if (thread == 0) {
        trace.Load(settings);
      } else {
        QxTrace_Write(kChannelError, "whole");
      }
    }
  });
  EXPECT_EQ(Lines(ReadFile(folder.Path("trace.log"))), Strings(kWriters * kRounds, "(CONAPI ) > whole"));
  EXPECT_LE(CountResources().descriptors, descriptors);
}

TEST(Trace, TheFirstRootWithAFileWinsAndFailuresAreReported) {
  const RecordedTrace trace(kConsole + kEverything);
  const TempDir silent;
  const TempDir empty;
  silent.Write("config/trace.conf", kConsole);
  const std::string missing =
      "error Trace: failed to load trace settings from " + empty.Path() + "/config/trace.conf";
  const std::string failed = "error Trace: failed to load trace settings.";
  const std::string written = "error (CONAPI ) > x";
  const struct {
    std::optional<std::string> first, second;
    bool loaded;
    Strings lines;
  } kCases[] = {
      {trace.root.Path(), silent.Path(), true, {written}},
      {{}, empty.Path(), false, {missing, failed, written}},
      {{},
       {},
       false,
       {"error Trace: at least one of ORAX_PS_ROOT or ORAX_WA_ROOT has to be defined.", failed, written}},
      {empty.Path(), silent.Path(), true, {missing}},
  };
  for (const auto& [first, second, loaded, lines] : kCases) {
    const ScopedEnvironment firstRoot("ORAX_PS_ROOT", first);
    const ScopedEnvironment secondRoot("ORAX_WA_ROOT", second);
    EXPECT_EQ(QxTraceSettings_Load(&RecordedTrace::kCallbacks), loaded);
    QxTrace_Write(kChannelError, "x");
    EXPECT_EQ(trace.Take(), lines);
  }
}

TEST(ConApiStart, OnlyAFirstStartChecksItsArgumentsAndLoadsTheTrace) {
  const RecordedTrace trace(kConsole);
  const QxConApiConfig good{256, RecordedTrace::OnTrace, RecordedTrace::OnError};
  const QxConApiConfig old{255};
  QxConApiVersion version{};
  const auto start = [](const QxConApiConfig* config, QxConApiVersion* out) {
    std::int32_t code = 1;
    const bool started = Qx_ConApi_Init(config, out, &code);
    EXPECT_EQ(started, code == 0);
    return code;
  };

  Qx_ConApi_Release();  // without a start
  EXPECT_EQ(start(nullptr, &version), -10);
  EXPECT_EQ(start(&good, nullptr), -10);
  EXPECT_EQ(start(&old, &version), -11);
  EXPECT_EQ(version.apiVersion, 0);
  EXPECT_EQ(start(&good, &version), 0);
  EXPECT_THAT((std::array{version.apiVersion, version.libraryVersion}), Each(256));

  trace.root.Write("config/trace.conf", kConsole + kEverything);
  EXPECT_EQ(start(nullptr, nullptr), 0);
  Qx_ConApi_Release();
  EXPECT_TRUE(Qx_ConApi_Init(&good, &version, nullptr));
  EXPECT_FALSE(QxTrace_IsEnabled(kChannelError));
  Qx_ConApi_Release();
  Qx_ConApi_Release();

  EXPECT_EQ(start(&good, &version), 0);
  QxTrace_Write(kChannelError, "x");
  EXPECT_THAT(trace.Take(), ElementsAre("error (CONAPI ) > x"));
  Qx_ConApi_Release();
}

}  // namespace
}  // namespace qx::test
