// How a channel reaches one service. These are plain values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conapi/PacketHeaders.h"

namespace qxconspi {

inline constexpr std::int32_t kIpcProviderType = 1;
inline constexpr std::int32_t kUnknownProviderType = -1;

class QxChannelProviderConf {
 public:
  virtual ~QxChannelProviderConf() = default;

  std::uint32_t GetType() const { return type_; }
  std::uint32_t GetVersion() const { return version_; }
  const char* GetName() const { return name_; }
  std::uint32_t GetHeaderSize() const { return headerSize_; }

 protected:
  // The type tells which class derives from this one.
  explicit QxChannelProviderConf(std::uint32_t type = kIpcProviderType) : type_(type) {}
  QxChannelProviderConf(const QxChannelProviderConf&) = default;
  QxChannelProviderConf& operator=(const QxChannelProviderConf&) = default;

 private:
  std::uint32_t type_;
  std::uint32_t version_ = qx::conapi::kHeaderVersion;
  const char* name_ = "IPC transport";
  std::uint32_t headerSize_ = qx::conapi::kControlBlockHeaderSize;
};

}  // namespace qxconspi

namespace qxipcpr {

class QxIPCProviderConf : public qxconspi::QxChannelProviderConf {
 public:
  QxIPCProviderConf() = default;
  QxIPCProviderConf(std::uint32_t port, std::int32_t expectedPacketSize);
  QxIPCProviderConf(std::uint32_t port, std::string_view host, std::int32_t expectedPacketSize,
                    std::int32_t maxPacketSize);

  std::uint32_t GetPort() const { return port_; }
  const char* GetHost() const { return host_.empty() ? "127.0.0.1" : host_.c_str(); }
  std::int32_t GetExpectedPacketSize() const { return expectedPacketSize_; }
  std::int32_t GetMaxPacketSize() const { return maxPacketSize_; }

  void SetHost(std::string_view host) { host_ = host; }
  void FreeHost() { host_.clear(); }
  // Takes the sizes of channel packets, and keeps them with the control-block header counted in. A negative
  // expected size carries the header sizes down to the transport, which adds them to its default.
  void SetPacketSizes(std::int32_t expected, std::int32_t maximum);

 private:
  std::uint32_t port_ = 0;
  std::string host_;
  std::int32_t expectedPacketSize_ = 0;
  std::int32_t maxPacketSize_ = 0;
};

}  // namespace qxipcpr
