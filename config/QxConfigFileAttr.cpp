#include "config/QxConfigFileAttr.h"

#include <utility>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "config/ConfigText.h"

namespace {

// Whether the line holds more than the name, the value, and the blanks and one pair of quotes around that.
bool HasOtherText(std::string_view line, const qx::NameValue& pair) {
  std::string_view rest = pair.afterName;
  if (rest.starts_with('"')) rest.remove_prefix(1);
  if (rest.ends_with('"')) rest.remove_suffix(1);
  return !line.starts_with(pair.name) || qx::Trim(rest) != qx::Trim(pair.value);
}

}  // namespace

bool CQxConfigFileAttr::Parse(std::string_view line) noexcept {
  return qx::NoThrow(false, [&] { return ParseOrThrow(line); });
}

bool CQxConfigFileAttr::SetName(std::string_view text) noexcept {
  return qx::NoThrow(false, [&] { return SetNameOrThrow(text); });
}

bool CQxConfigFileAttr::SetValue(std::string_view text) noexcept {
  return qx::NoThrow([&] { SetValueOrThrow(text); });
}

bool CQxConfigFileAttr::ParseOrThrow(std::string_view line) {
  line = qx::Trim(line);
  CQxConfigFileAttr parsed;
  if (line.empty() || line.starts_with('#')) {
    parsed.kind_ = line.empty() ? QxConfigAttrKind::Blank : QxConfigAttrKind::Comment;
    parsed.value_ = line;
  } else {
    const qx::NameValue pair = qx::SplitNameValue(line, {});
    if (!name_.empty() || !parsed.SetNameOrThrow(pair.name)) return false;
    parsed.SetValueOrThrow(pair.value);
    if (HasOtherText(line, pair)) parsed.verbatim_ = line;
  }
  *this = std::move(parsed);
  return true;
}

bool CQxConfigFileAttr::SetNameOrThrow(std::string_view text) {
  if (text.empty() || !name_.empty()) return false;
  name_ = text;
  kind_ = QxConfigAttrKind::Pair;
  return true;
}

void CQxConfigFileAttr::SetValueOrThrow(std::string_view text) {
  value_ = qx::Trim(text);
  verbatim_.clear();
}

qx::SecretString CQxConfigFileAttr::Text() const {
  qx::SecretString line;
  switch (kind_) {
    case QxConfigAttrKind::None: return line;
    case QxConfigAttrKind::Blank: break;
    case QxConfigAttrKind::Comment: line = value_; break;
    case QxConfigAttrKind::Pair:
      line = verbatim_;
      if (line.empty()) line.append(name_).append("=\"").append(value_).append("\"");
      break;
  }
  line.append(qx::platform::LineEnd());
  return line;
}

bool CQxConfigFileAttr::Write(qx::platform::File& file) const noexcept {
  return qx::NoThrow(false, [&] { return file.Write(qx::AsBytes(Text())); });
}
