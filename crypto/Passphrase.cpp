/*
 * Obtains the token's passphrase, from an environment variable on the first attempt and from a
 * window otherwise. The output is cleared before anything can fail, and one process-wide lock
 * covers both sources, so a second caller waits while the window is open. The result of the last
 * login decides the source and the wording of the prompt.
 */
#include "crypto/Passphrase.h"

#include <string_view>

#include "base/Mutex.h"
#include "base/Secret.h"
#include "base/Text.h"
#include "platform/PassphraseWindow.h"
#include "platform/ProcessWide.h"
#include "platform/SecretEnvironment.h"

namespace {

constexpr const char* kVariable = "ORAX_CMN_PINFO";
constexpr std::string_view kVariablePrefix = "rpw:";

// Guards the variable and the prompt. No other lock is taken while it is held.
struct PromptLock : qx::Mutex {};

CryptoResult CopyFromVariable(std::string_view text, std::span<char> out) {
  // "rpw:abc" yields "abc"; the prefix is required and is not part of the passphrase.
  if (!text.starts_with(kVariablePrefix)) return CryptoResult::BadArgument;
  text.remove_prefix(kVariablePrefix.size());
  return qx::CopyWhole(out, text) ? CryptoResult::Success : CryptoResult::OutputTooSmall;
}

PassphrasePrompt PromptAfter(CryptoResult lastLogin) {
  switch (lastLogin) {
    case CryptoResult::TokenAbsent: return PassphrasePrompt::InsertCard;
    case CryptoResult::BadPassphrase: return PassphrasePrompt::TryAgain;
    default: return PassphrasePrompt::Enter;
  }
}

}  // namespace

CryptoResult CryptoGetPassphrase(CryptoResult lastLogin, std::span<char> out) {
  if (out.empty()) return CryptoResult::BadArgument;
  qx::Wipe(out.data(), out.size());

  const CQxAutoLock lock(qx::platform::ProcessWide<PromptLock>());
  if (lastLogin == CryptoResult::Success) {
    // A variable that is set but malformed or too long ends the call with its error instead of
    // falling back to the window. After a failed login it is not consulted, so the user gets to
    // correct the passphrase.
    if (const auto text = qx::platform::TakeFromEnvironment(kVariable)) return CopyFromVariable(*text, out);
  }
  return PassphraseWindow_Run(PromptAfter(lastLogin), out) ? CryptoResult::Success : kCryptoPromptCancelled;
}
