/*
 * Gives the logger two callbacks and turns the text that each receives back into structured
 * records. OnTrace parses one XML trace record and OnMessage one log line; both append to a store
 * that the whole process shares, under its mutex. A TraceCapture clears that store when it starts,
 * and its queries filter a copy, so the lock is held only while copying.
 */
#include "tests/support/TraceCapture.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "QxLogger.h"
#include "base/Mutex.h"
#include "logging/vozarazo/TraceNames.h"

namespace qx::test {
namespace {

constexpr int kHex = 16;

// A replaced callback can still be running on another thread, so what it writes to is never destroyed.
struct Captured {
  Mutex mutex;
  std::vector<TraceRecord> records QX_GUARDED_BY(mutex);
  std::vector<LoggedMessage> messages QX_GUARDED_BY(mutex);
};
Captured& captured = *new Captured;

// The text between the next `open` and the `close` after it; `rest` moves past both.
std::string_view TakeBetween(std::string_view& rest, std::string_view open, std::string_view close) {
  // Both marks must be present in `rest`. From `<A>hi</A>`, the marks `<` and `>` give `A` and
  // leave `hi</A>`. An empty `open` matches at the front, so the text starts there.
  const std::size_t start = rest.find(open) + open.size();
  const std::size_t end = rest.find(close, start);
  const std::string_view text = rest.substr(start, end - start);
  rest.remove_prefix(end + close.size());
  return text;
}

// Decodes from left to right in one pass, so what an escape yields is not read again: `&amp;lt;`
// gives `&lt;` and not `<`.
std::string Unescaped(std::string_view text) {
  using Escape = std::pair<std::string_view, char>;
  constexpr Escape kEscapes[] = {{"\\\\", '\\'}, {"\\n", '\n'}, {"\\r", '\r'}, {"\\t", '\t'},
                                 {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string result;
  while (!text.empty()) {
    const auto* escape =
        std::ranges::find_if(kEscapes, [&](const Escape& e) { return text.starts_with(e.first); });
    std::size_t length = 1;
    if (escape != std::end(kEscapes)) {
      result += escape->second;
      length = escape->first.size();
    } else if (text.starts_with("\\x")) {
      // Exactly two hex digits follow, so the escape takes 4 characters: `\x41` gives `A`.
      result += static_cast<char>(std::stoi(std::string(text.substr(2, 2)), nullptr, kHex));
      length = 4;
    } else {
      result += text.front();
    }
    text.remove_prefix(length);
  }
  return result;
}

template <typename Table>
auto IdOf(const Table& table, std::string_view name) {
  // The name must be in the table, because the result of the search is dereferenced at once.
  return std::ranges::find_if(table, [&](const auto& entry) { return entry.name == name; })->id;
}

void OnTrace(const char* text, int /*severity*/) {
  std::string_view rest = text;
  TraceRecord record{IdOf(logging::kComponentNames, TakeBetween(rest, "Component=\"", "\">"))};
  // The loop ends when the closing tag is all that remains, so nothing may follow it in the text,
  // not even a line end.
  while (rest != "</Trace>") {
    const std::string name(TakeBetween(rest, "<", ">"));
    record.fields.emplace_back(IdOf(logging::kFieldNames, name),
                               Unescaped(TakeBetween(rest, "", "</" + name + ">")));
  }
  // Taken only after the parsing, so that threads which trace at the same time wait just for the
  // append.
  const CQxAutoLock held(captured.mutex);
  captured.records.push_back(std::move(record));
}

void OnMessage(const char* text, int severity) {
  std::string_view rest = text;
  // The line's prefix ends at ` 0x`. From ` 0x1F: started` comes the id 31, and `started` is left
  // as the message.
  const std::string number(TakeBetween(rest, " 0x", ": "));
  const CQxAutoLock held(captured.mutex);
  captured.messages.push_back(
      {static_cast<MessageId>(std::stoul(number, nullptr, kHex)), severity, std::string(rest)});
}

std::vector<std::string> TextsOf(const std::vector<TraceRecord>& records) {
  std::vector<std::string> texts(records.size());
  std::ranges::transform(records, texts.begin(), &TraceRecord::Message);
  return texts;
}

}  // namespace

std::optional<std::string> TraceRecord::Field(TraceField field) const {
  const auto found = std::ranges::find(fields, field, &Fields::value_type::first);
  return found == fields.end() ? std::nullopt : std::optional(found->second);
}

TraceRecord::Fields TraceRecord::Further() const {
  Fields further = fields;
  // Relies on the order of the TraceField values: Function must stay the last of the fields that
  // every record has.
  std::erase_if(further, [](const auto& entry) { return entry.first <= TraceField::Function; });
  return further;
}

void PrintTo(const TraceRecord& record, std::ostream* out) {
  for (const auto& [field, value] : record.fields) *out << logging::NameOf(field) << "=\"" << value << "\" ";
}

TraceCapture::TraceCapture(const char* selection) {
  // The store outlives each capture, so what an earlier one left has to go before the outputs are
  // switched on.
  Clear();
  if (!theLogger.EnableTrace(CQxLogger::NewLogOutput(QX_LOG_OUTPUT_CALLBACK, OnTrace), QX_TRACE_FORMAT_XML,
                             nullptr, selection, false, false, false) ||
      !theLogger.SetLogOutput(CQxLogger::NewLogOutput(QX_LOG_OUTPUT_CALLBACK, OnMessage))) {
    throw std::runtime_error("the logger refused the capture");
  }
}

TraceCapture::~TraceCapture() {
  theLogger.DisableTrace();
  theLogger.DisableLog();
}

std::vector<TraceRecord> TraceCapture::Records() const {
  const CQxAutoLock held(captured.mutex);
  return captured.records;
}

std::vector<TraceRecord> TraceCapture::Records(TraceComponent component) const {
  std::vector<TraceRecord> records = Records();
  std::erase_if(records, [&](const TraceRecord& record) { return record.component != component; });
  return records;
}

std::vector<TraceRecord> TraceCapture::Find(TraceField field, std::string_view value) const {
  std::vector<TraceRecord> records = Records();
  // A record without the field gives an empty optional, which equals no text, not even an empty
  // one, so that record is dropped.
  std::erase_if(records, [&](const TraceRecord& record) { return record.Field(field) != value; });
  return records;
}

std::vector<std::string> TraceCapture::Texts() const { return TextsOf(Records()); }

std::vector<std::string> TraceCapture::Texts(TraceComponent component) const {
  return TextsOf(Records(component));
}

std::vector<LoggedMessage> TraceCapture::Messages() const {
  const CQxAutoLock held(captured.mutex);
  return captured.messages;
}

std::vector<MessageId> TraceCapture::MessageIds() const {
  std::vector<MessageId> ids;
  for (const LoggedMessage& message : Messages()) ids.push_back(message.id);
  return ids;
}

void TraceCapture::Clear() {
  const CQxAutoLock held(captured.mutex);
  captured.records.clear();
  captured.messages.clear();
}

}  // namespace qx::test
