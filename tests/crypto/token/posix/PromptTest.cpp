/*
 * Runs the passphrase prompt in a child process on a pseudo-terminal, while the parent types the
 * answers and records the screen. The child's result comes back as its exit code, and the
 * passphrase it read is printed between brackets, because the parent cannot see the child's
 * memory. Once the child has ended, the parent checks that the terminal's settings are back.
 */
#include <gmock/gmock.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "crypto/Passphrase.h"
#include "crypto/TokenSetUp.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

using enum CryptoResult;

struct Dialogue {
  CryptoResult result = Failure;
  std::string screen;
  bool echoRestored = false;
};

CryptoResult ResultOf(pid_t child) {
  int status = 0;
  // A background process that reads from its terminal is stopped, not ended. WUNTRACED lets the
  // wait return then too, so the test reports Failure instead of hanging. An exit code has eight
  // bits, so only results from 0 to 255 come through unchanged.
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) kill(child, SIGKILL);
  return WIFEXITED(status) ? static_cast<CryptoResult>(WEXITSTATUS(status)) : Failure;
}

CryptoResult InChild(const std::function<CryptoResult()>& body) {
  const pid_t child = fork();
  // _exit skips the exit handlers and the buffered output that the child has copied from the test
  // program.
  if (child == 0) _exit(static_cast<int>(body()));
  return ResultOf(child);
}

// Runs `body` in a child with a terminal of its own, and types the next answer at each prompt.
Dialogue OnTerminal(const std::function<CryptoResult()>& body, const std::vector<std::string>& answers) {
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) _exit(static_cast<int>(body()));

  Dialogue dialogue;
  auto next = answers.begin();
  // Reading byte by byte answers each prompt as soon as its last character shows. The loop ends
  // when read fails or reports the end, once no process holds the child's side any more.
  for (char shown = 0; read(terminal, &shown, 1) == 1;) {
    // The terminal turns each "\n" of the child into "\r\n".
    if (shown == '\r') continue;
    dialogue.screen += shown;
    if (!dialogue.screen.ends_with("Passphrase: ")) continue;
    // When the answers run out, Ctrl-D cancels the prompt, so an unexpected question cannot block
    // the test.
    const std::string answer = next == answers.end() ? "\4" : *next++;
    EXPECT_EQ(write(terminal, answer.data(), answer.size()), std::ssize(answer));
  }
  dialogue.result = ResultOf(child);
  termios mode{};
  dialogue.echoRestored = tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) && (mode.c_lflag & ISIG);
  close(terminal);
  return dialogue;
}

std::string Prompt(const std::string& text) {
  return "Velmora Token Passphrase\n" + text + "\nPassphrase: \n";
}

// Shows the answer on the terminal.
CryptoResult Ask(std::size_t room = 256) {
  // The filler shows up between the brackets if the prompt leaves the buffer unterminated or, on
  // cancelling, untouched.
  std::string passphrase(room, 'x');
  const CryptoResult result = CryptoGetPassphrase(Success, passphrase);
  dprintf(STDOUT_FILENO, "[%s]", passphrase.c_str());
  return result;
}

TEST(PromptTest, ReadsALineWithoutEcho) {
  // Delete (\177) removes the x of "abx", which leaves "abc". Of 200 characters 126 are kept, or
  // 63 in a buffer of 64, where the terminator needs the last place. Ctrl-C must arrive as a
  // character: as a signal it would kill the child, and ResultOf would give Failure.
  const struct {
    std::string typed;
    std::size_t room;
    CryptoResult result;
    std::string passphrase;
  } kCases[] = {
      {"open sesame\r", 64, Success, "open sesame"},
      {"\n", 64, Success, ""},
      {"abx\177c\n", 64, Success, "abc"},
      {std::string(200, 'p') + "\n", 256, Success, std::string(126, 'p')},
      {std::string(200, 'p') + "\n", 64, Success, std::string(63, 'p')},
      {"\4", 64, kCryptoPromptCancelled, ""},
      {"half\3", 64, kCryptoPromptCancelled, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    const Dialogue dialogue = OnTerminal([&] { return Ask(c.room); }, {c.typed});
    EXPECT_EQ(dialogue.result, c.result);
    EXPECT_EQ(dialogue.screen, Prompt("Please enter passphrase.") + "[" + c.passphrase + "]");
    EXPECT_TRUE(dialogue.echoRestored);
  }
}

TEST(PromptTest, DaemonAndBackgroundJobAreNotKeptWaiting) {
  // The child of forkpty already leads its session, and setsid fails for a group leader, hence the
  // second fork in InChild. A new session has no controlling terminal; a new process group is in
  // the background.
  const auto askAsDaemon = [] { return setsid() < 0 ? Failure : Ask(); };
  const auto askInBackground = [] { return setpgid(0, 0) != 0 ? Failure : Ask(); };
  // The plus turns both lambdas into the same function pointer type, which the braced list needs.
  for (const std::function<CryptoResult()> ask : {+askAsDaemon, +askInBackground}) {
    const Dialogue dialogue = OnTerminal([&] { return InChild(ask); }, {});
    EXPECT_EQ(dialogue.result, kCryptoPromptCancelled);
    EXPECT_EQ(dialogue.screen, "[]");
  }
}

TEST(PromptTest, SetUpAsksAgainAndSaysWhy) {
  const TestToken token(TestToken::Content::Nothing);
  const auto setUp = [] { return CryptoInitPKCS11WithPrompt(TestToken::ModulePath().c_str(), ""); };

  // The child inherits the offered passphrase and tries it without a prompt. So the first text on
  // the screen already says that a passphrase was invalid, and the second follows "wrong too".
  TestToken::OfferPassphrase("wrong");
  Dialogue dialogue = OnTerminal(setUp, {"wrong too\n", TestToken::kPassphrase + std::string("\n")});
  EXPECT_EQ(dialogue.result, Success);
  const std::string again = Prompt("Invalid passphrase -- please try again.");
  EXPECT_EQ(dialogue.screen, again + again);

  token.Controls().hardware = false;
  dialogue = OnTerminal(setUp, {});
  EXPECT_EQ(dialogue.result, kCryptoPromptCancelled);
  EXPECT_EQ(dialogue.screen, Prompt("Please insert smart card and enter passphrase."));
}

}  // namespace
}  // namespace qx::test
