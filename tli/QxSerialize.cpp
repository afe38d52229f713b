#include "QxSerialize.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/Bytes.h"
#include "base/Secret.h"
#include "tli/QxTliLog.h"
#include "tli/SaturatedSum.h"

namespace {

constexpr std::int32_t kBlobHeaderSize = 4;
constexpr std::int32_t kLongestBlob = std::numeric_limits<std::int32_t>::max() - kBlobHeaderSize;
constexpr std::int32_t kItemHeaderSize = 2;
constexpr std::int32_t kLongestItemValue = std::numeric_limits<std::uint8_t>::max() - kItemHeaderSize;

bool IsUsable(const void* data, std::int32_t count) { return count == 0 || (count > 0 && data); }

// Adds `count` bytes to the data, for the caller to fill. CanFit must have allowed them.
qx::ByteWriter Extend(CQxSerializable& buffer, std::int32_t count) {
  const std::int32_t start = buffer.GetDataLength();
  buffer.SetDataLength(start + count);
  return qx::ByteWriter(qx::AsMutableBytes(buffer.GetBuffer(), buffer.GetDataLength()).subspan(start));
}

// The data from the position on. Reading it does not move the position.
qx::ByteReader Unread(const CQxSerializable& buffer) {
  qx::ByteReader reader(qx::AsBytes(buffer.GetBuffer(), buffer.GetDataLength()));
  reader.Skip(std::min(buffer.GetDataPosition(), buffer.GetDataLength()));
  return reader;
}

void WriteNumber(qx::ByteWriter out, char value) { out.WriteU8(static_cast<std::uint8_t>(value)); }
void WriteNumber(qx::ByteWriter out, short value) { out.WriteU16(static_cast<std::uint16_t>(value)); }
void WriteNumber(qx::ByteWriter out, std::int32_t value) { out.WriteU32(static_cast<std::uint32_t>(value)); }

void ReadNumber(qx::ByteReader in, char& value) { value = static_cast<char>(in.ReadU8().value_or(0)); }
void ReadNumber(qx::ByteReader in, short& value) { value = static_cast<short>(in.ReadU16().value_or(0)); }
void ReadNumber(qx::ByteReader in, std::int32_t& value) {
  value = static_cast<std::int32_t>(in.ReadU32().value_or(0));
}

}  // namespace

CQxSerializable::CQxSerializable(std::int32_t size) : ownsBuffer_(1) {
  if (size <= 0) return;
  buffer_ = new (std::nothrow) unsigned char[size];
  if (buffer_) {
    size_ = size;
  } else {
    QX_TLI_LOG("Could not create %d byte buffer", size);
  }
}

CQxSerializable::CQxSerializable(void* buffer, std::int32_t size) { AttachNewBuffer(buffer, size, false); }

CQxSerializable::~CQxSerializable() { ReleaseOwnedBuffer(); }

bool CQxSerializable::IsValid() const { return buffer_ != nullptr; }
bool CQxSerializable::IsLocalBuffer() const { return ownsBuffer_ != 0; }

int CQxSerializable::GetDirection() const { return direction_; }
std::int32_t CQxSerializable::GetDataLength() const { return length_; }
std::int32_t CQxSerializable::GetDataPosition() const { return position_; }
unsigned char* CQxSerializable::GetBuffer() const { return buffer_; }
std::int32_t CQxSerializable::GetBufferSize() const { return size_; }

void CQxSerializable::SetDirection(int direction) {
  if (direction == direction_) return;
  direction_ = direction;
  (direction == Write ? length_ : position_) = 0;
}

void CQxSerializable::SetDataLength(std::int32_t length) {
  length_ = std::clamp(length, 0, size_);
  used_ = std::max(used_, length_);
}

void CQxSerializable::SetDataPosition(std::int32_t position) { position_ = std::clamp(position, 0, size_); }

void CQxSerializable::Reset() {
  qx::Wipe(buffer_, size_);
  direction_ = Write;
  position_ = length_ = used_ = 0;
}

void CQxSerializable::AttachNewBuffer(void* buffer, std::int32_t size, bool keepCursors) {
  ReleaseOwnedBuffer();
  buffer_ = static_cast<unsigned char*>(buffer);
  size_ = buffer ? std::max(size, 0) : 0;
  used_ = 0;
  if (!keepCursors) direction_ = Write;
  SetDataPosition(keepCursors ? position_ : 0);
  SetDataLength(keepCursors ? length_ : 0);
}

void CQxSerializable::ReleaseOwnedBuffer() {
  if (!ownsBuffer_) return;
  qx::Wipe(buffer_, used_);
  delete[] buffer_;
  ownsBuffer_ = 0;
}

bool CQxSerializable::CanFit(std::int32_t count) {
  if (count >= 0 && count <= size_ - length_) return true;
  QX_TLI_LOG("Can not serialize %d bytes in %d byte buffer", qx::SaturatedSum(length_, count), size_);
  return false;
}

bool CQxSerializable::CanGet(std::int32_t count) {
  if (count >= 0 && count <= length_ - position_) return true;
  QX_TLI_LOG("Can not un-serialize %d bytes from %d byte buffer", qx::SaturatedSum(position_, count),
             length_);
  return false;
}

template <typename Number>
int CQxSerializable::SerializeNumber(Number& value) {
  constexpr std::int32_t kWidth = sizeof(Number);
  if (direction_ == Write) {
    if (!CanFit(kWidth)) return 0;
    WriteNumber(Extend(*this, kWidth), value);
    return 1;
  }
  if (!CanGet(kWidth)) return 0;
  ReadNumber(Unread(*this), value);
  position_ += kWidth;
  return 1;
}

int CQxSerializable::Serialize(char& value) { return SerializeNumber(value); }
int CQxSerializable::Serialize(short& value) { return SerializeNumber(value); }
int CQxSerializable::Serialize(std::int32_t& value) { return SerializeNumber(value); }

int CQxSerializable::WriteBlob(std::int32_t length, const void* value) {
  if (!IsUsable(value, length) || length > kLongestBlob || !CanFit(kBlobHeaderSize + length)) return 0;
  Extend(*this, kBlobHeaderSize + length).WriteU32(length).Write(qx::AsBytes(value, length));
  return 1;
}

int CQxSerializable::ReadBlob(std::int32_t& length, void*& value) {
  if (!CanGet(kBlobHeaderSize)) return 0;
  std::int32_t announced = 0;
  ReadNumber(Unread(*this), announced);
  if (announced < 0 || announced > kLongestBlob || !CanGet(kBlobHeaderSize + announced)) return 0;
  length = announced;
  value = &buffer_[position_ + kBlobHeaderSize];
  position_ += kBlobHeaderSize + announced;
  return 1;
}

int CQxSerializable::Serialize(std::int32_t length, const void* value, bool /*unused*/) {
  if (direction_ == Write) return WriteBlob(length, value);
  if (direction_ == Read) return 0;
  void* skipped = nullptr;
  return ReadBlob(length, skipped);
}

int CQxSerializable::Serialize(std::int32_t& length, void*& value, bool /*unused*/) {
  return direction_ == Write ? WriteBlob(length, value) : ReadBlob(length, value);
}

int CQxSerializable::Serialize(std::int32_t& tag, std::int32_t& length, void*& value, bool /*unused*/) {
  if (direction_ == Write) {
    const std::int32_t kept = std::min(length, kLongestItemValue);
    if (!IsUsable(value, kept) || !CanFit(kItemHeaderSize + kept)) return 0;
    Extend(*this, kItemHeaderSize + kept)
        .WriteU8(static_cast<std::uint8_t>(tag))
        .WriteU8(static_cast<std::uint8_t>(kItemHeaderSize + kept))
        .Write(qx::AsBytes(value, kept));
    return 1;
  }

  if (!CanGet(kItemHeaderSize)) return 0;
  qx::ByteReader item = Unread(*this);
  const std::int32_t itemTag = item.ReadU8().value_or(0);
  const std::int32_t total = item.ReadU8().value_or(0);
  if (total < kItemHeaderSize || !CanGet(total)) return 0;
  tag = itemTag;
  length = total - kItemHeaderSize;
  value = &buffer_[position_ + kItemHeaderSize];
  position_ += total;
  return 1;
}

int CQxSerializable::Serialize(std::int32_t count, void* data, int direction, int atStart) {
  if (!IsUsable(data, count)) return 0;
  const bool writing = direction == Write;
  const bool inBounds = atStart ? count <= size_ : (writing ? CanFit(count) : CanGet(count));
  if (!inBounds) return 0;
  if (count == 0) return 1;

  std::int32_t start = 0;
  std::int32_t& cursor = atStart ? start : (writing ? length_ : position_);
  if (writing) {
    std::memmove(&buffer_[cursor], data, count);
    used_ = std::max(used_, cursor + count);
  } else {
    std::memmove(data, &buffer_[cursor], count);
  }
  cursor += count;
  return 1;
}
