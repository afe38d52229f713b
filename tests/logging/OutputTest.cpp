/*
 * Exercises log outputs on their own and through the logger. The rollover tests write straight to
 * file outputs with Write and read the folder back with Contents. The other output tests hand an
 * output to theLogger, trace or log through it, and collect the text with the fixture's Keep and
 * TakeLines or a callback of their own. The fixture switches trace and log off only after a test's
 * body has ended, so a callback that uses the body's locals must be done before then. The last two
 * tests cover the lock and process exit without the fixture.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>

#include "logging/Messages.h"
#include "logging/Trace.h"
#include "platform/Event.h"
#include "tests/logging/Recorder.h"
#include "tests/support/Helpers.h"
#include "tests/support/System.h"

namespace qx::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::SizeIs;
using Outputs = Recorder;

constexpr TraceSite kSite{TraceComponent::Login, "LogIn"};

// Bypasses theLogger, so the file holds just the given text. False means that either the text was
// refused or the output could not log it.
bool Write(CQxLogOutput& output, std::string_view line) {
  CVoZarAzoMessage message;
  return message.SetText(line.data(), line.size(), QX_SEVERITY_INFO) && output.Log(message);
}

// A file with room for two lines of four characters.
std::unique_ptr<CQxLogOutput> OpenRolling(const std::string& path, int fileCount) {
  // Two lines take 10 bytes with one-byte line ends and 12 with two-byte ones, so on either kind
  // of system two fit in 12 and a third does not.
  std::unique_ptr<CQxLogOutput> output(
      CQxLogger::NewLogOutput(QX_LOG_OUTPUT_FILE, path.c_str(), QX_LOG_FILE_ROLLOVER, fileCount, 12));
  // A fatal ASSERT cannot be used here, because it returns without a value.
  EXPECT_TRUE(output->Open());
  return output;
}

// The lines of each file in the folder, in the order of the files' names.
std::vector<std::string> Contents(const TempDir& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    files.push_back(entry.path().filename().string() + ":");
    for (const std::string& line : Lines(ReadFile(entry.path()))) files.back() += " " + line;
  }
  // A directory is iterated in no particular order. As '.' sorts before ':', "t.1:" comes before
  // "t:", which is why the expectations list the current file last.
  std::ranges::sort(files);
  return files;
}

// The "aaaa" that is already there counts towards the size, so "cccc" causes the first rollover.
// The overlong line gets a file to itself instead of being cut or refused, and "eeee" and "gggg"
// roll over again. The count includes the current file: 3 keeps t, t.1 and t.2, and 1 keeps no
// older file.
TEST_F(Outputs, FilesRollOver) {
  const struct {
    int fileCount;
    std::vector<std::string> files;
  } kCases[] = {
      {1, {"t: gggg"}},
      {3, {"t.1: eeee ffff", "t.2: longer than a file", "t: gggg"}},
      {INT32_MAX, {"t.1: eeee ffff", "t.2: longer than a file", "t.3: cccc", "t.4: aaaa bbbb", "t: gggg"}},
  };
  for (const auto& [fileCount, files] : kCases) {
    const TempDir folder;
    const auto output = OpenRolling(folder.Write("t", "aaaa\n"), fileCount);
    for (const char* line : {"bbbb", "cccc", "longer than a file", "eeee", "ffff", "gggg"}) {
      EXPECT_TRUE(Write(*output, line));
    }
    EXPECT_EQ(Contents(folder), files);
  }
}

TEST_F(Outputs, WritersThatShareAFileRollItOverOnce) {
  const TempDir folder;
  const auto first = OpenRolling(folder.Path("t"), 3);
  const auto second = OpenRolling(folder.Path("t"), 3);
  // "cccc" makes the first output roll over. The second must then notice the new file: writing on
  // to the old one would put "dddd" in t.1, and rolling over again would create a t.2.
  EXPECT_TRUE(Write(*first, "aaaa") && Write(*second, "bbbb") && Write(*first, "cccc") &&
              Write(*second, "dddd"));
  EXPECT_THAT(Contents(folder), ElementsAre("t.1: aaaa bbbb", "t: cccc dddd"));
}

TEST_F(Outputs, ARelativePathStaysWhereItWasOpened) {
  const TempDir folder;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  const auto output = OpenRolling("t", 2);
  // The working directory belongs to the whole process. It is changed back before the first write,
  // so both the writes and the rollover at "cccc" have to use the place found on opening.
  std::filesystem::current_path(before);
  for (const char* line : {"aaaa", "bbbb", "cccc"}) EXPECT_TRUE(Write(*output, line));
  EXPECT_THAT(Contents(folder), ElementsAre("t.1: aaaa bbbb", "t: cccc"));
}

TEST_F(Outputs, AFileThatCannotBeMovedLosesNoLine) {
  const TempDir folder;
  const auto output = OpenRolling(folder.Path("t"), 2);
  // A folder that is not empty stands in the way of the rollover that "cccc" calls for. The line
  // must then go into the full file, and the older t.1 must survive.
  folder.Write("t.0/in the way", "");
  folder.Write("t.1", "old");
  for (const char* line : {"aaaa", "bbbb", "cccc"}) EXPECT_TRUE(Write(*output, line));
  EXPECT_THAT(Lines(ReadFile(folder.Path("t"))), SizeIs(3));
  EXPECT_EQ(ReadFile(folder.Path("t.1")), "old");
}

TEST_F(Outputs, AnOutputIsTakenOverOnlyOnce) {
  CQxLogOutput* output = To(Keep);
  ASSERT_TRUE(theLogger.SetLogOutput(output));
  EXPECT_FALSE(theLogger.SetLogOutput(output));
  // Called directly, because TraceTo deletes a refused output, and this one is already in the
  // logger's hands.
  EXPECT_FALSE(theLogger.EnableTrace(output, 0, nullptr, "*", false, false, false));
}

// What the callback itself traces or logs is dropped, hence three lines and no "from inside". The
// first call also puts Keep in both places, so kMeddler has to be set again for the message, and
// "last" arrives through the Keep that the second call installed.
TEST_F(Outputs, ACallbackMayLogAndReplaceItself) {
  constexpr QxLogCallback kMeddler = [](const char* text, int severity) {
    QX_TRACE(kSite, "from inside");
    LogMessage(MessageId::Initialized);
    EXPECT_TRUE(TraceTo(To(Keep)));
    EXPECT_TRUE(theLogger.SetLogOutput(To(Keep)));
    Keep(text, severity);
  };
  ASSERT_TRUE(TraceTo(To(kMeddler)));
  QX_TRACE(kSite, "first");
  ASSERT_TRUE(theLogger.SetLogOutput(To(kMeddler)));
  LogMessage(MessageId::Uninitialized);
  QX_TRACE(kSite, "last");
  EXPECT_THAT(TakeLines(), ElementsAre(EndsWith("first"), EndsWith("shut down."), EndsWith("last")));
}

TEST_F(Outputs, ReplacingThemUnderLoadLosesNoLineAndMixesNoFormats) {
  const TempDir folder;
  const std::string path = folder.Path("t");
  ASSERT_TRUE(TraceTo(To(Keep)));
  // Thread 0 swaps the output 300 times while the other three trace 300 lines each, which makes
  // the 900 expected below. Its last round, 299, is odd and so leaves the callback in place, with
  // the file no longer in use when it is read.
  RunOnThreads(4, [&](int thread) {
    for (int i = 0; i < 300; ++i) {
      if (thread != 0) {
        QX_TRACE(kSite, "line");
      } else if (i % 2 == 0) {
        // The file is opened anew in every second round, so it must be appended to, or earlier
        // lines would be lost.
        EXPECT_TRUE(
            TraceTo(CQxLogger::NewLogOutput(QX_LOG_OUTPUT_FILE, path.c_str(), QX_LOG_FILE_APPEND, 0, 0),
                    "*;Message", QX_TRACE_FORMAT_DELIM));
      } else {
        EXPECT_TRUE(TraceTo(To(Keep)));
      }
    }
  });
  const auto called = TakeLines();
  const auto written = Lines(ReadFile(path));
  EXPECT_EQ(called.size() + written.size(), 900U);
  EXPECT_THAT(called, testing::Each(EndsWith(" Message=line")));
  EXPECT_THAT(written, testing::Each(EndsWith("|Login|line")));
}

TEST_F(Outputs, AParameterizedCallbackGetsItsPointer) {
  int count = 0;
  // The model has no pointer of its own. Only the copy gets one, so the count shows that the
  // callback receives what was set on the copy.
  const CQxSyncParameterizedCallbackOutput model(
      [](const char*, int, void* params) { ++*static_cast<int*>(params); });
  auto* copy = new CQxSyncParameterizedCallbackOutput(model);
  copy->SetParams(&count);
  ASSERT_TRUE(TraceTo(copy));
  QX_TRACE_ENTER(kSite);
  EXPECT_EQ(count, 1);
}

// The callback blocks on its first record while the test fills the queue. The record in its hands
// still counts towards the capacity, so exactly kCapacity lines arrive and the five newest are
// dropped, as is what the callback traces itself.
TEST_F(Outputs, AnAsynchronousCallbackHoldsUpNobody) {
  platform::Event go;
  constexpr QxLogParamsCallback kSlow = [](const char* text, int severity, void* event) {
    static_cast<platform::Event*>(event)->Wait();
    QX_TRACE(kSite, "from inside");
    Keep(text, severity);
  };
  ASSERT_TRUE(TraceTo(new CQxAsyncParameterizedCallbackOutput(kSlow, &go)));
  for (unsigned i = 1; i <= CQxLogQueue::kCapacity + 5; ++i) QX_TRACE(kSite, "%u", i);
  go.Set();
  // Returns once the queued records have been delivered, so the lines can be taken without
  // waiting. It must also come before the end of the body, where the event that the callback uses
  // is destroyed.
  theLogger.DisableTrace();

  const auto lines = TakeLines();
  ASSERT_EQ(lines.size(), CQxLogQueue::kCapacity);
  EXPECT_THAT(lines.back(), EndsWith(Format("=%u", CQxLogQueue::kCapacity)));
}

TEST_F(Outputs, AnAsynchronousCallbackMaySwitchItselfOff) {
  // Static, so that a lambda without captures can reach it and it outlives the body. A repeated
  // run would find it still set, hence the reset.
  static platform::Event traced;
  traced.Reset();
  ASSERT_TRUE(TraceTo(new CQxAsyncCallbackOutput([](const char* text, int severity) {
    // Holds the callback until the trace call has returned. Keep comes after DisableTrace, so a
    // line proves that switching off from the output's own thread did not wait for itself.
    traced.Wait();
    theLogger.DisableTrace();
    Keep(text, severity);
  })));
  QX_TRACE_ENTER(kSite);
  traced.Set();
  EXPECT_TRUE(Eventually([] { return !TakeLines().empty(); }));
}

TEST(Locks, ASectionIsReentrantAndExclusive) {
  CVoZarAzoCS section;
  int count = 0;
  RunOnThreads(4, [&](int) {
    for (int i = 0; i < 1000; ++i) {
      // Leaving the inner lock must not release the outer one. The counter is a plain int, so
      // threads that overlapped would lose increments and miss 4 times 1000.
      const CVoZarAzoAutoCS outer(section);
      { const CVoZarAzoAutoCS inner(section); }
      ++count;
    }
  });
  EXPECT_EQ(count, 4000);
}

TEST(Lifetime, AProcessExitsWhileItsThreadsTrace) {
  const TempDir folder;
  // Whether a thread is tracing at the moment of exit is a matter of timing, so one run would
  // prove little.
  for (int run = 0; run < 5; ++run) {
    EXPECT_EQ(ChildProcess(ProgramPath("logging_exit"), {folder.Path("t")}).Wait(), 0);
  }
}

}  // namespace
}  // namespace qx::test
