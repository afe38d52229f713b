// Collects what the library traces and logs during a scope, through the logger's real callback outputs. Link
// qx_test_trace. It also sees what a loaded qxagentapi writes, since the process has one logger.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/MessageIds.h"
#include "logging/TraceIds.h"

namespace qx::test {

struct TraceRecord {
  using Fields = std::vector<std::pair<TraceField, std::string>>;

  // The first value of a field, numbers in decimal; nothing when the record lacks it.
  std::optional<std::string> Field(TraceField field) const;
  // Empty when the record lacks it.
  std::string Message() const { return Field(TraceField::Message).value_or(""); }
  std::string Function() const { return Field(TraceField::Function).value_or(""); }
  // The fields beyond those that every record has (0 to 7), in order.
  Fields Further() const;

  TraceComponent component{};
  Fields fields;  // in the order they were set
};

struct LoggedMessage {
  MessageId id{};
  int severity = 0;
  std::string text;  // with its arguments, without the line's prefix
};

void PrintTo(const TraceRecord& record, std::ostream* out);

// One may exist at a time. Any thread may write records and ask for them; the answers are copies, oldest
// first.
class TraceCapture {
 public:
  explicit TraceCapture(const char* selection = "*");
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  // Switches both outputs off.
  ~TraceCapture();

  std::vector<TraceRecord> Records() const;
  std::vector<TraceRecord> Records(TraceComponent component) const;
  // The records whose message, or whose given field, is exactly that text.
  std::vector<TraceRecord> Find(std::string_view message) const { return Find(TraceField::Message, message); }
  std::vector<TraceRecord> Find(TraceField field, std::string_view value) const;
  bool Has(std::string_view message) const { return !Find(message).empty(); }
  // The message of each record; empty for an arguments record.
  std::vector<std::string> Texts() const;
  std::vector<std::string> Texts(TraceComponent component) const;

  std::vector<LoggedMessage> Messages() const;
  std::vector<MessageId> MessageIds() const;

  void Clear();
};

}  // namespace qx::test
