// The messages that the library logs, and their texts.
#pragma once

#include <cstdint>

namespace qx {

// Bits 24 to 27 name the subsystem, and bits 12 to 15 tell errors (0xC) from information (0x4).
enum class MessageId : std::uint32_t {
  InitFailed = 0x300c001,
  Initialized = 0x3004003,
  Uninitialized = 0x3004004,
  NoUsableServer = 0x400c001,
  ClusterEnableFailed = 0x400c002,  // cluster index
  ClusterInitFailed = 0x400c003,    // cluster index
  AddServerFailed = 0x400c004,      // address, port
  FailedOver = 0x4004005,           // previous cluster index, new one
  FailedBack = 0x4004006,           // previous cluster index, new one
  TickCounterUnusable = 0x400c007,
  NegativeResponseTime = 0x400c008,
};

inline constexpr std::uint32_t kMessageKindBits = 0xF000;

constexpr bool IsError(MessageId id) {
  constexpr std::uint32_t kErrorKind = 0xC000;
  return (static_cast<std::uint32_t>(id) & kMessageKindBits) == kErrorKind;
}

// The message's printf-style text; null for an unknown number.
constexpr const char* MessageText(MessageId id) {
  switch (id) {
    case MessageId::InitFailed:
      return "The agent API could not be initialized; the messages before this one give the reason.";
    case MessageId::Initialized: return "The agent API has been initialized.";
    case MessageId::Uninitialized: return "The agent API has been shut down.";
    case MessageId::NoUsableServer:
      return "No policy server can be used. Check the server definitions, the host name and the shared "
             "secret.";
    case MessageId::ClusterEnableFailed:
      return "Cluster %d could not be enabled and will not be tried again. Check the host name and the "
             "shared secret.";
    case MessageId::ClusterInitFailed:
      return "Cluster %d could not be set up. Check its server definitions and the free memory.";
    case MessageId::AddServerFailed:
      return "Policy server %s, port %d, is left out. Check its address, port and connection counts.";
    case MessageId::FailedOver: return "Failing over from cluster %d to cluster %d.";
    case MessageId::FailedBack: return "Failing back from cluster %d to cluster %d.";
    case MessageId::TickCounterUnusable:
      return "The high-resolution counter cannot be used; response times are measured in whole seconds.";
    case MessageId::NegativeResponseTime:
      return "A negative response time was left out of the statistics. Check the system's clock.";
  }
  return nullptr;
}

}  // namespace qx
