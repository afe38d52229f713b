#include <array>
#include <string_view>

#include "QxPasswordMsg.h"
#include "agentapi/PasswordMsgFormat.h"
#include "crypto/Base64.h"

namespace {

namespace format = qx::passwordmsg;

// Its last byte is never used.
constexpr std::size_t kBufferSize = 1024;
static_assert(QX_MAX_PASSWORD_MSG_TEXT_SIZE == (kBufferSize - 1) / 3 * 4 + 1);

}  // namespace

CQxPasswordMsgWriter::CQxPasswordMsgWriter() = default;

CQxPasswordMsgWriter::CQxPasswordMsgWriter(const CQxPasswordMsgWriter& other) { *this = other; }

CQxPasswordMsgWriter& CQxPasswordMsgWriter::operator=(const CQxPasswordMsgWriter& other) {
  if (this == &other) return *this;
  format::ReleaseBuffer(buffer_, kBufferSize);
  if (other.buffer_) buffer_ = format::NewBuffer(kBufferSize, {other.buffer_, other.length_});
  length_ = other.length_;
  fieldCount_ = other.fieldCount_;
  kind_ = other.kind_;
  return *this;
}

CQxPasswordMsgWriter::~CQxPasswordMsgWriter() { format::ReleaseBuffer(buffer_, kBufferSize); }

void CQxPasswordMsgWriter::Start(const QxPasswordMsg_Message_t& kind) {
  if (buffer_) {
    qx::Wipe(buffer_, kBufferSize);
  } else {
    buffer_ = format::NewBuffer(kBufferSize);
  }
  length_ = format::kHeaderSize;
  fieldCount_ = 0;
  kind_ = kind;
}

int CQxPasswordMsgWriter::AddParm(const QxPasswordMsg_Field_t& field, const unsigned int& value) {
  std::array<std::uint8_t, sizeof(std::uint32_t)> bytes{};
  qx::ByteWriter(bytes).WriteU32(value);
  return AddField(field, bytes.data(), bytes.size());
}

int CQxPasswordMsgWriter::AddParm(const QxPasswordMsg_Field_t& field, const char* text) {
  return text ? AddField(field, text, std::string_view(text).size()) : 0;
}

int CQxPasswordMsgWriter::AddField(QxPasswordMsg_Field_t field, const void* value, std::size_t size) {
  if (!buffer_ || format::kFieldHeaderSize + size >= kBufferSize - length_) return 0;
  qx::ByteWriter writer(qx::MutableByteSpan(buffer_, kBufferSize).subspan(length_));
  writer.WriteU32(field).WriteU32(static_cast<std::uint32_t>(size)).Write(qx::AsBytes(value, size));
  length_ += static_cast<unsigned int>(writer.Written().size());
  ++fieldCount_;
  return 1;
}

int CQxPasswordMsgWriter::WriteMessage(char* out, unsigned int outSize) {
  if (!buffer_ || !out) return 0;
  const qx::MutableByteSpan message(buffer_, length_);
  qx::ByteWriter header(message.subspan(qx::kMd5Size));
  header.WriteU32(format::kVersion).WriteU32(kind_).WriteU32(length_).WriteU32(fieldCount_);
  qx::ByteWriter(message).Write(format::DigestOf(message));
  return CryptoBase64Encode(message, {out, outSize}) != kCryptoBase64Failed;
}
