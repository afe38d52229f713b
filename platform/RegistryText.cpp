#include "platform/RegistryText.h"

#include <charconv>
#include <optional>

#include "base/Text.h"

namespace qx::platform {
namespace {

std::optional<std::string_view> HeadingOf(std::string_view line) {
  if (!line.starts_with('[') || !line.ends_with(']')) return std::nullopt;
  return Trim(line.substr(1, line.size() - 2));
}

std::optional<RegistryValue> ParseNumber(std::string_view text) {
  std::uint32_t number = 0;
  const char* const end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, number);
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
  return RegistryValue{false, SecretString(reinterpret_cast<const char*>(&number), sizeof number)};
}

std::optional<RegistryValue> ParseTexts(std::string_view text) {
  RegistryValue value{.isText = true};
  int count = 0;
  for (; !text.empty(); text = TrimLeft(text), ++count) {
    if (!text.starts_with('"') || text.find('"', 1) == std::string_view::npos) return std::nullopt;
    text.remove_prefix(1);
    value.bytes.append(TakeUntil(text, '"')).push_back('\0');
  }
  if (count > 1) value.bytes.push_back('\0');
  return value;
}

}  // namespace

bool HasRegistryKey(std::string_view text, std::string_view path) {
  while (!text.empty()) {
    const auto heading = HeadingOf(Trim(TakeUntil(text, '\n')));
    if (!heading || !StartsWithIgnoreCase(*heading, path)) continue;
    if (heading->size() == path.size() || (*heading)[path.size()] == '\\') return true;
  }
  return path.empty();
}

RegistryResult FindRegistryValue(std::string_view text, std::string_view path, std::string_view name,
                                 RegistryValue& value) {
  std::optional<std::string_view> written;
  bool inKey = false;
  while (!text.empty()) {
    std::string_view line = Trim(TakeUntil(text, '\n'));
    // A damaged heading ends the key before it too, which must not be given another key's values.
    if (line.starts_with('[')) {
      const auto heading = HeadingOf(line);
      inKey = heading && EqualsIgnoreCase(*heading, path);
    } else if (inKey && !line.empty() && !line.starts_with('#')) {
      if (EqualsIgnoreCase(Trim(TakeUntil(line, '=')), name)) written = Trim(line);
    }
  }
  if (!written) return RegistryResult::NotFound;

  auto parsed = written->starts_with('"') ? ParseTexts(*written) : ParseNumber(*written);
  if (!parsed) return RegistryResult::InvalidData;
  value = std::move(*parsed);
  return RegistryResult::Success;
}

}  // namespace qx::platform
