// How a server opens a connection: connect, handshake, and the question how large a request may be.
#include <algorithm>
#include <climits>
#include <new>

#include "QxAgentTliPacket.h"
#include "base/NoThrow.h"
#include "base/ScopeExit.h"
#include "base/Text.h"
#include "client/QxServerHandle.h"
#include "client/SecretMask.h"
#include "config/QxConfigFileManager.h"
#include "tli/HandshakeInitiator.h"

namespace {

using qx::TextOf;
using Result = QxClusterResult;

constexpr char kInitConnections[] = "CQxServerHandle::InitConnections";
constexpr char kCreateConnection[] = "CreateConnection";
constexpr std::int32_t kBufferLimitRequestVersion = 0x400;

// The value of the first attribute of an accepted reply; otherwise no bytes.
qx::ByteSpan FirstValue(CQxAgentTliPacket& reply) {
  QxAgentTli_Hdr_s header{};
  QxAgentTli_RespAttr_s attribute{};
  reply.SetDirection(CQxSerializable::Read);
  const bool accepted =
      reply.GetHdr(header, true) && QxAgentTliReplyType{header.type} == QxAgentTliReplyType::Accept;
  return accepted && reply.GetRespAttr(attribute) ? qx::AsBytes(attribute.value, attribute.length)
                                                  : qx::ByteSpan();
}

// Alone among the protocol's numbers, the limit comes with its least significant byte first. The bytes that a
// short value does not cover stay as they were.
std::int32_t Overlay(std::int32_t limit, qx::ByteSpan value) {
  auto bits = static_cast<std::uint32_t>(limit);
  for (std::size_t i = 0; i < std::min(value.size(), sizeof bits); ++i) {
    const std::size_t shift = i * CHAR_BIT;
    bits = (bits & ~(std::uint32_t{UINT8_MAX} << shift)) | std::uint32_t{value[i]} << shift;
  }
  return static_cast<std::int32_t>(bits);
}

}  // namespace

Result CQxServerHandle::InitConnections(std::int32_t count) {
  return qx::NoThrow(Result::Failure, [&] {
    if (interrupted_ || !Resolve()) return Result::Failure;
    Trace(kInitConnections, "Now creating connections");
    return CreateConnections(count);
  });
}

// The first address found is kept for the handle's life.
bool CQxServerHandle::Resolve() {
  if (Address()) return true;
  const auto address = qx::platform::ResolveHost(GetHostName());
  if (!address) {
    Trace(kInitConnections, "gethostbyname() failed");
    QX_TRACE({qx::TraceComponent::Server, kInitConnections}, TraceFields(), "Hostname presented is %s",
             GetHostName());
    return false;
  }
  const CQxAutoLock held(lock_);
  if (!address_) address_ = {*address, static_cast<std::uint16_t>(port_)};
  return true;
}

std::optional<qx::platform::Endpoint> CQxServerHandle::Address() const {
  const CQxAutoLock held(lock_);
  return address_;
}

Result CQxServerHandle::CreateConnections(std::int32_t count) {
  RetryTimedoutConnections();
  for (; count > 0 && !IsFull(); --count) {
    const Result result = CreateConnection();
    if (result == Result::Refused) return result;
    if (result != Result::Success) {
      Trace("CQxServerHandle::CreateConnections", "Failed to create connection.");
      return Result::Failure;
    }
  }
  return Result::Success;
}

Result CQxServerHandle::CreateConnection() {
  CQxServerConnection* connection = OpenSlot();
  if (!connection) return interrupted_ ? Result::ConnectFailed : Result::Success;
  Trace(kCreateConnection, "Create Connection");

  qx::ScopeExit release([&] { ReleaseConnectionLocked(*connection); });
  const Result established = Establish(*connection);
  if (established != Result::Success) return established;
  const Outcome outcome = AskBufferLimit(*connection);
  release.Dismiss();

  // A server need not answer the question, but the connection must survive it.
  Settle(*connection, outcome);
  return CQxServerConnection::IsInStep(outcome) ? Result::Success : Result::ConnectFailed;
}

Result CQxServerHandle::Establish(CQxServerConnection& connection) {
  const auto failure = [&](Result result, const char* message,
                           qx::SourcePosition where = qx::SourcePosition::Here()) {
    Trace(kCreateConnection, message, where);
    return result;
  };

  // A refusal would take a healthy server out of use when the secret's file failed for lack of memory.
  bool outOfMemory = false;
  const auto secretFailure = [&](const char* message, qx::SourcePosition where = qx::SourcePosition::Here()) {
    const Result result = failure(Result::Refused, message, where);
    return outOfMemory ? throw std::bad_alloc() : result;
  };

  const auto address = Address();
  if (!address || !connection.socket.Connect(*address)) {
    return failure(Result::ConnectFailed, "Connect error while creating connection");
  }
  SecretField secret;
  std::int64_t secretTime = 0;
  if (!ReadSecret(secret, secretTime, outOfMemory)) return secretFailure("Unable to get shared secret");

  SecretField newSecret;
  const Result result = QxAgentTli_InitiateHandshake(connection.socket, connection.cipher, handshakeValue_,
                                                     agentHostName_, TextOf(secret), newSecret, secretTime);
  if (result == Result::SecretPushed) {
    bool written = false;
    const bool stored = secretProvider_ && secretProvider_->UpdateSharedSecret(TextOf(newSecret), secretTime,
                                                                               written, &outOfMemory);
    return stored ? Result::Success : secretFailure("Unable to update shared secret.");
  }
  return result == Result::Success ? result : failure(result, "Handshake error while creating connection.");
}

bool CQxServerHandle::ReadSecret(SecretField& secret, std::int64_t& time, bool& outOfMemory) const {
  if (secretProvider_) return secretProvider_->ReadSharedSecret(secret, time, &outOfMemory);
  secret = maskedSecret_;
  qx::ToggleSecretMask(secret, agentHostName_);
  return true;
}

// The connection is still lent afterwards, so that its first request already meets the new limit.
CQxServerConnection::Outcome CQxServerHandle::AskBufferLimit(CQxServerConnection& connection) {
  CQxAgentTliPacket packet;
  if (!packet.IsValid() || !packet.SetHdr(kBufferLimitRequestVersion, QxAgentTliPacketType::BufferLimit)) {
    return Outcome::NotSent;
  }
  const Outcome outcome = Exchange(connection, packet);
  if (outcome == Outcome::Answered) {
    const qx::ByteSpan value = FirstValue(packet);
    const CQxAutoLock held(lock_);
    bufferLimit_ = std::max(Overlay(bufferLimit_, value), kMinBufferLimit);
  }
  return outcome;
}
