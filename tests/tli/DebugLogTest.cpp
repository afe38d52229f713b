/*
 * Runs the debug log against a real file in a temporary folder and reads its lines back. The log's
 * state belongs to the process and not to a test, so the fixture closes it before and after each
 * test and points the environment variable at a fresh folder in between. A test then writes
 * through the macro, the function or the buffers' own error reports, and compares whole lines or
 * their ends.
 */
#include <gmock/gmock.h>

#include "QxTliBuffer.h"
#include "platform/Calendar.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Helpers.h"
#include "tli/QxTliLog.h"

namespace qx::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;

constexpr char kVariable[] = "QX_TLI_LOG_FILE";

class DebugLog : public testing::Test {
 protected:
  // The members exist before this body runs and still exist while the destructor's body runs, so
  // the log is closed before its folder goes away.
  DebugLog() { QxTliLog_Close(); }
  ~DebugLog() override { QxTliLog_Close(); }

  std::vector<std::string> Logged(const std::string& prefix = "tli") const {
    return Lines(ReadFile(folder_.Path(prefix + "-" + std::to_string(platform::CurrentProcessId()))));
  }

  TempDir folder_;
  ScopedEnvironment variable_{kVariable, folder_.Path("tli")};
};

TEST_F(DebugLog, ALineNamesItsTimeAndItsSource) {
  const FrozenClock clock(1231164185);
  const std::tm local = platform::ToLocalTime(1231164185);
  char time[64];
  std::strftime(time, sizeof time, "%a %b %d %Y %H:%M:%S", &local);

  // Must stay directly above the macro call, whose own line number the log reports.
  const int line = __LINE__ + 1;
  QX_TLI_LOG("%s and %d", "100%s", 7);
  EXPECT_THAT(Logged(), ElementsAre(Format("[%s] [%s:%d] [%u-%u] 100%%s and 7", time, __FILE__, line,
                                           platform::CurrentProcessId(), platform::CurrentThreadId())));
}

TEST_F(DebugLog, TheBuffersReportWhatDoesNotFit) {
  char memory[10];
  std::int32_t number = 0;
  CQxSerializable fixed(memory, sizeof memory);
  // Each number takes 4 bytes: two fit into 10, the third would end at 12. Reading back then stops
  // at the 8 bytes that were written.
  for (int i = 0; i < 3; ++i) fixed.Serialize(number);
  fixed.SetDirection(CQxSerializable::Read);
  for (int i = 0; i < 3; ++i) fixed.Serialize(number);

  CQxTliBuffer growing(40000, 0);
  growing.SetDataLength(32784);
  // 32784 + 8000 = 40784, which is above the limit of 40000 given to the constructor.
  growing.Serialize(8000, Bytes(8000).data(), CQxSerializable::Write, 0);
  growing.SetSize(40001, CQxTliBuffer::NoInit);

  EXPECT_THAT(Logged(), ElementsAre(EndsWith("] Can not serialize 12 bytes in 10 byte buffer"),
                                    EndsWith("] Can not un-serialize 12 bytes from 8 byte buffer"),
                                    EndsWith("] CanFit failed: max = 40000, wanted = 40784"),
                                    EndsWith("] Request size too large: 40001")));
}

TEST_F(DebugLog, StaysOffUntilClosedAndThenStartsAfresh) {
  {
    const ScopedEnvironment unset(kVariable, std::nullopt);
    QxTliLog_Write("lost");
  }
  int evaluated = 0;
  // The variable is set again by now, but the write above found it unset, which keeps the log off
  // until a close. While it is off the macro does not even evaluate its arguments.
  QX_TLI_LOG("%d", ++evaluated);
  QxTliLog_Write("lost too");
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));

  // The second text is the shorter one, so remains of the first session would show behind it.
  for (const char* text : {"the first session", "second"}) {
    QxTliLog_Close();
    QxTliLog_Write("%s", text);
    EXPECT_THAT(Logged(), ElementsAre(EndsWith(text)));
  }
}

TEST_F(DebugLog, TriesAgainWhenTheFileCannotBeOpened) {
  const ScopedEnvironment missing(kVariable, folder_.Path("later/tli"));
  QxTliLog_Write("lost");
  std::filesystem::create_directory(folder_.Path("later"));
  // Unlike an unset variable, a failed opening does not switch the log off: this write succeeds
  // without a close in between.
  QxTliLog_Write("kept");
  EXPECT_THAT(Logged("later/tli"), ElementsAre(EndsWith("] kept")));
}

TEST_F(DebugLog, LinesOfManyThreadsStayWholeAlsoAcrossACloseByOneOfThem) {
  const auto writeOnThreads = [](bool closing) {
    RunOnThreads(4, [&](int thread) {
      for (int i = 0; i < 50; ++i) {
        if (closing && thread == 0) QxTliLog_Close();
        QxTliLog_Write("%s", std::string(300, static_cast<char>('a' + thread)).c_str());
      }
    });
  };
  writeOnThreads(false);
  EXPECT_EQ(Logged().size(), 200U);
  // A close starts the file afresh, so the number of lines is left open here. What counts is that
  // each line has 300 equal letters behind its prefix.
  for (const bool closing : {false, true}) {
    writeOnThreads(closing);
    for (const std::string& line : Logged()) {
      ASSERT_EQ(line.substr(line.find(']') + 2), std::string(300, line.back()));
    }
  }
}

}  // namespace
}  // namespace qx::test
