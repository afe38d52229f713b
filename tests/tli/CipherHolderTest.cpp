#include <gtest/gtest.h>

#include "QxAgentTliCryptoProvider.h"
#include "crypto/RC2CryptoProviderTLI.h"
#include "crypto/RC4CryptoProviderTLI.h"
#include "tests/support/FakeEntropy.h"
#include "tests/support/Helpers.h"
#include "tli/QxTliFrame.h"

namespace qx::test {
namespace {

const Bytes kKey(48, 0x4B);
const Bytes kMessage(40, 'm');

template <typename Cipher>
struct Keyed : CQxAgentTliCryptoProvider {
  explicit Keyed(int direction = 1) {
    SetCryptoProvider(new Cipher);
    SetSessionKey(kKey.data(), kKey.data(), 128, direction);
  }
};

TEST(CipherHolder, SizesTheBufferAndReportsAFailedCheckAsAnEmptyMessage) {
  Keyed<CRC4CryptoProviderTLI> agent(1);
  Keyed<CRC4CryptoProviderTLI> server(0);
  CQxTliBuffer wire;
  CQxTliBuffer plain;
  std::int32_t length = 0;
  ASSERT_EQ(agent.Encrypt(40, kMessage.data(), wire, &length), 0);
  EXPECT_EQ(std::tuple(length, wire.GetDataLength(), wire.GetBufferSize()), std::tuple(60, 60, 32784));
  ASSERT_EQ(server.Decrypt(60, wire.GetBuffer(), plain, &length), 0);
  EXPECT_EQ(length, 40);
  EXPECT_EQ(ToHex(DataOf(plain)), ToHex(kMessage));

  agent.Encrypt(40, kMessage.data(), wire, nullptr);
  wire.GetBuffer()[59] ^= 1;
  EXPECT_EQ(server.Decrypt(60, wire.GetBuffer(), plain, &length), 0);
  EXPECT_EQ(std::pair(length, plain.GetDataLength()), std::pair(0, 0));
}

TEST(CipherHolder, AFailureLeavesTheBufferAlone) {
  Keyed<CRC2CryptoProviderTLI> holder;
  CQxTliBuffer buffer(32784);
  buffer.Serialize(3, "old", false);
  const Bytes large(32785);
  const struct {
    std::int32_t count;
    const unsigned char* in;
    int result;
  } kCases[] = {{0, large.data(), 1},
                {-1, large.data(), 1},
                {8, nullptr, 1},
                {32785, large.data(), 3},
                {0x7FFFFFFF, large.data(), 3}};
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.count);
    std::int32_t encrypted = -1, decrypted = -1;
    EXPECT_EQ(holder.Encrypt(test.count, test.in, buffer, &encrypted), test.result);
    EXPECT_EQ(holder.Decrypt(test.count, test.in, buffer, &decrypted), test.result);
    EXPECT_EQ(std::pair(encrypted, decrypted), std::pair(0, 0));
    EXPECT_EQ(ToHex(DataOf(buffer)), "000000036f6c64");
  }
}

TEST(CipherHolder, MakesRoomForTheWholeBlocksThatTeaDecrypts) {
  Keyed<CCryptoProviderTLI> holder;
  const Bytes ragged(40001);
  CQxTliBuffer plain;
  std::int32_t length = 0;
  ASSERT_EQ(holder.Decrypt(40001, ragged.data(), plain, &length), 0);
  EXPECT_EQ(std::pair(length, plain.GetDataLength()), std::pair(40008, 40008));
}

TEST(CipherHolder, WorksInPlaceAlsoWhenTheBufferMustGrow) {
  Keyed<CRC4CryptoProviderTLI> agent(1);
  Keyed<CRC4CryptoProviderTLI> server(0);
  Bytes message(40001, 'm');
  CQxTliBuffer buffer;
  buffer.Serialize(40001, message.data(), CQxSerializable::Write, 0);
  ASSERT_EQ(agent.Encrypt(40001, buffer.GetBuffer(), buffer, nullptr), 0);
  ASSERT_EQ(buffer.GetBufferSize(), 40021) << "full to the brim, as after receiving such a frame";
  ASSERT_EQ(server.Decrypt(40021, buffer.GetBuffer(), buffer, nullptr), 0);
  EXPECT_TRUE(std::ranges::equal(DataOf(buffer), message));
}

TEST(CipherHolder, ProducesNothingWithoutAKeyedCipher) {
  CQxAgentTliCryptoProvider holder;
  for (CCryptoProviderTLI* cipher : std::initializer_list<CCryptoProviderTLI*>{
           new CCryptoProviderTLI, new CRC2CryptoProviderTLI, new CRC4CryptoProviderTLI, nullptr}) {
    holder.SetCryptoProvider(cipher);
    holder.SetCryptoProvider(cipher);
    Bytes in = kMessage;
    Bytes out(128);
    int encrypted = 40, decrypted = 40;
    holder.Encrypt(in.data(), encrypted, out.data());
    holder.Decrypt(in.data(), decrypted, out.data());
    EXPECT_EQ(std::pair(encrypted, decrypted), std::pair(0, 0));

    CQxTliBuffer buffer;
    EXPECT_EQ(holder.Encrypt(40, in.data(), buffer, nullptr), 4);
    EXPECT_EQ(holder.Decrypt(40, in.data(), buffer, nullptr), 0);
    EXPECT_EQ(buffer.GetDataLength(), 0);

    holder.GetRandomBytes(128, out.data());
    EXPECT_NE(out, Bytes(128));
  }
}

TEST(CipherHolder, SeedsWithSixteenBytesUnlessTold) {
  const FakeEntropy constant(0x11);
  const auto drawAfter = [](const auto& seed) {
    Keyed<CRC4CryptoProviderTLI> holder;
    seed(holder, Bytes(20, 's').data());
    Bytes drawn(8);
    holder.GetRandomBytes(8, drawn.data());
    return drawn;
  };
  const Bytes drawn = drawAfter([](auto& holder, auto* seed) { holder.SetRandomSeed(seed); });
  EXPECT_EQ(drawn, drawAfter([](auto& holder, auto* seed) { holder.SetRandomSeed(seed, 16); }));
  EXPECT_NE(drawn, drawAfter([](auto& holder, auto* seed) { holder.SetRandomSeed(seed, 17); }));
}

}  // namespace
}  // namespace qx::test
