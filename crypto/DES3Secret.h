// The "{DES3}" form of a stored secret: eight random bytes and the secret, encrypted under the host key on
// the PKCS#11 token, as base64 behind the prefix.
//
// They do not prompt, and any thread may call them. Without a token that has been set up
// (crypto/TokenSetUp.h) they give Unsupported. After a failure the whole output is zeros.
#pragma once

#include <span>
#include <string_view>

#include "crypto/CryptoResult.h"

inline constexpr std::string_view kCryptoDES3Prefix = "{DES3}";

// Writes the prefix, the text and a NUL. For n characters, 7 + 4 * ceil((n + 16) / 3) bytes always suffice.
CryptoResult CryptoEncryptDES3Secret(std::string_view secret, std::span<char> out) noexcept;

// Writes the secret and a NUL. `text` includes the prefix; `out` must be as long as what follows the prefix.
CryptoResult CryptoDecryptDES3Secret(std::string_view text, std::span<char> out) noexcept;

// The same two for a caller that must tell a lack of memory from the token's failures: it throws
// std::bad_alloc, while OutOfMemory still stands for an object that the token would not give.
CryptoResult CryptoEncryptDES3SecretOrThrow(std::string_view secret, std::span<char> out);
CryptoResult CryptoDecryptDES3SecretOrThrow(std::string_view text, std::span<char> out);
