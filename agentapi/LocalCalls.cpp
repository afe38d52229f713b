// The exported calls that need neither a handle nor a server.
#include "QxAgentAPI.h"
#include "agentapi/AttributeArray.h"
#include "crypto/Digest.h"
#include "logging/Trace.h"

using namespace qx;

namespace {

constexpr int kUpdateVersion = 2;

// Qx_AgentApi_MakeCertificateHash checks the caller's buffer only against
// QX_CERTIFICATE_HASH_SIZE, so a digest of any other size would overrun or underfill it.
static_assert(QX_CERTIFICATE_HASH_SIZE == kSha1Size);

}  // namespace

int Qx_AgentApi_GetAgentApiUpdateVersion() { return kUpdateVersion; }

void Qx_AgentApi_FreeAttributes(int count, QxAttribute* attributes) {
  QX_TRACE_ENTER({TraceComponent::FreeAttributes, "Qx_AgentApi_FreeAttributes"});
  AttributeArray(count, attributes).Clear();
}

int Qx_AgentApi_MakeCertificateHash(const void* certificate, uint32_t length, void* hash, int hashSize) {
  // A null certificate passes only with length 0 and is then hashed as empty input. A larger
  // buffer is accepted too.
  if (!hash || hashSize < QX_CERTIFICATE_HASH_SIZE || (!certificate && length > 0)) return QX_FAILURE;
  CryptoDigestSHA1(certificate ? certificate : "", length, static_cast<std::uint8_t*>(hash));
  return QX_SUCCESS;
}
