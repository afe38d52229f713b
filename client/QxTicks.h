// The time base of response times and throughput. Ticks are those of the high-resolution counter until that
// fails once, and whole seconds of calendar time for the rest of the process. The call that meets the failure
// returns -1. Any thread may call these.
#pragma once

#include <cstdint>

std::int64_t GetTicks();

// Both round toward zero, and give the nearest 32-bit number for a time beyond that range.
std::int32_t ConvertTicksToSec(std::int64_t ticks);
std::int32_t ConvertTicksToMsec(std::int64_t ticks);

namespace qx {

// Gives the counter up for good.
void UseWholeSecondTicks();

}  // namespace qx
