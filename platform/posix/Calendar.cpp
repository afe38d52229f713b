#include "platform/Calendar.h"

namespace qx::platform {

std::tm ToLocalTime(std::int64_t unixTime) {
  const std::time_t time = unixTime;
  std::tm fields{};
  localtime_r(&time, &fields);
  return fields;
}

std::tm ToUniversalTime(std::int64_t unixTime) {
  const std::time_t time = unixTime;
  std::tm fields{};
  gmtime_r(&time, &fields);
  return fields;
}

std::int32_t TimeZoneSecondsWest() {
  // The global `timezone` says the same, but any thread of the host may be rewriting it.
  constexpr std::int64_t kQuarterYear = 91 * 24 * 60 * 60;
  const std::int64_t now = std::time(nullptr);
  std::tm fields = ToLocalTime(now);
  for (int quarter = 1; quarter < 4 && fields.tm_isdst > 0; ++quarter) {
    fields = ToLocalTime(now - quarter * kQuarterYear);
  }
  return static_cast<std::int32_t>(-fields.tm_gmtoff);
}

}  // namespace qx::platform
