#include <algorithm>
#include <charconv>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "QxAgentAPI.h"
#include "QxTraceData.h"
#include "base/NoThrow.h"
#include "base/Text.h"
#include "logging/vozarazo/Destination.h"
#include "logging/vozarazo/TraceNames.h"
#include "platform/ThreadBlock.h"

namespace {

using qx::logging::FieldValue;

template <typename Number>
bool SetNumber(CQxTraceData& data, int field, Number number) {
  char digits[std::numeric_limits<Number>::digits10 + 2];
  const char* end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  return data.SetFieldValue(field, digits, static_cast<std::size_t>(end - digits));
}

// A filter judges only the first value of a field.
bool PassesFilter(const FieldValue& value, std::span<const FieldValue> filters,
                  std::span<const FieldValue> earlier) {
  return std::ranges::find(filters, value) != filters.end() ||
         std::ranges::find(earlier, value.field, &FieldValue::field) != earlier.end();
}

}  // namespace

QxThreadTraceData* GetThreadTraceData() noexcept {
  static_assert(sizeof(QxThreadTraceData) <= qx::platform::kThreadBlockSize);
  static_assert(std::is_trivially_destructible_v<QxThreadTraceData>);

  auto* block = static_cast<QxThreadTraceData*>(qx::platform::ThreadBlock());
  return block && !block->traceData ? new (block) QxThreadTraceData : block;
}

CQxTraceData& CQxTraceData::operator=(const CQxTraceData& other) noexcept {
  if (this != &other) settings_ = other.settings_;
  return *this;
}

bool CQxTraceData::ComponentSelected(std::uint32_t code) const noexcept {
  const auto place = qx::logging::FindComponent(code);
  return place && (settings_.components & qx::logging::Bit(*place)) != 0;
}

bool CQxTraceData::SetFieldValue(int field, const char* text) noexcept {
  return SetFieldValue(field, text, qx::TextOrEmpty(text).size());
}

bool CQxTraceData::SetFieldValue(int field, const char* text, std::size_t length) noexcept {
  if (!record_ || record_->refused) return false;
  if (!FieldTraced(field)) return true;

  const bool set = text && qx::NoThrow(false, [&] {
                     FieldValue value{static_cast<qx::TraceField>(field), {text, length}};
                     if (FieldFiltered(field) &&
                         !PassesFilter(value, record_->destination->selection.filters, record_->values)) {
                       return false;
                     }
                     record_->values.push_back(std::move(value));
                     return true;
                   });
  record_->refused = !set;
  return set;
}

bool CQxTraceData::SetFieldValue(int field, int number) noexcept { return SetNumber(*this, field, number); }

bool CQxTraceData::SetFieldValue(int field, unsigned number) noexcept {
  return SetNumber(*this, field, number);
}

const char* CQxTraceData::FormatTraceMessage(const char* format, ...) noexcept {
  std::va_list arguments;
  va_start(arguments, format);
  const char* text = FormatTraceMessageV(format, arguments);
  va_end(arguments);
  return text;
}

const char* CQxTraceData::FormatTraceMessageV(const char* format, std::va_list arguments) noexcept {
  const bool done =
      record_ && format && qx::NoThrow([&] { record_->formatted = qx::FormatV(format, arguments); });
  return done ? record_->formatted.c_str() : nullptr;
}

bool CQxTraceData::AssembleTraceMessage() noexcept {
  return record_ && !record_->refused && qx::NoThrow(false, [&] {
           const qx::logging::TraceDestination& destination = *record_->destination;
           const std::string line =
               FormatTraceLine(destination.layout, qx::logging::LineOrigin::Now(destination.localTime),
                               record_->component, record_->values);
           return record_->message.SetText(line.data(), line.size(), QX_SEVERITY_TRACE);
         });
}

bool CQxTraceData::Log() noexcept {
  return record_ && !record_->message.IsEmpty() &&
         record_->destination->Write(record_->message, record_->destination->flushEachRecord);
}

void CQxTraceData::LeaveNoBody() noexcept { delete std::exchange(record_, nullptr); }
