// Text helpers. They know ASCII only, so that the host's locale cannot change what a file or a reply means.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Has the compiler check a printf-style format; positions count from 1, and `this` is one of them.
#ifdef __clang__
#define QX_PRINTF(formatAt, argumentsAt) __attribute__((format(printf, formatAt, argumentsAt)))
#else
#define QX_PRINTF(formatAt, argumentsAt) __attribute__((format(gnu_printf, formatAt, argumentsAt)))
#endif

namespace qx {

// What the configuration formats trim, and all that the C locale counts as white space.
inline constexpr std::string_view kBlanks = " \t\r\n";
inline constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

constexpr std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The text in a record's fixed field. A field that lacks its NUL is read no further than its end.
template <std::size_t N>
constexpr std::string_view TextOf(const char (&field)[N]) {
  return UpToNul({field, N});
}
// The same for a field that is known by its span.
constexpr std::string_view TextOf(std::span<const char> field) {
  return UpToNul({field.data(), field.size()});
}

constexpr std::string_view TextOrEmpty(const char* text) { return text ? text : std::string_view(); }

// Both store a text in a fixed field and fill the rest of it with zeros. CopyCut drops what does not fit
// before the NUL; CopyWhole refuses such a text and leaves the field alone.
void CopyCut(std::span<char> field, std::string_view text);
[[nodiscard]] bool CopyWhole(std::span<char> field, std::string_view text);

std::string_view TrimLeft(std::string_view text, std::string_view drop = kBlanks);
std::string_view TrimRight(std::string_view text, std::string_view drop = kBlanks);
std::string_view Trim(std::string_view text, std::string_view drop = kBlanks);

// Removes from `text`, and returns, all that stands before the first `end`, which is dropped.
std::string_view TakeUntil(std::string_view& text, char end);

constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ToLower(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
std::size_t FindIgnoreCase(std::string_view text, std::string_view pattern);  // npos when absent

// Reads leading white space, an optional sign and the digits up to the first other character. A number beyond
// 32 bits gives the nearest one within them. Without a digit the first gives nothing and the second 0.
std::optional<std::int32_t> TryParseDecimal(std::string_view text);
std::int32_t ParseDecimal(std::string_view text);

std::string Format(const char* format, ...) QX_PRINTF(1, 2);
std::string FormatV(const char* format, std::va_list arguments) QX_PRINTF(1, 0);

}  // namespace qx
