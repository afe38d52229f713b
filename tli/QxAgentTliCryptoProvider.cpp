/*
 * Wraps a cipher that it owns and can swap, and forwards keying, seeding, random bytes, encryption
 * and decryption to it. The cipher has to be set before the key and the seed, since without one
 * those calls do nothing; random bytes come from a generator of their own in that case. The raw
 * overloads write into the caller's memory, while the buffer overloads make room first and return
 * a result code. Both kinds go through Run, which gives 0 when there is no keyed cipher.
 */
#include "QxAgentTliCryptoProvider.h"

#include "crypto/CryptoProviderTLI.h"
#include "crypto/RandomGenerator.h"

namespace {

constexpr int kDefaultSeedSize = 16;

using Operation = void (CCryptoProviderTLI::*)(const unsigned char*, int&, unsigned char*);

// The output's length. A cipher without a key is not asked: it would pass the input's length off as output.
int Run(CCryptoProviderTLI* cipher, Operation operation, const unsigned char* in, int length,
        unsigned char* out) {
  if (!cipher || !cipher->HasKey()) return 0;
  (cipher->*operation)(in, length, out);
  // The operation has replaced the input's length with the output's.
  return length;
}

// Growing releases the old block, so an input that is the buffer's own data moves along.
bool MakeRoom(CQxTliBuffer& buffer, int size, const unsigned char*& in) {
  // A negative size ends here as a failure and does not reach SetSize.
  if (size <= buffer.GetBufferSize()) return size >= 0;
  // Just the buffer's start counts as its own data, so input must not begin further inside the
  // buffer. Old contents are kept only when they are the input.
  const bool inPlace = in == buffer.GetBuffer();
  if (!buffer.SetSize(size, inPlace ? CQxTliBuffer::KeepData : CQxTliBuffer::NoInit)) return false;
  if (inPlace) in = buffer.GetBuffer();
  return true;
}

int Fail(QxTliCryptResult result, std::int32_t* outLength) {
  if (outLength) *outLength = 0;
  return result;
}

int Deliver(int length, CQxTliBuffer& buffer, std::int32_t* outLength) {
  if (outLength) *outLength = length;
  buffer.SetDataLength(length);
  return QX_TLI_CRYPT_OK;
}

}  // namespace

CQxAgentTliCryptoProvider::CQxAgentTliCryptoProvider() = default;
CQxAgentTliCryptoProvider::~CQxAgentTliCryptoProvider() = default;

// Takes ownership. Resetting to the cipher already held would delete it and keep a dangling
// pointer, hence the test. Null drops the cipher.
void CQxAgentTliCryptoProvider::SetCryptoProvider(CCryptoProviderTLI* cipher) {
  if (cipher != cipher_.get()) cipher_.reset(cipher);
}

void CQxAgentTliCryptoProvider::SetSessionKey(const unsigned char* key, const unsigned char* iv, int keyBits,
                                              int direction) {
  if (cipher_) cipher_->SetSessionKey(key, iv, keyBits, direction);
}

// The seed must hold at least 16 bytes, as no length is passed to say otherwise.
void CQxAgentTliCryptoProvider::SetRandomSeed(unsigned char* seed) { SetRandomSeed(seed, kDefaultSeedSize); }

void CQxAgentTliCryptoProvider::SetRandomSeed(unsigned char* seed, int count) {
  if (cipher_) cipher_->SetRandomSeed(seed, count);
}

void CQxAgentTliCryptoProvider::GetRandomBytes(int count, unsigned char* out) {
  if (cipher_) {
    cipher_->GetRandomBytes(count, out);
  } else if (out && count > 0) {
    // There is no result to report a failure with, and bytes left unwritten would be taken for random.
    static_cast<void>(qx::RandomGenerator().Generate(qx::AsMutableBytes(out, count)));
  }
}

// The length goes in as the input's size and comes out as the output's, or 0 without a keyed
// cipher. The caller has to provide enough room in out.
void CQxAgentTliCryptoProvider::Encrypt(unsigned char* in, int& length, unsigned char* out) {
  length = Run(cipher_.get(), &CCryptoProviderTLI::Encrypt, in, length, out);
}

void CQxAgentTliCryptoProvider::Decrypt(unsigned char* in, int& length, unsigned char* out) {
  length = Run(cipher_.get(), &CCryptoProviderTLI::Decrypt, in, length, out);
}

int CQxAgentTliCryptoProvider::Encrypt(std::int32_t count, const unsigned char* in, CQxTliBuffer& buffer,
                                       std::int32_t* outLength) {
  if (count < 1 || !in) return Fail(QX_TLI_CRYPT_BAD_ARGUMENT, outLength);
  // Without a cipher there is no output size to ask for. Run then gives 0, and the call ends with
  // QX_TLI_CRYPT_NO_OUTPUT.
  if (cipher_ && !MakeRoom(buffer, cipher_->GetOutputLength(count), in)) {
    return Fail(QX_TLI_CRYPT_NO_ROOM, outLength);
  }
  const int length = Run(cipher_.get(), &CCryptoProviderTLI::Encrypt, in, count, buffer.GetBuffer());
  return length > 0 ? Deliver(length, buffer, outLength) : Fail(QX_TLI_CRYPT_NO_OUTPUT, outLength);
}

int CQxAgentTliCryptoProvider::Decrypt(std::int32_t count, const unsigned char* in, CQxTliBuffer& buffer,
                                       std::int32_t* outLength) {
  if (count < 1 || !in) return Fail(QX_TLI_CRYPT_BAD_ARGUMENT, outLength);
  if (!MakeRoom(buffer, CCryptoProviderTLI::GetDecryptedLength(count), in)) {
    return Fail(QX_TLI_CRYPT_NO_ROOM, outLength);
  }
  const int length = Run(cipher_.get(), &CCryptoProviderTLI::Decrypt, in, count, buffer.GetBuffer());
  // Unlike in Encrypt, an output of 0 bytes comes with QX_TLI_CRYPT_OK, so callers have to look at
  // the length.
  return Deliver(length, buffer, outLength);
}
