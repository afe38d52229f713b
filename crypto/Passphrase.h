#pragma once

#include <span>

#include "crypto/CryptoResult.h"

// No result has this meaning alone; the number is shared with another failure.
inline constexpr CryptoResult kCryptoPromptCancelled = CryptoResult::EncodingFailed;

// Puts the token's passphrase, NUL-terminated, into `out`. `lastLogin` is the result of the previous attempt,
// or Success before the first.
//
// The first attempt takes "rpw:<passphrase>" from ORAX_CMN_PINFO, when that is set, and removes the variable;
// another form gives BadArgument and one that does not fit OutputTooSmall. Any other attempt asks the user,
// one thread at a time. After a failure `out` is zeros. Throws only when memory runs out.
CryptoResult CryptoGetPassphrase(CryptoResult lastLogin, std::span<char> out);
