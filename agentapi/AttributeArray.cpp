#include "agentapi/AttributeArray.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "base/Secret.h"

namespace qx {
namespace {

bool IsAgentKey(Attr id) { return id >= Attr::AgentKey190 && id <= Attr::AgentKey193; }

}  // namespace

char* NewText(std::string_view bytes) {
  char* text = new char[bytes.size() + 1];
  text[bytes.copy(text, bytes.size())] = '\0';
  return text;
}

AttributeArray::AttributeArray(int count, QxAttribute* records)
    : records_(records), count_(RecordsOf(count, records).size()), capacity_(count_) {}

void AttributeArray::Allocate(std::size_t capacity) {
  QxAttribute* records = capacity > 0 ? new QxAttribute[capacity]() : nullptr;
  Clear();
  records_ = records;
  capacity_ = capacity;
}

QxAttribute& AttributeArray::Append() {
  if (count_ == capacity_) throw std::length_error("attribute array is full");
  return records_[count_++];
}

QxAttribute& AttributeArray::Append(Attr id, std::string_view value) {
  std::unique_ptr<char[]> copy(NewText(value));
  QxAttribute& record = Append();
  record.id = static_cast<std::int32_t>(id);
  record.length = static_cast<std::int32_t>(value.size());
  record.value = copy.release();
  return record;
}

void AttributeArray::Clear() noexcept {
  for (const QxAttribute& record : Records()) {
    if (IsAgentKey(IdOf(record)) && record.value && record.length > 0) Wipe(record.value, record.length);
    delete[] record.value;
  }
  delete[] std::exchange(records_, nullptr);
  count_ = capacity_ = 0;
}

void AttributeArray::HandOver(int& count, QxAttribute*& records) noexcept {
  count = static_cast<int>(count_);
  records = std::exchange(records_, nullptr);
  count_ = capacity_ = 0;
}

}  // namespace qx
