/*
 * Pins down the exact text of trace and log lines. The tests send records through the logger to
 * the recorder of the fixture, take the lines back and compare them. Masked puts "#" for the
 * numbers in a line, since time, process and thread differ from run to run. TraceTo has to come
 * before the records, as it sets the fields, format and delimiter that they are written with.
 */
#include <gmock/gmock.h>

#include "logging/Messages.h"
#include "logging/Trace.h"
#include "tests/logging/Recorder.h"

namespace qx::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using LineFormats = Recorder;

constexpr TraceSite kSite{TraceComponent::Login, "LogIn"};

TEST_F(LineFormats, LayOutARecord) {
  const auto padded = [](std::string text, std::size_t width) {
    // A fixed column is its width and one space: "Login" in 19 gets 15 spaces and takes up 20. A
    // text longer than width + 1 would make the subtraction wrap.
    return text.append(width + 1 - text.size(), ' ');
  };
  // Port is selected but never given a value. The default and XML lines leave it out and follow
  // the order of the selection. The delimited and fixed lines have their own order, Address, Port,
  // State, Message, and keep an empty place for it. They also join the two addresses with a space.
  // A null delimiter means "|", and a fixed column marks a cut with "~", as in "CONNECT~".
  const struct {
    int format;
    const char* delimiter;
    std::string line;
  } kCases[] = {
      {QX_TRACE_FORMAT_DEFAULT, "ignored",
       R"([#-#-#T#:#:#.#Z] [#-#] [Login] Message="two words" State=CONNECTING Address=a Address=b)"},
      {QX_TRACE_FORMAT_DELIM, nullptr, "#-#-#T#:#:#.#Z|#|#|Login|a b||CONNECTING|two words"},
      {QX_TRACE_FORMAT_DELIM, "\t", "#-#-#T#:#:#.#Z\t#\t#\tLogin\ta b\t\tCONNECTING\ttwo words"},
      {QX_TRACE_FORMAT_XML, nullptr,
       R"(<Trace Time="#-#-#T#:#:#.#Z" Process="#" Thread="#" Component="Login"><Message>two words</Message>)"
       "<State>CONNECTING</State><Address>a</Address><Address>b</Address></Trace>"},
      {QX_TRACE_FORMAT_FIXED, nullptr,
       padded("Login", 19) + padded("a b", 48) + padded("", 5) + "CONNECT~ two words"},
  };
  for (const auto& [format, delimiter, line] : kCases) {
    ASSERT_TRUE(TraceTo(To(Keep), "*;Message,State,Port,Address", format, delimiter));
    using enum TraceField;
    QX_TRACE(kSite, {{State, "CONNECTING"}, {Address, "a"}, {Address, "b"}}, "two words");
    constexpr std::size_t kFixedOriginWidth = 52;
    // The cut comes before the masking, because a masked number is shorter and would shift the
    // columns.
    EXPECT_EQ(Masked(TakeLines().at(0).substr(format == QX_TRACE_FORMAT_FIXED ? kFixedOriginWidth : 0)),
              line);
    EXPECT_EQ(LastSeverity(), QX_SEVERITY_TRACE);
  }
}

TEST_F(LineFormats, KeepAValueInItsFieldAndItsLine) {
  using namespace std::string_view_literals;
  // A value must not be able to end its line or start another field. So control characters, bytes
  // beyond ASCII and whatever delimits the field are escaped: the quote becomes \x22, and with the
  // delimiter "<>" either of its characters is escaped even when it stands alone.
  const struct {
    int format;
    const char* delimiter;
    std::string_view value;
    const char* ending;
  } kCases[] = {
      {QX_TRACE_FORMAT_DEFAULT, nullptr, "a\r\n\0\x1b\xc2\x85\\"sv, R"( Message=a\r\n\x00\x1b\xc2\x85\\)"},
      {QX_TRACE_FORMAT_DEFAULT, nullptr, R"(a" Port="1)", R"( Message="a\x22 Port=\x221")"},
      {QX_TRACE_FORMAT_FIXED, nullptr, "a\nb\t", R"( a\nb\t)"},
      {QX_TRACE_FORMAT_DELIM, nullptr, "a|b\n", R"(|Login|a\x7cb\n)"},
      {QX_TRACE_FORMAT_DELIM, "<>", ">a<", R"(<>Login<>\x3ea\x3c)"},
      {QX_TRACE_FORMAT_XML, nullptr, "</Message>&\n",
       R"(<Message>&lt;/Message&gt;&amp;\n</Message></Trace>)"},
  };
  for (const auto& [format, delimiter, value, ending] : kCases) {
    ASSERT_TRUE(TraceTo(To(Keep), "*;Message", format, delimiter));
    // Passes the value with its length rather than through a format string, so the NUL in the
    // first case reaches the logger.
    QX_TRACE_ARGUMENTS(kSite, {{TraceField::Message, value}});
    EXPECT_THAT(TakeLines(), ElementsAre(EndsWith(ending)));
  }
}

TEST_F(LineFormats, BadSettingsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(TraceTo(To(Keep)));
  for (const char* selection :
       {"", " ", "Logon", "Login,", "*;", "*;Nothing", "*;*=x", ";Message", "*;*;*"}) {
    EXPECT_FALSE(TraceTo(To(Keep), selection)) << selection;
  }
  // A delimiter may not break the line or be mistaken for part of an escape such as \x0a, which
  // rules out the backslash, "x" and hexadecimal digits. One bad character is enough, as in "|\r".
  for (const char* delimiter : {"\n", "|\r", "\\", "x", "0a"}) {
    EXPECT_FALSE(TraceTo(To(Keep), "*", QX_TRACE_FORMAT_DELIM, delimiter)) << delimiter;
  }
  EXPECT_FALSE(TraceTo(To(Keep), "*", 4));
  // The first settings must still be in force after all the refusals, so this record comes out in
  // the default format.
  QX_TRACE(kSite, "still");
  EXPECT_THAT(TakeLines(), ElementsAre(EndsWith("[Login] Message=still")));
}

TEST_F(LineFormats, LayOutMessages) {
  ASSERT_TRUE(theLogger.SetLogOutput(To(Keep)));
  LogMessage(MessageId::NegativeResponseTime, {"client/Here.cpp", 12});
  LogMessage(MessageId::Initialized, {"C:\\source\\There.cpp", 34});
  const auto lines = TakeLines();
  // Only the file's name is kept from its path, whether the separator is a slash or a backslash.
  // The error has one more bracketed number before its severity, which the informational message
  // lacks.
  ASSERT_THAT(lines,
              ElementsAre(testing::HasSubstr("] [Here.cpp:12] [0x4000008] ERROR 0x400c008: A negative "),
                          EndsWith("] [There.cpp:34] INFO 0x3004003: The agent API has been initialized.")));
  EXPECT_THAT(Masked(lines[0]), testing::StartsWith("[#-#-#T#:#:#.#Z] [#-#] ["));
}

}  // namespace
}  // namespace qx::test
