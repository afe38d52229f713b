#include "config/ConfigText.h"

#include <algorithm>
#include <cstring>

#include "base/Text.h"

namespace qx {

NameValue SplitNameValue(std::string_view line, std::string_view lineEnds) {
  NameValue pair;
  pair.name = TakeToken(line, " =\"", lineEnds);
  pair.afterName = line;
  pair.value = TakeToken(line, "\"", lineEnds);
  return pair;
}

std::string_view TakeToken(std::string_view& text, std::string_view delimiters,
                           std::string_view moreDelimiters) {
  const auto delimits = [&](char c) {
    return delimiters.find(c) != std::string_view::npos || moreDelimiters.find(c) != std::string_view::npos;
  };
  const auto start = std::ranges::find_if_not(text, delimits);
  const auto end = std::find_if(start, text.end(), delimits);
  text = {end == text.end() ? end : std::next(end), text.end()};
  return {start, end};
}

bool IsYes(std::string_view value) { return EqualsIgnoreCase(value, "YES"); }

}  // namespace qx

void QxTrimWhitespace(char* text) {
  const std::string_view kept = qx::Trim(qx::TextOrEmpty(text));
  if (!kept.empty()) std::memmove(text, kept.data(), kept.size());
  if (text) text[kept.size()] = '\0';
}

void QxTrimString(char* text) { QxTrimWhitespace(text); }

void QxToLower(char* text) {
  for (char& c : std::span(text, qx::TextOrEmpty(text).size())) c = qx::ToLower(c);
}

const char* QxStrIStr(const char* text, const char* pattern) {
  if (qx::TextOrEmpty(pattern).empty()) return nullptr;
  const std::size_t at = qx::FindIgnoreCase(qx::TextOrEmpty(text), pattern);
  return at == std::string_view::npos ? nullptr : text + at;
}
