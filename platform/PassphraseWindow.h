// Asks the user for the token's passphrase: in a window on Windows, elsewhere on the controlling terminal.
#pragma once

#include <cstddef>
#include <span>

enum class PassphrasePrompt { Enter = 1, InsertCard = 2, TryAgain = 3 };

// Blocks until the user answers. True with the NUL-terminated answer in `out`, cut to fit. False when the
// user cancels, and at once when there is no terminal or desktop to ask on. One call at a time.
bool PassphraseWindow_Run(PassphrasePrompt prompt, std::span<char> out);

namespace qx::platform {

inline constexpr std::size_t kLongestTypedPassphrase = 126;
inline constexpr const char* kPassphraseTitle = "Velmora Token Passphrase";
inline constexpr const char* kPassphraseLabel = "Passphrase:";

constexpr const char* PromptText(PassphrasePrompt prompt) {
  switch (prompt) {
    case PassphrasePrompt::InsertCard: return "Please insert smart card and enter passphrase.";
    case PassphrasePrompt::TryAgain: return "Invalid passphrase -- please try again.";
    default: return "Please enter passphrase.";
  }
}

}  // namespace qx::platform
