// TEA on big-endian words, with key feedback: after each block, key words 0 and 2 become that block's cipher
// words. Every call starts again from the caller's key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qx {

inline constexpr std::size_t kTeaBlockSize = 8;
inline constexpr std::size_t kTeaKeySize = 16;
using TeaKey = std::span<const std::uint8_t, kTeaKeySize>;
using TeaKeyWords = std::array<std::uint32_t, 4>;
using TeaBlock = std::array<std::uint32_t, 2>;

// The length rounded up to whole blocks: 0 for a negative one, -1 when that is beyond 32 bits.
std::int32_t TeaPaddedLength(std::int32_t length);

}  // namespace qx

// One block, without feedback.
void TeaEncryptBlock(qx::TeaBlock& block, const qx::TeaKeyWords& key);
void TeaDecryptBlock(qx::TeaBlock& block, const qx::TeaKeyWords& key);

// Both read `length` bytes, fill them up with zeros to whole blocks and write those blocks to `out`, which
// may be `in`. The size written is stored in `length` and returned.
std::int32_t TeaEncryptBuffer(const std::uint8_t* in, std::int32_t& length, qx::TeaKey key,
                              std::uint8_t* out);
std::int32_t TeaDecryptBuffer(const std::uint8_t* in, std::int32_t& length, qx::TeaKey key,
                              std::uint8_t* out);

// The same between a text and 16 hex digits a block. The result ends in a NUL; when it does not fit, it is
// empty and false is returned.
bool TeaEncryptHexString(std::string_view text, std::span<char> out, qx::TeaKey key);
bool TeaDecryptHexString(std::string_view digits, std::span<char> out, qx::TeaKey key);

std::size_t TeaStrLen(const char* text);
char* TeaStrCopy(char* out, const char* text);
int TeaStrCompare(const char* a, const char* b);  // -1, 0 or 1
