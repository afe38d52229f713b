#include "config/ConfigDetection.h"

#include "base/Text.h"
#include "config/ConfigText.h"

bool ReadConfigLine(std::string_view& text, qx::SecretString& line) {
  line.clear();
  while (!text.empty() && !line.ends_with('\n')) {
    if (text.front() != '\r') line.push_back(text.front());
    text.remove_prefix(1);
    if (line.size() == qx::kMaxConfigLine) return line.ends_with('\n');
  }
  return !line.empty();
}

namespace qx {

std::optional<std::string> DetectHostFile(std::string_view text, std::string_view path) {
  for (SecretString read; ReadConfigLine(text, read);) {
    const std::string_view line = UpToNul(read);
    const auto mentions = [&](std::string_view word) {
      return FindIgnoreCase(line, word) != std::string_view::npos;
    };
    const bool comment = line.starts_with('#');

    if (!comment && mentions("HostConfigFile")) {
      const std::string_view named = SplitNameValue(line).value;
      return named.empty() ? std::nullopt : std::optional<std::string>(named);
    }
    if (mentions("# Host Registration File") || (!comment && mentions("HostName"))) return std::string(path);
  }
  return std::nullopt;
}

}  // namespace qx
