// Where a transport connects, and how. These are plain values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Text.h"
#include "conapi/PacketHeaders.h"

namespace qxtrapi {

inline constexpr std::uint32_t kTcpIpTransportType = 1;

class QxTransportConf {
 public:
  virtual ~QxTransportConf() = default;
  // Whether one connection can serve both configurations.
  virtual bool Equals(const QxTransportConf& other) const = 0;

  std::uint32_t GetType() const { return type_; }
  std::uint32_t GetVersion() const { return version_; }
  const char* GetName() const { return name_; }
  std::uint32_t GetHeaderSize() const { return headerSize_; }

  void SetName(std::string_view name) { qx::CopyCut(name_, name); }

 protected:
  // The type tells which class derives from this one.
  QxTransportConf(std::uint32_t type, std::string_view name) : type_(type) { SetName(name); }
  QxTransportConf(const QxTransportConf&) = default;
  QxTransportConf& operator=(const QxTransportConf&) = default;

 private:
  static constexpr std::size_t kNameSize = 256;

  std::uint32_t type_;
  std::uint32_t version_ = qx::conapi::kHeaderVersion;
  char name_[kNameSize] = {};
  std::uint32_t headerSize_ = qx::conapi::kTransportHeaderSize;
};

}  // namespace qxtrapi

namespace qxtcpiptr {

class QxTCPIPTransportConf : public qxtrapi::QxTransportConf {
 public:
  QxTCPIPTransportConf();
  // Takes the sizes of the packets handed to the transport, and keeps them with its header counted in.
  QxTCPIPTransportConf(std::uint32_t port, std::string_view host, bool noDelay, bool dontLinger,
                       std::int32_t expectedPacketSize, std::int32_t maxPacketSize);

  bool Equals(const qxtrapi::QxTransportConf& other) const override;

  std::uint32_t GetPort() const { return port_; }
  // Empty when there is none.
  const char* GetHost() const { return host_.c_str(); }
  bool GetNoDelay() const { return noDelay_; }
  bool GetDontLinger() const { return dontLinger_; }
  std::int32_t GetExpectedPacketSize() const { return expectedPacketSize_; }
  std::int32_t GetMaxPacketSize() const { return maxPacketSize_; }

  void SetHost(std::string_view host) { host_ = host; }
  void FreeHost() { host_.clear(); }

 private:
  std::uint32_t port_ = 0;
  std::string host_;
  bool noDelay_ = false;
  bool dontLinger_ = false;
  std::int32_t expectedPacketSize_ = 0;
  std::int32_t maxPacketSize_ = 0;
};

}  // namespace qxtcpiptr
