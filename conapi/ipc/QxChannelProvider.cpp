/*
 * Makes a provider for the IPC type and returns null for other types; Destroy closes a provider
 * before dropping the reference.
 */
#include "conapi/ipc/QxChannelProvider.h"

#include "conapi/ipc/QxIPCProvider.h"

namespace qxconspi {

std::shared_ptr<QxChannelProvider> QxChannelProvider::Create(const QxChannelProviderConf& conf) {
  if (conf.GetType() != kIpcProviderType) return nullptr;
  return std::make_shared<qxipcpr::QxIPCProvider>();
}

void QxChannelProvider::Destroy(std::shared_ptr<QxChannelProvider>& provider) {
  // Others may still own the provider, so the reset alone would not end it.
  if (provider) provider->Close();
  provider.reset();
}

}  // namespace qxconspi
