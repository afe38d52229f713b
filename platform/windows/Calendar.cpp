#include "platform/Calendar.h"

namespace qx::platform {

std::tm ToLocalTime(std::int64_t unixTime) {
  std::tm fields{};
  if (_localtime64_s(&fields, &unixTime) != 0) return {};
  return fields;
}

std::tm ToUniversalTime(std::int64_t unixTime) {
  std::tm fields{};
  if (_gmtime64_s(&fields, &unixTime) != 0) return {};
  return fields;
}

std::int32_t TimeZoneSecondsWest() {
  // The first conversion to local time makes the runtime look the zone up.
  ToLocalTime(std::time(nullptr));
  return _timezone;
}

}  // namespace qx::platform
