#include "platform/PassphraseWindow.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/ScopeExit.h"
#include "base/Secret.h"
#include "base/Text.h"

namespace qx::platform {
namespace {

bool Show(int terminal, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = TEMP_FAILURE_RETRY(write(terminal, text.data(), text.size()));
    if (written <= 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

// A signal from the keyboard would end the host with the echo still off, and its handlers are not ours to
// change. So the interrupt key ends the line instead.
termios WithoutEcho(termios mode) {
  mode.c_lflag = (mode.c_lflag | ICANON) & ~(ECHO | ECHONL | ISIG);
  mode.c_iflag |= ICRNL;
  mode.c_cc[VEOL] = mode.c_cc[VINTR];
  return mode;
}

// False when the input ends or the user presses `cancelKey`.
bool ReadAnswer(int terminal, cc_t cancelKey, std::span<char> out) {
  SecretField<kLongestTypedPassphrase + 1> typed;
  std::size_t length = 0;
  while (TEMP_FAILURE_RETRY(read(terminal, &typed[length], 1)) == 1) {
    if (static_cast<cc_t>(typed[length]) == cancelKey) return false;
    if (typed[length] == '\n') {
      CopyCut(out, {typed.data(), length});
      return true;
    }
    if (length < kLongestTypedPassphrase) ++length;
  }
  return false;
}

bool Ask(int terminal, PassphrasePrompt prompt, std::span<char> out) {
  termios before;
  // A background job that touched the terminal would be stopped, with all of its threads.
  if (tcgetpgrp(terminal) != getpgrp() || tcgetattr(terminal, &before) != 0) return false;
  const termios silent = WithoutEcho(before);
  if (tcsetattr(terminal, TCSAFLUSH, &silent) != 0) return false;
  const ScopeExit restore([&] {
    Show(terminal, "\n");
    TEMP_FAILURE_RETRY(tcsetattr(terminal, TCSAFLUSH, &before));
  });
  return Show(terminal, Format("%s\n%s\n%s ", kPassphraseTitle, PromptText(prompt), kPassphraseLabel)) &&
         ReadAnswer(terminal, silent.c_cc[VEOL], out);
}

}  // namespace
}  // namespace qx::platform

bool PassphraseWindow_Run(PassphrasePrompt prompt, std::span<char> out) {
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return false;
  const qx::ScopeExit release([&] { close(terminal); });
  return qx::platform::Ask(terminal, prompt, out);
}
