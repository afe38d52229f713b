// Digests, the random generator, RC2, TEA and base64. Vectors that name no publication were made by
// tests/vectors/ciphers.py.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "crypto/Base64.h"
#include "crypto/CryptoProviderString.h"
#include "crypto/Digest.h"
#include "crypto/RandomGenerator.h"
#include "crypto/Rc2Cbc.h"
#include "crypto/Tea.h"
#include "tests/support/FakeEntropy.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using testing::Each;

// Holds the digests, the random generator, RC2, TEA and Base64 to known answers, then tries their
// edges: empty pieces, short blocks and buffers one byte too small. Digests and Base64 come in two
// layers, functions that return their result and functions that fill a caller's buffer, and both
// must agree. Where a generator's output has to be repeatable, a FakeEntropy object stands in for
// the system's entropy for as long as it lives, so its place among the draws matters.
TEST(Digest, MatchesThePublishedVectorsInPiecesAndWhole) {
  constexpr char kSha1[] = "a9993e364706816aba3e25717850c26c9cd0d89d";  // FIPS 180
  constexpr char kMd5[] = "900150983cd24fb0d6963f7d28e17f72";           // RFC 1321
  EXPECT_EQ(ToHex(Sha1({AsBytes("a"), {}, AsBytes("bc")})), kSha1);
  EXPECT_EQ(ToHex(Md5({AsBytes("a"), {}, AsBytes("bc")})), kMd5);
  EXPECT_EQ(ToHex(HmacSha1(AsBytes("Jefe"), AsBytes("what do ya want for nothing?"))),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");  // RFC 2202

  Bytes sha1(kSha1Size);
  CryptoDigestSHA1("abc", 3, sha1.data());
  EXPECT_EQ(ToHex(sha1), kSha1);
  for (const auto digest : {CryptoDigestMD5, TeaDigestMD5}) {
    Bytes md5(kMd5Size);
    digest("abc", 3, md5.data());
    EXPECT_EQ(ToHex(md5), kMd5);
  }
}

TEST(Digest, ComparesEveryByteAndTheSize) {
  EXPECT_TRUE(EqualsInConstantTime(AsBytes("proof"), AsBytes("proof")));
  // The cases differ in the first byte, in the last byte and in size only. A comparison that
  // stopped at the shorter size would accept "proo" and the empty text.
  for (const char* other : {"Proof", "prooF", "proo", ""}) {
    EXPECT_FALSE(EqualsInConstantTime(AsBytes(other), AsBytes("proof"))) << other;
  }
}

std::string Draw(RandomGenerator& generator, std::size_t count) {
  Bytes bytes(count);
  EXPECT_TRUE(generator.Generate(bytes));
  return ToHex(bytes);
}

TEST(RandomGenerator, GivesTheKnownAnswerOfFips186) {
  // Fresh entropy goes into the draws, so a known answer needs it fixed.
  const FakeEntropy noSeed(0);
  Sha1Digest xkey;
  ByteWriter(xkey).Write(FromHex("bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6"));
  RandomGenerator generator(xkey);
  // 40 bytes are two SHA-1 outputs of 20, so the second half also checks how the state moves on
  // between them.
  EXPECT_EQ(Draw(generator, 40),
            "2070b3223dba372fde1c0ffc7b2e3b498b2606143c6c18bacb0f6c55babb13788e20d737a3275116");
}

TEST(RandomGenerator, MixesInBothTheSeedAndFreshEntropy) {
  RandomGenerator parent;
  parent.Seed(AsBytes("public"));
  // The draw before the copy gives both generators the same started state. They differ afterwards
  // only if later draws take in new entropy too.
  Draw(parent, 1);
  RandomGenerator forked = parent;
  EXPECT_NE(Draw(parent, 16), Draw(forked, 16));

  // With the entropy fixed, only the seed can set these two apart.
  const FakeEntropy sameForBoth(7);
  RandomGenerator unseeded;
  RandomGenerator seeded;
  seeded.Seed(AsBytes("seed"));
  EXPECT_NE(Draw(unseeded, 16), Draw(seeded, 16));
}

TEST(RandomGenerator, GivesNothingWhenEntropyRunsOutHalfWay) {
  // The first read succeeds and the later ones fail. The lambda is mutable because it counts its
  // own reads.
  const FakeEntropy once([reads = 0](MutableByteSpan) mutable { return ++reads == 1; });
  // 48 bytes need more than two outputs of 20, so entropy fails after the work has begun. The 0xFF
  // filling shows that the buffer is wiped and not just left alone.
  Bytes key(48, 0xFF);
  EXPECT_FALSE(RandomGenerator().Generate(key));
  EXPECT_THAT(key, Each(0));
}

TEST(Rc2Cbc, MatchesRfc2268) {
  for (const auto& [bits, expected] : {std::pair{64, "1a807d272bbe5db1"}, {128, "2269552ab0f85ca6"}}) {
    Rc2Cbc cipher;
    cipher.SetKey(FromHex("88bca90e90875a7f0f79c384627bafb2"), bits);
    // With a chain of zeros the first CBC block equals the bare block encryption that the RFC
    // lists.
    std::array<std::uint8_t, kCipherBlockSize> chain{};
    Bytes block(kCipherBlockSize);
    cipher.EncryptBlocks(chain, block);
    EXPECT_EQ(ToHex(block), expected);
  }
}

TEST(Tea, MatchesThePublishedBlock) {
  TeaBlock block{};
  TeaEncryptBlock(block, {});
  EXPECT_EQ(block, (TeaBlock{0x41ea3a0a, 0x94baa940}));
  TeaDecryptBlock(block, {});
  EXPECT_EQ(block, TeaBlock{});
}

TEST(Tea, DecryptsAShortLastBlockWithoutReadingPastIt) {
  const std::array<std::uint8_t, kTeaKeySize> key{1, 2, 3};
  const auto decrypt = [&](const Bytes& in) {
    Bytes out(16);
    // Both calls pass 9, whatever the size of their input. If the 7 bytes that complete the second
    // block were read, the two results could differ.
    std::int32_t length = 9;
    EXPECT_EQ(TeaDecryptBuffer(in.data(), length, key, out.data()), 16);
    EXPECT_EQ(length, 16);
    return out;
  };
  EXPECT_EQ(decrypt(Bytes(9, 0xAA)), decrypt(Bytes(16, 0xAA)));

  // Null pointers show that the length is judged before any access. INT_MAX cannot be rounded up
  // to a multiple of 8 without overflow.
  for (std::int32_t length : {0, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(TeaEncryptBuffer(nullptr, length, key, nullptr), 0);
  }
}

TEST(Tea, WritesAndReadsHexStrings) {
  constexpr char kText[] = "The quick brown fox";
  constexpr char kDigits[] = "64e1be8b7e90e45106a3de395520f10ac95992a05ff06f91";
  const CCryptoProviderString writer("pass phrase");
  std::array<std::uint8_t, kTeaKeySize> key{};
  writer.GetKey(key);
  const CCryptoProviderString reader(key);

  // The 19 characters fill three blocks of 8 bytes, which makes 48 digits and a NUL. Both buffers
  // have exactly the size needed, and one byte less must fail and leave an empty string.
  char digits[sizeof kDigits];
  char text[sizeof kText];
  EXPECT_TRUE(writer.EncryptString(kText, digits));
  EXPECT_STREQ(digits, kDigits);
  EXPECT_TRUE(reader.DecryptString(kDigits, text));
  EXPECT_STREQ(text, kText);

  EXPECT_FALSE(writer.EncryptString(kText, {digits, sizeof digits - 1}));
  EXPECT_STREQ(digits, "");
  EXPECT_FALSE(reader.DecryptString(kDigits, {text, sizeof text - 1}));
  EXPECT_STREQ(text, "");

  char roomy[sizeof kDigits];
  // 19 digits hold one whole block in their first 16, which gives "The quic". Nothing is promised
  // for the broken rest.
  EXPECT_TRUE(reader.DecryptString(std::string(kDigits, 19), roomy));
  EXPECT_THAT(roomy, testing::StartsWith("The quic"));
  EXPECT_TRUE(reader.DecryptString("", roomy));
  EXPECT_STREQ(roomy, "");
}

TEST(Tea, StringHelpersTakeBytesAsUnsigned) {
  char copy[4] = {'x', 'x', 'x', 'x'};
  EXPECT_STREQ(TeaStrCopy(copy, "abc"), "abc");
  EXPECT_EQ(TeaStrCompare(copy, "abc"), 0);
  // As a signed char 0xF0 would be negative and sort before "a". As unsigned it is 240 against 97.
  EXPECT_EQ(TeaStrCompare("\xF0", "a"), 1);
  EXPECT_EQ(TeaStrCompare("ab", "abz"), -1);
}

TEST(Base64, EncodesAsRfc4648AndWantsRoomForTheNul) {
  // The last case gives the values 62, 63, 63 and 62, and so covers both characters that differ
  // between Base64 alphabets.
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xFB\xFF\xFE", "+//+"}};
  for (const auto& [plain, encoded] : kCases) {
    EXPECT_EQ(Base64Encode(AsBytes(plain)), encoded);
    std::vector<char> out(encoded.size() + 1, 'x');
    EXPECT_GE(CryptoBase64EncodedLength(plain.size()), out.size());
    // The count leaves out the NUL, though the buffer must have room for it.
    EXPECT_EQ(CryptoBase64Encode(AsBytes(plain), out), std::ssize(encoded));
    EXPECT_EQ(out.data(), encoded);
    EXPECT_EQ(CryptoBase64Encode(AsBytes(plain), {out.data(), encoded.size()}), -1);
  }
}

TEST(Base64, DecodesOnlyWellFormedTexts) {
  // Space, tab, CR and LF are skipped, but not \v and \f. "Zh==" is refused because h sets bits
  // that belong to no byte, where "Zg==" leaves them zero.
  const std::pair<std::string_view, std::optional<std::string_view>> kCases[] = {
      {"", ""},         {"Zm9vYg==", "foob"}, {" Zm\r\n9v\tYg==\n", "foob"},
      {"Zm*v", {}},     {"Zm\v9v", {}},       {"Zm\f9v", {}},
      {"Zm\xF9v", {}},  {"Zg", {}},           {"Zh==", {}},
      {"Zg==Zg==", {}}, {"Zm9vA===", {}},
  };
  for (const auto& [text, plain] : kCases) {
    SCOPED_TRACE(text);
    const auto decoded = Base64Decode(text);
    EXPECT_EQ(decoded ? std::optional(AsText(*decoded)) : std::nullopt, plain);
    Bytes out(4, 0xFF);
    EXPECT_EQ(CryptoBase64Decode(text, out), plain ? std::ssize(*plain) : -1);
    // Whatever the text does not fill must be zero, and after a failure that is the whole buffer.
    EXPECT_EQ(AsText(out), std::string(plain.value_or("")).append(4, '\0').substr(0, 4));
  }

  Bytes out(4);
  // The text holds five bytes and the buffer four.
  EXPECT_EQ(CryptoBase64Decode("Zm9vYmE=", out), -1);
  // This variant skips \v and \f as well.
  EXPECT_EQ(CryptoBase64DecodeIgnoringSpace("Zm\v9\fv ", out), 3);
  EXPECT_EQ(CryptoBase64DecodeIgnoringSpace("Zm9vYg==", out), -1);
}

}  // namespace
}  // namespace qx::test
