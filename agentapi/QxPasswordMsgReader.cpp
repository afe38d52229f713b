#include <algorithm>
#include <limits>

#include "QxPasswordMsg.h"
#include "agentapi/PasswordMsgFormat.h"
#include "base/NoThrow.h"
#include "crypto/Base64.h"

namespace {

namespace format = qx::passwordmsg;

constexpr std::size_t kMaxSize = std::numeric_limits<std::int32_t>::max();

}  // namespace

CQxPasswordMsgReader::CQxPasswordMsgReader() = default;

CQxPasswordMsgReader::CQxPasswordMsgReader(const CQxPasswordMsgReader& other) { *this = other; }

CQxPasswordMsgReader& CQxPasswordMsgReader::operator=(const CQxPasswordMsgReader& other) {
  if (this == &other) return *this;
  Drop();
  if (other.buffer_) Hold(other.buffer_, other.length_);
  return *this;
}

CQxPasswordMsgReader::~CQxPasswordMsgReader() { Drop(); }

int CQxPasswordMsgReader::SetMsg(const char* text) {
  Drop();
  if (!text) return 0;
  return qx::NoThrow(false, [&] {
    const auto bytes = qx::Base64Decode(text);
    return bytes && bytes->size() <= kMaxSize &&
           Hold(bytes->data(), static_cast<unsigned int>(bytes->size()));
  });
}

int CQxPasswordMsgReader::GetArg(QxPasswordMsg_Field_t field, char* buffer, unsigned int size) {
  unsigned int length = 0;
  const unsigned char* value = FindField(field, length);
  if (!value || !buffer || length > size) return 0;
  qx::AsText({value, length}).copy(buffer, length);
  return 1;
}

int CQxPasswordMsgReader::GetArg(QxPasswordMsg_Field_t field, unsigned int& value) {
  unsigned int length = 0;
  const unsigned char* bytes = FindField(field, length);
  if (!bytes || length != sizeof(std::uint32_t)) return 0;
  value = qx::ByteReader({bytes, length}).ReadU32().value_or(0);
  return 1;
}

unsigned int CQxPasswordMsgReader::GetVersion() { return version_; }

unsigned int CQxPasswordMsgReader::GetNumArgs() { return fieldCount_; }

QxPasswordMsg_Message_t CQxPasswordMsgReader::GetMessageID() { return kind_; }

// Anyone can compute the digest, so it does not vouch for the count or the lengths.
const unsigned char* CQxPasswordMsgReader::FindField(QxPasswordMsg_Field_t field, unsigned int& length) {
  qx::ByteReader reader({buffer_, length_});
  reader.Skip(format::kHeaderSize);
  for (unsigned int i = 0; i < fieldCount_; ++i) {
    const auto id = reader.ReadU32();
    const auto size = reader.ReadU32();
    if (!id || !size) break;
    const auto value = reader.Read(*size);
    if (!value) break;
    if (*id == field) {
      length = *size;
      return value->data();
    }
  }
  return nullptr;
}

int CQxPasswordMsgReader::ParseMsg() {
  qx::ByteReader reader({buffer_, bufferSize_});
  if (reader.Remaining() < format::kHeaderSize) return 0;
  reader.Skip(qx::kMd5Size);
  version_ = reader.ReadU32().value_or(0);
  kind_ = static_cast<QxPasswordMsg_Message_t>(reader.ReadU32().value_or(0));
  length_ = reader.ReadU32().value_or(0);
  fieldCount_ = reader.ReadU32().value_or(0);
  return length_ >= format::kHeaderSize && length_ <= bufferSize_;
}

int CQxPasswordMsgReader::ValidateMsg() {
  const qx::ByteSpan message(buffer_, length_);
  return version_ <= format::kVersion &&
         std::ranges::equal(message.first(qx::kMd5Size), format::DigestOf(message));
}

bool CQxPasswordMsgReader::Hold(const unsigned char* bytes, unsigned int size) {
  buffer_ = format::NewBuffer(size, {bytes, size});
  bufferSize_ = size;
  if (buffer_ && ParseMsg() && ValidateMsg()) return true;
  Drop();
  return false;
}

void CQxPasswordMsgReader::Drop() {
  format::ReleaseBuffer(buffer_, bufferSize_);
  bufferSize_ = version_ = fieldCount_ = length_ = 0;
  kind_ = {};
}
