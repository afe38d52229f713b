/*
 * Stores where a service is reached, and widens the packet sizes given for it by the header of
 * this layer.
 */
#include "conapi/settings/QxProviderConf.h"

#include "conapi/PacketSize.h"

namespace qxipcpr {

QxIPCProviderConf::QxIPCProviderConf(std::uint32_t port, std::int32_t expectedPacketSize)
    : QxIPCProviderConf(port, {}, expectedPacketSize, 0) {}

QxIPCProviderConf::QxIPCProviderConf(std::uint32_t port, std::string_view host,
                                     std::int32_t expectedPacketSize, std::int32_t maxPacketSize)
    : port_(port), host_(host) {
  SetPacketSizes(expectedPacketSize, maxPacketSize);
}

void QxIPCProviderConf::SetPacketSizes(std::int32_t expected, std::int32_t maximum) {
  // The header moves the size away from zero: were it 16 bytes, 100 would become 116 and -20 would
  // become -36, while 0 stays 0. The sum is taken in 64 bits.
  const std::int64_t header = expected == 0 ? 0 : GetHeaderSize();
  expectedPacketSize_ = qx::conapi::ToPacketSize(expected < 0 ? expected - header : expected + header);
  maxPacketSize_ = qx::conapi::MaximumWithHeader(maximum, GetHeaderSize());
}

}  // namespace qxipcpr
