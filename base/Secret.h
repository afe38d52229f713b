// Storage for secrets, keys and passwords: it is overwritten with zeros before it is given up.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qx {

// The field that a shared secret, or the text that stores it, has to fit with its NUL: in an initialization
// record, in a file, and in the handshake that may bring a new secret.
inline constexpr std::size_t kSharedSecretSize = 256;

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

// A string for secrets, in a block of its own that is wiped when it is given up.
//
// A standard string keeps a short text within the object itself, and leaves pieces of it behind there when it
// grows, takes another string's block or is swapped. So this one never keeps a text within itself: it moves
// to a block of its own before it takes its first character, and offers only operations that keep to that.
// The standard string stays a private base, so that none of its other ways in can be used by mistake.
class SecretString : private std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> {
  using Base = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

 public:
  using Base::const_iterator;
  using Base::iterator;
  using Base::npos;
  using Base::size_type;
  using Base::value_type;

  SecretString() noexcept = default;
  explicit SecretString(std::string_view text) { assign(text); }
  SecretString(const char* text) : SecretString(std::string_view(text)) {}
  SecretString(const char* text, size_type count) : SecretString(std::string_view(text, count)) {}
  SecretString(size_type count, char c) { assign(count, c); }
  SecretString(const SecretString& other) : SecretString(other.View()) {}
  // Takes the other's block, which leaves the other empty and within itself.
  SecretString(SecretString&& other) noexcept = default;
  SecretString& operator=(const SecretString& other) { return assign(other.View()); }
  SecretString& operator=(SecretString&& other) noexcept = default;
  SecretString& operator=(std::string_view text) { return assign(text); }
  SecretString& operator=(const char* text) { return assign(std::string_view(text)); }
  ~SecretString() = default;

  using Base::back;
  using Base::begin;
  using Base::c_str;
  using Base::capacity;
  using Base::cbegin;
  using Base::cend;
  using Base::compare;
  using Base::data;
  using Base::empty;
  using Base::end;
  using Base::ends_with;
  using Base::find;
  using Base::find_first_not_of;
  using Base::find_first_of;
  using Base::find_last_not_of;
  using Base::find_last_of;
  using Base::front;
  using Base::length;
  using Base::rfind;
  using Base::size;
  using Base::starts_with;
  using Base::operator[];

  // NOLINTNEXTLINE(google-explicit-constructor): reads as the text it holds
  operator std::string_view() const noexcept { return View(); }
  SecretString substr(size_type position = 0, size_type count = npos) const {
    return SecretString(View().substr(position, count));
  }

  // These take text only once the string has a block of its own. Removing text needs no such care.
  SecretString& assign(std::string_view text) {
    MoveOut(text.size());
    Base::assign(text);
    return *this;
  }
  SecretString& assign(size_type count, char c) {
    MoveOut(count);
    Base::assign(count, c);
    return *this;
  }
  SecretString& append(std::string_view text) {
    MoveOut(size() + text.size());
    Base::append(text);
    return *this;
  }
  SecretString& append(size_type count, char c) {
    MoveOut(size() + count);
    Base::append(count, c);
    return *this;
  }
  SecretString& operator+=(std::string_view text) { return append(text); }
  SecretString& operator+=(char c) { return append(1, c); }
  void push_back(char c) { append(1, c); }
  SecretString& insert(size_type position, std::string_view text) {
    MoveOut(size() + text.size());
    Base::insert(position, text);
    return *this;
  }
  SecretString& replace(size_type position, size_type count, std::string_view text) {
    MoveOut(size() + text.size());
    Base::replace(position, count, text);
    return *this;
  }
  void reserve(size_type room) {
    MoveOut(room);
    if (room > capacity()) Base::reserve(room);
  }
  void resize(size_type count, char c = '\0') {
    MoveOut(count);
    Base::resize(count, c);
  }
  using Base::clear;
  using Base::erase;
  using Base::pop_back;

  void swap(SecretString& other) noexcept { Base::swap(other); }
  friend void swap(SecretString& one, SecretString& other) noexcept { one.swap(other); }

  friend bool operator==(const SecretString& one, const SecretString& other) noexcept {
    return one.View() == other.View();
  }
  friend bool operator==(const SecretString& one, std::string_view other) noexcept {
    return one.View() == other;
  }
  friend bool operator==(const SecretString& one, const char* other) noexcept { return one.View() == other; }

 private:
  std::string_view View() const noexcept { return {data(), size()}; }

  // While the string is within itself it is empty, so nothing can be left behind, and a view of it that an
  // argument may hold is empty too. Once out, the standard string grows it from block to block, and the
  // allocator wipes each block it gives up.
  void MoveOut(size_type room) {
    const size_type within = Base().capacity();
    if (capacity() <= within) Base::reserve(std::max(room, within + 1));
  }
};

}  // namespace qx
