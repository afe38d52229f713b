#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/TraceIds.h"

namespace qx::logging {

struct FieldValue {
  TraceField field;
  std::string text;

  bool operator==(const FieldValue&) const = default;
};

constexpr std::uint64_t Bit(std::size_t position) { return std::uint64_t{1} << position; }
constexpr std::uint64_t Bit(TraceField field) { return Bit(static_cast<std::size_t>(field)); }

// What is traced: "components" or "components;fields". docs/logging.md has the syntax.
struct TraceSelection {
  // Nothing for an empty list or an unknown name.
  static std::optional<TraceSelection> Parse(std::string_view text);

  std::uint64_t components = 0;  // a bit for each place in kComponentNames
  std::uint64_t fields = 0;      // a bit for each field number, in this and the next
  std::uint64_t filteredFields = 0;
  std::vector<FieldValue> filters;  // the values that the filtered fields may have
};

}  // namespace qx::logging
