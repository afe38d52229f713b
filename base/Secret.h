// Storage for secrets, keys and passwords: it is overwritten with zeros before it is given up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace qx {

// Zeroes memory in a way that the optimizer cannot drop.
void Wipe(void* data, std::size_t size) noexcept;

// A plain record or array that starts zeroed and wipes itself.
template <typename Plain>
struct Wiped : Plain {
  static_assert(std::is_trivially_copyable_v<Plain>);

  Wiped() : Plain() {}
  explicit Wiped(const Plain& value) : Plain(value) {}
  Wiped(const Wiped&) = default;
  Wiped& operator=(const Wiped&) = default;
  ~Wiped() { Wipe(static_cast<Plain*>(this), sizeof(Plain)); }
};

template <std::size_t N>
using SecretArray = Wiped<std::array<std::uint8_t, N>>;

// A fixed field that holds a NUL-terminated text.
template <std::size_t N>
using SecretField = Wiped<std::array<char, N>>;

template <typename T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() = default;
  template <typename Other>
  explicit WipingAllocator(const WipingAllocator<Other>& /*other*/) {}

  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    Wipe(block, count * sizeof(T));
    std::allocator<T>().deallocate(block, count);
  }
  bool operator==(const WipingAllocator&) const = default;
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// A string that wipes the blocks it outgrows, and the short texts that it keeps within itself.
class SecretString : public std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> {
 public:
  using basic_string::basic_string;
  using basic_string::operator=;

  SecretString() = default;
  SecretString(const SecretString&) = default;
  SecretString(SecretString&&) = default;
  SecretString& operator=(const SecretString&) = default;
  SecretString& operator=(SecretString&&) = default;
  ~SecretString() {
    if (capacity() == basic_string().capacity()) Wipe(data(), capacity());
  }
};

}  // namespace qx
