#include "logging/vozarazo/TraceSelection.h"

#include <utility>

#include "base/Text.h"
#include "logging/vozarazo/TraceNames.h"

namespace qx::logging {
namespace {

constexpr std::string_view kAll = "*";

// The trimmed text before the first separator, and all that follows it when there is one.
std::pair<std::string_view, std::optional<std::string_view>> SplitAt(std::string_view text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return {Trim(text), std::nullopt};
  return {Trim(text.substr(0, at)), text.substr(at + 1)};
}

bool AddComponent(TraceSelection& selection, std::string_view name) {
  std::uint64_t named = 0;
  for (std::size_t i = 0; i < std::size(kComponentNames); ++i) {
    if (name == kAll || EqualsIgnoreCase(name, kComponentNames[i].name)) named |= Bit(i);
  }
  selection.components |= named;
  return named != 0;
}

bool AddField(TraceSelection& selection, std::string_view item) {
  bool known = false;
  const auto [name, filter] = SplitAt(item, '=');
  for (const FieldName& entry : kFieldNames) {
    if (item != kAll && !EqualsIgnoreCase(name, entry.name)) continue;
    known = true;
    selection.fields |= Bit(entry.id);
    if (filter) {
      selection.filteredFields |= Bit(entry.id);
      selection.filters.push_back({entry.id, std::string(Trim(*filter))});
    }
  }
  return known;
}

bool AddEach(TraceSelection& selection, std::string_view list,
             bool (*add)(TraceSelection&, std::string_view)) {
  for (;;) {
    const auto [item, rest] = SplitAt(list, ',');
    if (!add(selection, item)) return false;
    if (!rest) return true;
    list = *rest;
  }
}

}  // namespace

std::optional<TraceSelection> TraceSelection::Parse(std::string_view text) {
  TraceSelection selection;
  const auto [componentList, fieldList] = SplitAt(text, ';');
  if (!AddEach(selection, componentList, AddComponent)) return std::nullopt;
  if (!AddEach(selection, fieldList.value_or(kAll), AddField)) return std::nullopt;
  return selection;
}

}  // namespace qx::logging
