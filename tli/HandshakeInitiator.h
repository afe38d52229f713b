// The agent's side of the handshake that opens every connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "QxAgentTliCryptoProvider.h"
#include "base/Secret.h"
#include "platform/Socket.h"
#include "tli/QxClusterResult.h"

namespace qx {
inline constexpr int kHandshakeTimeoutSeconds = 30;
}  // namespace qx

// Proves `secret` to the server, has the server prove it too, and gives `holder` the keyed session cipher.
// Host name and secret count up to a NUL, and no further than 255 bytes. Another thread may end the wait by
// interrupting the socket.
//
//   Success       the connection is ready for requests
//   SecretPushed  the same, and only then are `newSecret` (NUL-terminated) and `newSecretTime` written
//   TimedOut      the reply did not come
//   SendFailed
//   Refused       the server closed, or its reply is malformed or not sealed with this secret
//   Failure       this machine has no entropy to give, or the socket refused the no-delay option
//
// Throws std::bad_alloc. After that or a failure, close the connection.
QxClusterResult QxAgentTli_InitiateHandshake(qx::platform::Socket& socket, CQxAgentTliCryptoProvider& holder,
                                             std::uint32_t apiVersion, std::string_view hostName,
                                             std::string_view secret,
                                             std::span<char, qx::kSharedSecretSize> newSecret,
                                             std::int64_t& newSecretTime,
                                             int timeoutSeconds = qx::kHandshakeTimeoutSeconds);
