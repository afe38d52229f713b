#include "conapi/transport/QxTransport.h"

#include "conapi/transport/QxTCPIPTransport.h"

namespace qxtrapi {

std::shared_ptr<QxTransport> QxTransport::Create(const QxTransportConf& conf) {
  if (conf.GetType() != kTcpIpTransportType) return nullptr;
  return std::make_shared<qxtcpiptr::QxTCPIPTransport>();
}

void QxTransport::Destroy(std::shared_ptr<QxTransport>& transport) {
  if (transport) transport->Close();
  transport.reset();
}

}  // namespace qxtrapi
