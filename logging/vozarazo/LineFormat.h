// How lines look. They are printable ASCII, whatever bytes a value holds; docs/logging.md shows each format.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "logging/vozarazo/TraceSelection.h"

namespace qx::logging {

// When, and by which thread, a line is written.
struct LineOrigin {
  static LineOrigin Now(bool localTime);

  std::string time;
  std::uint32_t process;
  std::uint32_t thread;
};

// "[time] [process-thread]", with which messages and the default format begin.
std::string ToText(const LineOrigin& origin);

// Writes backslash escapes for the backslash, for what is not printable ASCII and for the `reserved` bytes.
std::string Escaped(std::string_view text, std::string_view reserved = {});

// False when it could end a line, or be mistaken for a part of an escape.
bool IsUsableDelimiter(std::string_view delimiter);

struct TraceLayout {
  int format;  // a QX_TRACE_FORMAT
  std::string delimiter;
  std::uint64_t columns;  // a bit for each field number
};

std::string FormatTraceLine(const TraceLayout& layout, const LineOrigin& origin, std::string_view component,
                            std::span<const FieldValue> values);

}  // namespace qx::logging
