/*
 * Checks that a secret string leaves none of its text behind in its own object when the text moves
 * out, shrinks or is destroyed, and that it still copies and moves like a plain string. The object
 * is built inside a byte array that the test owns, so its raw bytes can be searched after each
 * change and again after its destruction.
 */
#include "base/Secret.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace qx::test {
namespace {

// Short enough for any string to keep within itself; each four-character piece of it stands once.
constexpr std::string_view kShort = "abcdefghijklmno";
// Shares no four-character piece with the short text, so a match can only be a remnant of the
// latter.
constexpr std::string_view kLong =
    "a text far too long to be kept within the object, which must move it to a block of its own";

// The object's own bytes. Once the string has taken a text, no piece of that text may stand among them.
struct Footprint {
  bool HoldsPartOf(std::string_view text) const {
    const std::string_view own(reinterpret_cast<const char*>(bytes), sizeof bytes);
    // Looks for every run of four characters, 12 of them in the 15 of the short text, so a remnant
    // is found even if its start has been overwritten. A text shorter than four never matches.
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
      if (own.find(text.substr(at, 4)) != std::string_view::npos) return true;
    }
    return false;
  }

  alignas(SecretString) std::byte bytes[sizeof(SecretString)];
};

TEST(SecretString, KeepsNoPieceOfAShortTextInItselfOnceItIsOutgrownOrReplaced) {
  const struct {
    const char* name;
    std::function<void(SecretString&)> change;
  } kCases[] = {
      {"append", [](SecretString& text) { text.append(kLong); }},
      {"+=", [](SecretString& text) { text += kLong; }},
      {"push_back",
       [](SecretString& text) {
         for (const char c : kLong) text.push_back(c);
       }},
      {"insert", [](SecretString& text) { text.insert(0, kLong); }},
      {"reserve", [](SecretString& text) { text.reserve(kLong.size()); }},
      {"resize", [](SecretString& text) { text.resize(kLong.size(), 'x'); }},
      {"assign a text", [](SecretString& text) { text = kLong; }},
      {"assign a copy",
       [](SecretString& text) {
         const SecretString other(kLong);
         text = other;
       }},
      {"take another's block", [](SecretString& text) { text = SecretString(kLong); }},
      {"swap",
       [](SecretString& text) {
         SecretString other(kLong);
         swap(text, other);
       }},
      {"assign a shorter text", [](SecretString& text) { text = "xy"; }},
      {"clear", [](SecretString& text) { text.clear(); }},
      {"resize to nothing", [](SecretString& text) { text.resize(0); }},
  };
  for (const auto& test : kCases) {
    Footprint footprint;
    // Built in place, so the array holds the object itself, and its bytes outlast the object's
    // life.
    SecretString* text = new (footprint.bytes) SecretString(kShort);
    test.change(*text);
    EXPECT_FALSE(footprint.HoldsPartOf(kShort)) << test.name;
    std::destroy_at(text);
    EXPECT_FALSE(footprint.HoldsPartOf(kShort)) << test.name << ", once destroyed";
  }
}

TEST(SecretString, CopiesAndMovesKeepTheText) {
  SecretString text(kShort);
  SecretString copy(text);
  SecretString moved(std::move(copy));
  EXPECT_EQ(moved, kShort);
  EXPECT_EQ(text, kShort);
  // A string that was moved from must take a new text like any other.
  copy = "reused after the move";
  EXPECT_EQ(copy, "reused after the move");
  text += kLong;
  EXPECT_EQ(std::string_view(text).substr(kShort.size()), kLong);
  moved = text;
  EXPECT_EQ(moved, text);
}

}  // namespace
}  // namespace qx::test
