#include "config/QxRegKey.h"

#include <cstring>
#include <utility>

#include "base/Text.h"

using qx::platform::RegistryKey;
using qx::platform::RegistryResult;
using qx::platform::RegistryValue;

CQxRegKey::CQxRegKey(std::string path) : path_(std::move(path)), opened_(RegistryKey::Open(path_)) {}

CQxRegKey::CQxRegKey(const CQxRegKey& parent, std::string path,
                     qx::platform::RegistryDisposition& disposition)
    : path_(std::move(path)), opened_{RegistryResult::InvalidKey, nullptr} {
  if (parent.opened_.key) opened_ = parent.opened_.key->Create(path_, disposition);
}

bool CQxRegKey::QueryDword(const char* name, std::uint32_t& value) {
  RegistryValue found;
  if (!Query(name, sizeof value, found)) return false;
  // The text "120" has four bytes too.
  if (found.isText || found.bytes.size() != sizeof value) {
    opened_.result = RegistryResult::InvalidData;
    return false;
  }
  std::memcpy(&value, found.bytes.data(), sizeof value);
  return true;
}

bool CQxRegKey::QueryString(const char* name, qx::SecretString& text) {
  RegistryValue found;
  if (!Query(name, kMaxTextSize, found)) return false;
  text = qx::UpToNul(found.bytes);
  return true;
}

bool CQxRegKey::QueryStrings(const char* name, std::vector<std::string>& texts) {
  RegistryValue found;
  if (!Query(name, kMaxTextSize, found)) return false;
  texts.clear();
  std::string_view rest = found.bytes;
  while (!qx::UpToNul(rest).empty()) texts.emplace_back(qx::TakeUntil(rest, '\0'));
  return true;
}

bool CQxRegKey::QueryValue(const char* name, qx::MutableByteSpan data, std::size_t& size) {
  RegistryValue found;
  const bool read = Query(name, data.size(), found);
  size = found.bytes.size();
  return read && qx::ByteWriter(data).Write(qx::AsBytes(found.bytes)).Ok();
}

bool CQxRegKey::Query(const char* name, std::size_t limit, RegistryValue& value) {
  opened_.result = opened_.key ? opened_.key->Query(name, value) : RegistryResult::InvalidKey;
  if (value.bytes.size() > limit) opened_.result = RegistryResult::MoreData;
  return opened_.result == RegistryResult::Success;
}
