// The QxAttribute arrays that calls hand out, and that callers give back to Qx_AgentApi_FreeAttributes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "QxAgentAPI.h"
#include "agentapi/Attr.h"

namespace qx {

// The bytes and a NUL, in a block from new[]: the form of every text that a caller comes to own.
char* NewText(std::string_view bytes);

// The records that a caller describes by a count and a pointer. A count below 1 names none.
inline std::span<const QxAttribute> RecordsOf(int count, const QxAttribute* records) {
  return {records, records && count > 0 ? static_cast<std::size_t>(count) : 0};
}

// Owns an array and the values in it until it is handed over. Out of memory, it throws and stays as it was.
class AttributeArray {
 public:
  AttributeArray() = default;
  // Takes back an array that was handed over. It may be null.
  AttributeArray(int count, QxAttribute* records);
  AttributeArray(const AttributeArray&) = delete;
  AttributeArray& operator=(const AttributeArray&) = delete;
  ~AttributeArray() { Clear(); }

  // Starts afresh with room for that many records. Room for none is no array at all.
  void Allocate(std::size_t capacity);
  // The next record, zeroed. A `value` that is put into it comes from NewText. Throws when there is no room.
  QxAttribute& Append();
  // The same with its id, its length and a copy of the value.
  QxAttribute& Append(Attr id, std::string_view value);

  std::span<const QxAttribute> Records() const { return {records_, count_}; }

  // Releases the array. The values of agent keys are wiped first.
  void Clear() noexcept;
  void HandOver(int& count, QxAttribute*& records) noexcept;

 private:
  QxAttribute* records_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

// The two arguments through which a call returns an array.
struct AttributeOutput {
  // Sets those that were given to "no array", and tells whether both were.
  bool Reset() const {
    if (count) *count = 0;
    if (records) *records = nullptr;
    return count && records;
  }

  int* count;
  QxAttribute** records;
};

}  // namespace qx
