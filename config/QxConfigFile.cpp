#include "config/QxConfigFile.h"

#include <algorithm>
#include <utility>

#include "base/NoThrow.h"
#include "base/Text.h"

namespace {

bool IsPair(const std::unique_ptr<CQxConfigFileAttr>& slot) {
  return slot && slot->Kind() == QxConfigAttrKind::Pair;
}

}  // namespace

bool CQxConfigFile::Parse(std::string_view text) noexcept {
  return qx::NoThrow(false, [&] { return ParseOrThrow(text); });
}

bool CQxConfigFile::Read(qx::platform::File& file) noexcept {
  return qx::NoThrow(false, [&] { return ReadOrThrow(file); });
}

bool CQxConfigFile::ParseOrThrow(std::string_view text) {
  for (text = qx::UpToNul(text); !text.empty();) {
    auto line = std::make_unique<CQxConfigFileAttr>();
    if (!line->ParseOrThrow(qx::TakeUntil(text, '\n'))) return false;
    slots_.push_back(std::move(line));
  }
  return true;
}

bool CQxConfigFile::ReadOrThrow(qx::platform::File& file) {
  const auto bytes = file.ReadAll();
  if (!bytes) return false;
  // One stop decides both what is read and what is kept.
  const std::string_view all = *bytes;
  const std::size_t stop = qx::UpToNul(all.substr(0, qx::platform::TextStop(all))).size();
  if (!ParseOrThrow(qx::platform::DecodeText(all.substr(0, stop)))) return false;
  unread_ = all.substr(stop);
  return true;
}

qx::SecretString CQxConfigFile::Text() const {
  qx::SecretString text;
  for (const auto& slot : slots_) {
    if (slot) text += slot->Text();
  }
  text += unread_;
  return text;
}

bool CQxConfigFile::Write(qx::platform::File& file) const noexcept {
  return file.IsOpen() &&
         std::ranges::all_of(slots_, [&](const auto& slot) { return !slot || slot->Write(file); }) &&
         (unread_.empty() || file.Write(qx::AsBytes(unread_)));
}

bool CQxConfigFile::AddAttr(std::unique_ptr<CQxConfigFileAttr>&& attr) noexcept {
  return qx::NoThrow([&] { slots_.push_back(std::move(attr)); });
}

bool CQxConfigFile::GetNextNameValue(std::string_view& name, std::string_view& value) {
  while (iterator_ < slots_.size()) {
    const auto& slot = slots_[iterator_++];
    if (!IsPair(slot)) continue;
    name = slot->Name();
    value = slot->Value();
    return true;
  }
  return false;
}

CQxConfigFileAttr* CQxConfigFile::FindAttr(std::string_view name) {
  const std::size_t slot = SlotOf(name);
  return slot < slots_.size() ? slots_[slot].get() : nullptr;
}

bool CQxConfigFile::GetValue(std::string_view name, std::string_view& value) const {
  const std::size_t slot = SlotOf(name);
  if (slot == slots_.size()) return false;
  value = slots_[slot]->Value();
  return true;
}

bool CQxConfigFile::SetValue(std::string_view name, std::string_view value) noexcept {
  return qx::NoThrow(false, [&] { return SetValueOrThrow(name, value); });
}

bool CQxConfigFile::SetValueOrThrow(std::string_view name, std::string_view value) {
  if (CQxConfigFileAttr* existing = FindAttr(name)) {
    existing->SetValueOrThrow(value);
    return true;
  }
  auto pair = std::make_unique<CQxConfigFileAttr>();
  if (!pair->SetNameOrThrow(name)) return false;
  pair->SetValueOrThrow(value);
  slots_.push_back(std::move(pair));
  return true;
}

bool CQxConfigFile::RemoveAttr(std::string_view name) {
  const std::size_t slot = SlotOf(name);
  if (slot == slots_.size()) return false;
  slots_[slot].reset();
  return true;
}

std::size_t CQxConfigFile::SlotOf(std::string_view name) const {
  const auto matches = [&](const auto& slot) {
    return IsPair(slot) && qx::EqualsIgnoreCase(slot->Name(), name);
  };
  return std::ranges::find_if(slots_, matches) - slots_.begin();
}
