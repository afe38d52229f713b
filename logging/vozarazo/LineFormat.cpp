#include "logging/vozarazo/LineFormat.h"

#include <chrono>
#include <ctime>

#include "QxAgentAPI.h"
#include "base/Text.h"
#include "logging/vozarazo/TraceNames.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Process.h"

namespace qx::logging {
namespace {

constexpr int kFirstCalendarYear = 1900;
constexpr std::string_view kEscapeAlphabet = "\\nrtx0123456789abcdef";

// How far the local calendar is ahead of UTC, daylight saving included, as "+01:00".
std::string ZoneOffset(const std::tm& local, std::chrono::seconds unixTime) {
  using namespace std::chrono;
  const sys_days date = year(local.tm_year + kFirstCalendarYear) / (local.tm_mon + 1) / local.tm_mday;
  const hh_mm_ss offset(date.time_since_epoch() + hours(local.tm_hour) + minutes(local.tm_min) +
                        seconds(local.tm_sec) - unixTime);
  return Format("%c%02d:%02d", offset.is_negative() ? '-' : '+', static_cast<int>(offset.hours().count()),
                static_cast<int>(offset.minutes().count()));
}

std::string TimeStamp(bool localTime) {
  const std::chrono::milliseconds now = platform::WallClock();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const std::tm time = (localTime ? platform::ToLocalTime : platform::ToUniversalTime)(seconds.count());
  return Format("%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", time.tm_year + kFirstCalendarYear, time.tm_mon + 1,
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                static_cast<int>((now - seconds).count()),
                localTime ? ZoneOffset(time, seconds).c_str() : "Z");
}

std::string XmlEscaped(std::string_view text) {
  std::string result;
  for (const char c : Escaped(text)) {
    switch (c) {
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      default: result += c;
    }
  }
  return result;
}

std::string DefaultLine(const LineOrigin& origin, std::string_view component,
                        std::span<const FieldValue> values) {
  std::string line = ToText(origin).append(" [").append(component).append("]");
  for (const FieldValue& value : values) {
    const std::string text = Escaped(value.text, "\"");
    const std::string_view quote = text.empty() || text.find_first_of(" =") != std::string::npos ? "\"" : "";
    line.append(" ").append(NameOf(value.field)).append("=").append(quote).append(text).append(quote);
  }
  return line;
}

std::string XmlLine(const LineOrigin& origin, std::string_view component,
                    std::span<const FieldValue> values) {
  std::string line = Format(R"(<Trace Time="%s" Process="%u" Thread="%u" Component=")", origin.time.c_str(),
                            origin.process, origin.thread);
  line.append(component).append("\">");
  for (const FieldValue& value : values) {
    const std::string_view name = NameOf(value.field);
    line.append("<").append(name).append(">").append(XmlEscaped(value.text));
    line.append("</").append(name).append(">");
  }
  return line.append("</Trace>");
}

// Pads, or cuts and marks. A width of 0 leaves the text alone.
std::string Fitted(std::string text, std::size_t width) {
  if (width == 0) return text;
  if (text.size() > width) text[width - 1] = '~';
  text.resize(width, ' ');
  return text;
}

// The values of a field, with a blank between them.
std::string Cell(std::span<const FieldValue> values, TraceField field) {
  std::string cell;
  for (const FieldValue& value : values) {
    if (value.field != field || value.text.empty()) continue;
    cell.append(cell.empty() ? "" : " ").append(value.text);
  }
  return cell;
}

std::string ColumnLine(const TraceLayout& layout, const LineOrigin& origin, std::string_view component,
                       std::span<const FieldValue> values) {
  constexpr std::size_t kTimeWidth = 29, kIdWidth = 10, kComponentWidth = 19;
  const bool fixed = layout.format == QX_TRACE_FORMAT_FIXED;
  const std::string_view separator = fixed ? std::string_view(" ") : layout.delimiter;

  std::string line;
  const auto add = [&](std::string_view text, std::size_t width) {
    if (!line.empty()) line += separator;
    line += fixed ? Fitted(Escaped(text), width) : Escaped(text, separator);
  };
  add(origin.time, kTimeWidth);
  add(std::to_string(origin.process), kIdWidth);
  add(std::to_string(origin.thread), kIdWidth);
  add(component, kComponentWidth);
  for (const FieldName& column : kFieldNames) {
    if (layout.columns & Bit(column.id)) add(Cell(values, column.id), column.width);
  }
  return line;
}

}  // namespace

LineOrigin LineOrigin::Now(bool localTime) {
  return {TimeStamp(localTime), platform::CurrentProcessId(), platform::CurrentThreadId()};
}

std::string ToText(const LineOrigin& origin) {
  return Format("[%s] [%u-%u]", origin.time.c_str(), origin.process, origin.thread);
}

std::string Escaped(std::string_view text, std::string_view reserved) {
  std::string result;
  for (const char c : text) {
    switch (c) {
      case '\\': result += "\\\\"; break;
      case '\n': result += "\\n"; break;
      case '\r': result += "\\r"; break;
      case '\t': result += "\\t"; break;
      default:
        if (c >= ' ' && c <= '~' && reserved.find(c) == std::string_view::npos) {
          result += c;
        } else {
          result += Format("\\x%02x", static_cast<unsigned char>(c));
        }
    }
  }
  return result;
}

bool IsUsableDelimiter(std::string_view delimiter) {
  return delimiter.find_first_of("\r\n") == std::string_view::npos &&
         delimiter.find_first_not_of(kEscapeAlphabet) != std::string_view::npos;
}

std::string FormatTraceLine(const TraceLayout& layout, const LineOrigin& origin, std::string_view component,
                            std::span<const FieldValue> values) {
  switch (layout.format) {
    case QX_TRACE_FORMAT_FIXED:
    case QX_TRACE_FORMAT_DELIM: return ColumnLine(layout, origin, component, values);
    case QX_TRACE_FORMAT_XML: return XmlLine(origin, component, values);
    default: return DefaultLine(origin, component, values);
  }
}

}  // namespace qx::logging
