// Byte strings, and the cursors through which every wire and file format is read and written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qx {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
using MutableByteSpan = std::span<std::uint8_t>;

inline ByteSpan AsBytes(const void* data, std::size_t size) {
  return {static_cast<const std::uint8_t*>(data), size};
}
inline MutableByteSpan AsMutableBytes(void* data, std::size_t size) {
  return {static_cast<std::uint8_t*>(data), size};
}
inline ByteSpan AsBytes(std::string_view text) { return AsBytes(text.data(), text.size()); }
inline std::string_view AsText(ByteSpan bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads big-endian values from bytes that nobody vouches for. A read that the remaining bytes cannot satisfy
// gives nothing and leaves the cursor where it was.
class ByteReader {
 public:
  explicit ByteReader(ByteSpan bytes) : rest_(bytes) {}

  std::optional<ByteSpan> Read(std::size_t count) {
    if (count > rest_.size()) return std::nullopt;
    const ByteSpan taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
  }
  std::optional<std::uint8_t> ReadU8() { return ReadNumber<std::uint8_t>(); }
  std::optional<std::uint16_t> ReadU16() { return ReadNumber<std::uint16_t>(); }
  std::optional<std::uint32_t> ReadU32() { return ReadNumber<std::uint32_t>(); }
  bool Skip(std::size_t count) { return Read(count).has_value(); }

  ByteSpan Rest() const { return rest_; }
  std::size_t Remaining() const { return rest_.size(); }

 private:
  template <typename Number>
  std::optional<Number> ReadNumber() {
    const auto bytes = Read(sizeof(Number));
    if (!bytes) return std::nullopt;
    Number value = 0;
    for (const std::uint8_t byte : *bytes) value = static_cast<Number>(value << 8 | byte);
    return value;
  }

  ByteSpan rest_;
};

// Writes big-endian values into a fixed buffer. After a write that does not fit nothing more is written, so
// one look at Ok() covers a whole sequence.
class ByteWriter {
 public:
  explicit ByteWriter(MutableByteSpan buffer) : buffer_(buffer) {}

  ByteWriter& Write(ByteSpan bytes) {
    const MutableByteSpan room = Claim(bytes.size());
    std::copy_n(bytes.begin(), room.size(), room.begin());
    return *this;
  }
  ByteWriter& WriteU8(std::uint8_t value) { return WriteNumber(value, 1); }
  ByteWriter& WriteU16(std::uint16_t value) { return WriteNumber(value, 2); }
  ByteWriter& WriteU32(std::uint32_t value) { return WriteNumber(value, 4); }
  ByteWriter& WriteZeros(std::size_t count) {
    const MutableByteSpan room = Claim(count);
    std::fill(room.begin(), room.end(), std::uint8_t{0});
    return *this;
  }

  bool Ok() const { return ok_; }
  MutableByteSpan Written() const { return buffer_.first(size_); }

 private:
  MutableByteSpan Claim(std::size_t count) {
    ok_ = ok_ && count <= buffer_.size() - size_;
    if (!ok_) return {};
    size_ += count;
    return buffer_.subspan(size_ - count, count);
  }

  ByteWriter& WriteNumber(std::uint32_t value, std::size_t width) {
    const MutableByteSpan room = Claim(width);
    for (std::size_t i = room.size(); i > 0; --i, value >>= 8) room[i - 1] = static_cast<std::uint8_t>(value);
    return *this;
  }

  MutableByteSpan buffer_;
  std::size_t size_ = 0;
  bool ok_ = true;
};

}  // namespace qx
