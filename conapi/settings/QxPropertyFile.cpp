/*
 * Turns the text of a configuration file into a sorted map of trimmed keys and values. Open comes
 * before Load, which hands the whole text to Parse; Parse cuts it into lines, and ParseLine stores
 * them. Lookups read only the map, so they do not need the file, which Load has closed by then.
 */
#include "conapi/settings/QxPropertyFile.h"

#include <iterator>

#include "base/Text.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

bool QxPropertyFile::Open(const std::string& path) {
  file_ = qx::platform::File(path.c_str(), qx::platform::File::Mode::Read);
  return file_.IsOpen();
}

bool QxPropertyFile::Load() {
  if (const auto text = file_.ReadText()) Parse(*text);
  file_.Close();
  return true;
}

void QxPropertyFile::Parse(std::string_view text) {
  while (!text.empty()) {
    std::string_view line = text.substr(0, kMaxLineLength);
    if (const std::size_t end = line.find('\n'); end != std::string_view::npos) {
      line = line.substr(0, end + 1);
    }
    // The line still includes its newline here, so each round takes at least one character and the
    // loop ends. Text after a NUL is lost only up to the end of its line.
    text.remove_prefix(line.size());
    ParseLine(qx::UpToNul(line));
  }
}

void QxPropertyFile::ParseLine(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view value = Trim(line.substr(equals + 1));
  // The first "=" divides the line: " a = b=c " is stored as key "a" with value "b=c".
  if (!value.empty()) entries_.emplace(Trim(line.substr(0, equals)), value);
}

const char* QxPropertyFile::GetValue(std::string_view key, const char* absent) const {
  const auto entry = entries_.find(key);
  return entry == entries_.end() ? absent : entry->second.c_str();
}

const std::string& QxPropertyFile::GetEntry(std::size_t index) const {
  return std::next(entries_.begin(), static_cast<std::ptrdiff_t>(index))->first;
}

void QxPropertyFile::Close() {
  file_.Close();
  ClearMap();
}

std::string_view QxPropertyFile::Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}
