/*
 * Tests whether an id is in a fixed table.
 */
#include "tli/ListedAttributes.h"

#include <algorithm>

bool QxAgentTli_IsListedAttributeId(std::int32_t id) {
  // Must stay in ascending order, or the binary search misses ids.
  static constexpr std::int32_t kListedIds[] = {153, 154, 155, 167, 168, 190, 191, 192,
                                                193, 194, 195, 197, 206, 212, 225, 226};
  return std::ranges::binary_search(kListedIds, id);
}
