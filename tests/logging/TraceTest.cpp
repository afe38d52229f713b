/*
 * Checks what the trace macros and LogMessage deliver, record by record. A TraceCapture switches
 * trace on for its own lifetime, with an optional selection, and hands back the records and
 * messages that got through. Most tests trace through the macros, but one calls theLogger and the
 * thread's record directly to check the rules that the macros rely on.
 */
#include "logging/Trace.h"

#include <gmock/gmock.h>

#include "logging/Messages.h"
#include "tests/support/Helpers.h"
#include "tests/support/TraceCapture.h"

namespace qx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Fields = TraceRecord::Fields;

constexpr TraceSite kLogin{TraceComponent::Login, "LogIn"};
// In another component than kLogin, so that a selection can tell the two apart.
constexpr TraceSite kServer{TraceComponent::Server, "Connect"};

// Adds what each record ends with, whatever the call: its source position and the fields 2 to 6,
// which are "-1" here. The expectations then list only what the call itself supplies.
Fields WithClosingFields(Fields fields, int line) {
  fields.emplace_back(TraceField::Source, "TraceTest.cpp:" + std::to_string(line));
  for (int field = 2; field <= 6; ++field) fields.emplace_back(TraceField{field}, "-1");
  return fields;
}

TEST(Trace, EachKindOfRecordHasItsFieldsInOrder) {
  using enum TraceField;
  const TraceCapture capture;
  const char* absent = nullptr;
  const std::string_view unterminated("alice and more", 5);
  // The four calls must follow directly, one to a line, because record i is expected to name line
  // + 1 + i. A blank line or a comment between them breaks the test.
  const int line = __LINE__;
  QX_TRACE_ENTER(kLogin);
  QX_TRACE_LEAVE(kLogin, -3);
  QX_TRACE(kServer, {{Count, 4294967295U}, {Port, INT32_MIN}}, "%s at %3.4g", "<up>\n", 0.5);
  QX_TRACE_ARGUMENTS(kLogin, {{AgentName, absent}, {Address, "a"}, {Address, ""}, {UserName, unterminated}});

  // A null text leaves its field out, while an empty one stays as an empty field. Repeated fields
  // are all kept, a view ends at its length even without a terminator, and a line break in an
  // argument is passed on unchanged.
  const Fields expected[] = {
      {{Function, "LogIn"}, {Message, "Enter function LogIn"}},
      {{Function, "LogIn"}, {Message, "Leave function LogIn"}, {ReturnCode, "-3"}},
      {{Function, "Connect"}, {Message, "<up>\n at 0.5"}, {Count, "4294967295"}, {Port, "-2147483648"}},
      {{Function, "LogIn"}, {Address, "a"}, {Address, ""}, {UserName, "alice"}},
  };
  const auto records = capture.Records();
  ASSERT_EQ(records.size(), std::size(expected));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(records[i].fields, WithClosingFields(expected[i], line + 1 + i));
  EXPECT_EQ(records[2].component, TraceComponent::Server);
}

// The capture that has already ended leaves trace off. The macro must then skip its arguments, so
// they must not have side effects that a caller depends on.
TEST(Trace, EvaluatesNothingWhileOff) {
  int evaluated = 0;
  { const TraceCapture over; }
  QX_TRACE(kLogin, "%d", ++evaluated);
  EXPECT_EQ(evaluated, 0);
}

// Components stand before the semicolon and fields after it, with blanks and case ignored.
// "Server;Function" lets a record through but without its message, hence the empty text. A value
// rules out only records that have the field: UserName=bob drops alice but not the server's
// record, which has no user. Several values for a field are alternatives, and one match among
// repeated fields is enough, as with alice's two addresses.
TEST(Trace, SelectionPicksComponentsFieldsAndValues) {
  const struct {
    const char* selection;
    std::vector<std::string> texts;
  } kCases[] = {
      {"*", {"alice", "bob", "server"}},
      {"server", {"server"}},
      {" Login , Audit ", {"alice", "bob"}},
      {"Audit", {}},
      {"Server;Function", {""}},
      {"*;*,UserName=bob", {"bob", "server"}},
      {"Login;Message,UserName=bob, UserName = alice", {"alice", "bob"}},
      {"Login;Message,Address=client", {"alice"}},
      {"*;Message,Function=Other", {}},
  };
  for (const auto& [selection, texts] : kCases) {
    const TraceCapture capture(selection);
    using enum TraceField;
    QX_TRACE(kLogin, {{UserName, "alice"}, {Address, "client"}, {Address, "site"}}, "alice");
    QX_TRACE(kLogin, {{UserName, "bob"}, {Address, "other"}}, "bob");
    QX_TRACE(kServer, "server");
    EXPECT_EQ(capture.Texts(), texts) << selection;
  }
}

TEST(Trace, ThreadDataIsHandedOutForOneRecordAtATime) {
  constexpr auto kCode = static_cast<std::uint32_t>(TraceComponent::Login);
  const TraceCapture capture("Login;Function=f,Port");
  // Further low bits in the code do not change which component it selects.
  EXPECT_TRUE(theLogger.ShouldTrace(kCode | 0x1234));
  EXPECT_FALSE(theLogger.ShouldTrace(0xFFFF0000));
  EXPECT_FALSE(theLogger.ShouldTraceAlloc(kCode, nullptr));

  CQxTraceData* data = nullptr;
  CQxTraceData* second = nullptr;
  ASSERT_TRUE(theLogger.ShouldTraceAlloc(kCode, &data));
  EXPECT_EQ(data, GetThreadTraceData()->traceData);
  // A thread has one record, and it is not handed out again while it is in use.
  EXPECT_FALSE(theLogger.ShouldTraceAlloc(kCode, &second));
  EXPECT_TRUE(data->FieldFiltered(7) && data->FieldTraced(27) && theLogger.FieldTraced(27));
  // Field 64 + 27 is out of range and must not pass for 27, as it would if only the low six bits
  // of 91 were used.
  EXPECT_FALSE(data->FieldFiltered(27) || data->FieldTraced(0) || data->FieldTraced(64 + 27));
  // The selection wants "f" for this field, so "g" rules the record out, and it can be neither
  // assembled nor logged afterwards.
  EXPECT_FALSE(data->SetFieldValue(7, "g"));
  EXPECT_FALSE(data->AssembleTraceMessage() || data->Log());
  data->LeaveNoBody();
  EXPECT_FALSE(theLogger.ShouldTraceAlloc(kCode, &data)) << "the slot is still filled";
  EXPECT_THAT(capture.Records(), IsEmpty());
}

TEST(Trace, RecordsOfThreadsDoNotMix) {
  const TraceCapture capture("*;Message,Count");
  RunOnThreads(4, [](int thread) {
    // The number goes into both a field and the text, so a record put together from two threads
    // would contradict itself.
    for (int i = 0; i < 200; ++i) QX_TRACE(kLogin, {{TraceField::Count, thread}}, "%d", thread);
  });
  const auto records = capture.Records();
  EXPECT_EQ(records.size(), 800U);
  for (const TraceRecord& record : records) ASSERT_EQ(record.Field(TraceField::Count), record.Message());
}

TEST(Messages, CarryTheirArgumentsAndSeverity) {
  const TraceCapture capture;
  // The view's seven characters leave out the exclamation mark. Its "%s" is not taken as a format,
  // and its line break comes out as a backslash and an n, unlike in a trace record.
  LogMessage(MessageId::AddServerFailed, std::string_view("%s\nhost!", 7), 44443);
  LogMessage(MessageId::FailedBack, 2, 0);

  ASSERT_THAT(capture.MessageIds(), ElementsAre(MessageId{0x400c004}, MessageId{0x4004006}));
  const auto messages = capture.Messages();
  EXPECT_THAT(messages[0].text, testing::StartsWith("Policy server %s\\nhost, port 44443, "));
  EXPECT_EQ(messages[0].severity, QX_SEVERITY_ERROR);
  EXPECT_EQ(messages[1].text, "Failing back from cluster 2 to cluster 0.");
  EXPECT_EQ(messages[1].severity, QX_SEVERITY_INFO);
}

}  // namespace
}  // namespace qx::test
