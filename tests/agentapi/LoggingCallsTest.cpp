#include <gmock/gmock.h>

#include <filesystem>

#include "QxAgentAPI.h"
#include "QxThreadFunctions.h"
#include "base/Text.h"
#include "logging/Messages.h"
#include "logging/Trace.h"
#include "tests/logging/Recorder.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using LoggingCalls = Recorder;

void TraceHello() { QX_TRACE({TraceComponent::Init, "Greet"}, "hello"); }

QxLoggerInit FileAt(std::string_view path, std::string_view selection = "*;Message") {
  QxLoggerInit init{};
  CopyCut(init.traceFile, path);
  CopyCut(init.traceParam2, selection);
  return init;
}

TEST_F(LoggingCalls, InitLoggerKeepsTheFileOnlyWhenAskedToAppend) {
  for (const int rolloverCount : {-1, 0, 3}) {
    for (const bool append : {false, true}) {
      const TempDir folder;
      QxLoggerInit init = FileAt(folder.Write("trace", "old\n"));
      init.append = append;
      init.rolloverCount = rolloverCount;
      ASSERT_EQ(Qx_AgentApi_InitLogger(&init), QX_SUCCESS);
      TraceHello();
      theLogger.DisableTrace();

      const auto lines = Lines(ReadFile(init.traceFile));
      ASSERT_EQ(lines.size(), append ? 2U : 1U) << rolloverCount;
      EXPECT_THAT(lines.back(), EndsWith("=hello"));
    }
  }
}

TEST_F(LoggingCalls, InitLoggerRollsOverAFullFileOnlyWithACount) {
  for (const int rolloverCount : {0, 2}) {
    const TempDir folder;
    QxLoggerInit init = FileAt(folder.Write("trace", ""));
    std::filesystem::resize_file(init.traceFile, 10 << 20);
    init.append = 1;
    init.rolloverCount = rolloverCount;
    ASSERT_EQ(Qx_AgentApi_InitLogger(&init), QX_SUCCESS);
    TraceHello();
    theLogger.DisableTrace();
    EXPECT_EQ(std::filesystem::exists(folder.Path("trace.1")), rolloverCount > 0);
  }
}

TEST_F(LoggingCalls, InitLoggerPassesOnFormatDelimiterAndTimeZone) {
  const struct {
    int format;
    std::string_view delimiter;
    bool localTime;
    const char* ending;
  } kCases[] = {
      {7, "", false, "Z] [#-#] [Init] Message=hello"},
      {QX_TRACE_FORMAT_DELIM, "", false, ".#Z|#|#|Init|hello"},
      {QX_TRACE_FORMAT_DELIM, ",", true, ":#,#,#,Init,hello"},
      {QX_TRACE_FORMAT_DELIM, "<-------->", false, "Init<-------->hello"},  // fills its field
  };
  for (const auto& [format, delimiter, localTime, ending] : kCases) {
    const TempDir folder;
    QxLoggerInit init = FileAt(folder.Path("trace"));
    init.traceFormat = format;
    init.localTime = localTime;
    delimiter.copy(init.traceParam1, sizeof init.traceParam1);
    ASSERT_EQ(Qx_AgentApi_InitLogger(&init), QX_SUCCESS);
    EXPECT_EQ(theLogger.ShouldUseLocalTime(), localTime);
    TraceHello();
    theLogger.DisableTrace();
    EXPECT_THAT(Masked(Lines(ReadFile(init.traceFile)).at(0)), EndsWith(ending));
  }
}

TEST_F(LoggingCalls, RefusedCallsLeaveTheOutputsAsTheyAre) {
  ASSERT_TRUE(Qx_AgentApi_EnableTrace(Keep, nullptr, nullptr, "*;Message"));
  ASSERT_TRUE(Qx_AgentApi_SetLogCallback(Keep));

  const TempDir folder;
  const std::string path = folder.Write("trace", "old");
  EXPECT_EQ(Qx_AgentApi_InitLogger(nullptr), QX_FAILURE);
  for (const QxLoggerInit& init :
       {FileAt(""), FileAt(path, ""), FileAt(path, "Logon"), FileAt(folder.Path("no/t"))}) {
    EXPECT_EQ(Qx_AgentApi_InitLogger(&init), QX_FAILURE);
  }
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_FALSE(Qx_AgentApi_SetLogCallback(nullptr));
  EXPECT_FALSE(Qx_AgentApi_EnableTrace(nullptr, "xml", "", "*"));
  EXPECT_FALSE(Qx_AgentApi_EnableTrace(Keep, "xml", "", nullptr));

  TraceHello();
  LogMessage(MessageId::Initialized);
  EXPECT_THAT(TakeLines(), ElementsAre(EndsWith("=hello"), EndsWith("initialized.")));
}

TEST_F(LoggingCalls, EnableTraceTakesOnlyExactFormatNames) {
  const std::pair<const char*, const char*> kCases[] = {
      {"fixed", "   hello"}, {"delim", ";hello"},  {"xml", "</Trace>"},
      {"Fixed", "=hello"},   {"fixed ", "=hello"},
  };
  for (const auto& [name, ending] : kCases) {
    ASSERT_TRUE(Qx_AgentApi_EnableTrace(Keep, name, ";", "*;Message"));
    TraceHello();
    EXPECT_THAT(TakeLines(), ElementsAre(EndsWith(ending))) << name;
  }
}

TEST(ThreadFunctions, ClearAndConvert) {
  std::uint32_t id = 1, key = 1;
  initializeThreadId(&id);
  initializeThreadKey(&key);
  initializeThreadId(nullptr);
  initializeThreadKey(nullptr);
  EXPECT_EQ(id | key, 0U);
  EXPECT_EQ(getThreadId(0xFFFFFFFE), -2);
}

}  // namespace
}  // namespace qx::test
