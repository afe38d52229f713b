#include "conapi/transport/QxTransportConf.h"

#include "conapi/PacketSize.h"

namespace qxtcpiptr {

QxTCPIPTransportConf::QxTCPIPTransportConf()
    : QxTransportConf(qxtrapi::kTcpIpTransportType, "TCP/IP transport") {}

QxTCPIPTransportConf::QxTCPIPTransportConf(std::uint32_t port, std::string_view host, bool noDelay,
                                           bool dontLinger, std::int32_t expectedPacketSize,
                                           std::int32_t maxPacketSize)
    : QxTCPIPTransportConf() {
  const std::int64_t header = GetHeaderSize();
  port_ = port;
  host_ = host;
  noDelay_ = noDelay;
  dontLinger_ = dontLinger;
  expectedPacketSize_ =
      qx::conapi::ToPacketSize(expectedPacketSize + (expectedPacketSize > 0 ? header : -header));
  maxPacketSize_ = qx::conapi::MaximumWithHeader(maxPacketSize, GetHeaderSize());
}

bool QxTCPIPTransportConf::Equals(const qxtrapi::QxTransportConf& other) const {
  if (other.GetType() != qxtrapi::kTcpIpTransportType) return false;
  const auto& that = static_cast<const QxTCPIPTransportConf&>(other);
  return GetVersion() == that.GetVersion() && port_ == that.port_ && host_ == that.host_ &&
         noDelay_ == that.noDelay_ && dontLinger_ == that.dontLinger_ &&
         expectedPacketSize_ == that.expectedPacketSize_ && maxPacketSize_ == that.maxPacketSize_;
}

}  // namespace qxtcpiptr
