// How the library traces. Each macro writes one record with the file and line where it stands. While tracing
// is off it costs a load and a branch, and its arguments are not evaluated. None throws, and any thread may
// use them with any lock held.
//
//   constexpr qx::TraceSite kSite{TraceComponent::Cluster, "GetServer"};
//   QX_TRACE_ENTER(kSite);
//   QX_TRACE(kSite, "Server %s is not ACTIVE", host);
//   QX_TRACE(kSite, {{TraceField::Count, total}, {TraceField::State, "active"}}, "Statistics");
//   QX_TRACE({TraceComponent::Server, "CreateConnection"}, CommonFields(), "Create Connection");
//   QX_TRACE_ARGUMENTS(kSite, {{TraceField::Address, clientAddress}});
//   QX_TRACE_LEAVE(kSite, result);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

#include "QxLogger.h"
#include "base/SourcePosition.h"
#include "base/Text.h"
#include "logging/TraceIds.h"

// (site): "Enter function <name>".
#define QX_TRACE_ENTER(...) QX_WHEN_TRACING(Enter(__VA_ARGS__))
// (site, return code): "Leave function <name>".
#define QX_TRACE_LEAVE(...) QX_WHEN_TRACING(Leave(__VA_ARGS__))
// (site, [fields,] printf-style format, arguments...): an event.
#define QX_TRACE(...) QX_WHEN_TRACING(Event(__VA_ARGS__))
// (site, fields): a record without a message.
#define QX_TRACE_ARGUMENTS(...) QX_WHEN_TRACING(Arguments(__VA_ARGS__))

#define QX_WHEN_TRACING(record) (::qx::IsTracing() ? ::qx::Tracer().record : void())

namespace qx {

// Who is tracing.
struct TraceSite {
  TraceComponent component;
  const char* function;
};

// A field and its value. A text is not copied; a null one leaves the field out.
struct TraceValue {
  constexpr TraceValue() = default;
  constexpr TraceValue(TraceField id, std::string_view text) : field(id), value(text) {}
  constexpr TraceValue(TraceField id, const char* text) : field(id) {
    if (text) value = std::string_view(text);
  }
  constexpr TraceValue(TraceField id, std::int32_t number) : field(id), value(number) {}
  constexpr TraceValue(TraceField id, std::uint32_t number) : field(id), value(number) {}

  TraceField field = TraceField::Message;
  std::variant<std::monostate, std::string_view, std::int32_t, std::uint32_t> value;
};

// A record's further fields, in order. It needs no heap, so a class can return the fields that all its traces
// share from one function, and a trace can extend them: `CommonFields().Add({{TraceField::MinActive, n}})`.
class TraceFields {
 public:
  static constexpr std::size_t kCapacity = 16;  // more are dropped

  constexpr TraceFields() = default;
  constexpr TraceFields(std::initializer_list<TraceValue> values) { Add(values); }

  constexpr TraceFields& Add(std::initializer_list<TraceValue> values) {
    for (const TraceValue& value : values) {
      if (count_ < kCapacity) values_[count_++] = value;
    }
    return *this;
  }

  constexpr std::span<const TraceValue> Values() const { return {values_.data(), count_}; }

 private:
  std::array<TraceValue, kCapacity> values_;
  std::size_t count_ = 0;
};

inline bool IsTracing() noexcept { return theLogger.TraceEnabled(); }

// What the macros call. A helper that traces on behalf of its caller takes a SourcePosition and writes
// `if (IsTracing()) Tracer(where).Event(...)`.
class Tracer {
 public:
  explicit Tracer(SourcePosition where = SourcePosition::Here()) : where_(where) {}

  [[gnu::cold]] void Enter(TraceSite site) const noexcept;
  [[gnu::cold]] void Leave(TraceSite site, std::int32_t returnCode) const noexcept;
  [[gnu::cold]] void Event(TraceSite site, const char* format, ...) const noexcept QX_PRINTF(3, 4);
  [[gnu::cold]] void Event(TraceSite site, const TraceFields& fields, const char* format, ...) const noexcept
      QX_PRINTF(4, 5);
  [[gnu::cold]] void Arguments(TraceSite site, const TraceFields& fields) const noexcept;

 private:
  SourcePosition where_;
};

}  // namespace qx
