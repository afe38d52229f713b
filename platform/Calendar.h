// Calendar fields of a time in seconds since 1970. Any thread may call these.
#pragma once

#include <cstdint>
#include <ctime>

namespace qx::platform {

std::tm ToLocalTime(std::int64_t unixTime);
std::tm ToUniversalTime(std::int64_t unixTime);

// How far the process's time zone lies west of UTC, without daylight saving.
std::int32_t TimeZoneSecondsWest();

}  // namespace qx::platform
