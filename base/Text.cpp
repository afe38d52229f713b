#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "base/ScopeExit.h"

namespace qx {
namespace {

bool SameLetter(char a, char b) { return ToLower(a) == ToLower(b); }

}  // namespace

void CopyCut(std::span<char> field, std::string_view text) {
  if (field.empty()) return;
  const std::span<char> rest = field.subspan(text.copy(field.data(), field.size() - 1));
  std::fill(rest.begin(), rest.end(), '\0');
}

bool CopyWhole(std::span<char> field, std::string_view text) {
  if (text.size() >= field.size()) return false;
  CopyCut(field, text);
  return true;
}

std::string_view TrimLeft(std::string_view text, std::string_view drop) {
  return text.substr(std::min(text.find_first_not_of(drop), text.size()));
}

std::string_view TrimRight(std::string_view text, std::string_view drop) {
  const std::size_t last = text.find_last_not_of(drop);
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view Trim(std::string_view text, std::string_view drop) {
  return TrimRight(TrimLeft(text, drop), drop);
}

std::string_view TakeUntil(std::string_view& text, char end) {
  const std::string_view taken = text.substr(0, text.find(end));
  text.remove_prefix(std::min(taken.size() + 1, text.size()));
  return taken;
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLower(c);
  return lower;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameLetter);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::size_t FindIgnoreCase(std::string_view text, std::string_view pattern) {
  const auto found = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(), SameLetter);
  return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

std::optional<std::int32_t> TryParseDecimal(std::string_view text) {
  using Limits = std::numeric_limits<std::int32_t>;
  text = TrimLeft(text, kWhiteSpace);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);

  std::uint32_t magnitude = std::numeric_limits<std::uint32_t>::max();  // stays when the digits exceed it
  if (std::from_chars(text.data(), text.data() + text.size(), magnitude).ec == std::errc::invalid_argument) {
    return std::nullopt;
  }
  const std::int64_t value = negative ? -std::int64_t{magnitude} : std::int64_t{magnitude};
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, Limits::min(), Limits::max()));
}

std::int32_t ParseDecimal(std::string_view text) { return TryParseDecimal(text).value_or(0); }

std::string Format(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const ScopeExit end([&] { va_end(arguments); });
  return FormatV(format, arguments);
}

std::string FormatV(const char* format, std::va_list arguments) {
  std::va_list probe;
  va_copy(probe, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);

  std::string text(std::max(length, 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

}  // namespace qx
