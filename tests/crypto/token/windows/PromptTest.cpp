/*
 * Opens the passphrase window on the test's own thread, where the call blocks, while a second
 * thread plays the user. That thread finds the window by its class and title, waits for the focus,
 * and types or closes. Afterwards the tests check the result, the buffer, and whether a quit
 * message is left in the thread's queue.
 */
#include <gmock/gmock.h>
#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crypto/Passphrase.h"
#include "crypto/TokenSetUp.h"
#include "tests/support/TestToken.h"

namespace qx::test {
namespace {

using enum CryptoResult;
using Action = std::function<void(HWND window, HWND focus)>;

Action Type(const std::string& text) {
  return [text](HWND window, HWND focus) {
    EXPECT_TRUE(GetWindowLongA(focus, GWL_STYLE) & ES_PASSWORD);
    // Posted messages are handled in the order of posting, so the click on OK comes after the last
    // character.
    for (const char key : text) PostMessageA(focus, WM_CHAR, key, 0);
    PostMessageA(FindWindowExA(window, nullptr, "BUTTON", "OK"), BM_CLICK, 0, 0);
  };
}

// Runs `body` on this thread, while another plays the user at each window in turn.
CryptoResult WithUser(const std::function<CryptoResult()>& body, const std::vector<Action>& actions) {
  // The thread id is taken here, on the calling thread, before the new one starts. The jthread
  // joins when the function returns, so the actions outlive their use.
  const std::jthread user([&actions, asker = GetCurrentThreadId()] {
    for (const Action& act : actions) {
      HWND window = nullptr;
      GUITHREADINFO input{.cbSize = sizeof input};
      // A window can exist before it is ready for typing. Only when its edit field has the focus
      // do the characters go where the prompt reads them.
      ASSERT_TRUE(Eventually([&] {
        window = FindWindowA("VelmoraPassphrase", "Velmora Token Passphrase");
        const HWND field = window ? FindWindowExA(window, nullptr, "EDIT", nullptr) : nullptr;
        return field && GetGUIThreadInfo(asker, &input) && input.hwndFocus == field;
      }));
      act(window, input.hwndFocus);
      // Without this wait, the next action could find the window that is just closing.
      ASSERT_TRUE(Eventually([&] { return !IsWindow(window); }));
    }
  });
  return body();
}

// Removing the message keeps one case from disturbing the next.
bool TakeQuitMessage() {
  MSG message;
  return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST(PromptTest, WindowIsTypedIntoOrClosed) {
  // From 200 characters 126 are kept, or 63 where the terminator takes the last of 64 places. One
  // closing is posted to the queue, the other is sent straight to the window procedure, so the
  // prompt must end either way.
  const struct {
    const char* name;
    Action action;
    std::size_t room;
    CryptoResult result;
    std::string passphrase;
  } kCases[] = {
      {"typed", Type("open sesame"), 64, Success, "open sesame"},
      {"long", Type(std::string(200, 'p')), 256, Success, std::string(126, 'p')},
      {"small buffer", Type(std::string(200, 'p')), 64, Success, std::string(63, 'p')},
      {"closed", [](HWND window, HWND) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }, 64,
       kCryptoPromptCancelled, ""},
      {"closed from outside", [](HWND window, HWND) { SendMessageA(window, WM_CLOSE, 0, 0); }, 64,
       kCryptoPromptCancelled, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string buffer(c.room, 'x');
    EXPECT_EQ(WithUser([&] { return CryptoGetPassphrase(Success, buffer); }, {c.action}), c.result);
    EXPECT_EQ(buffer.c_str(), c.passphrase);
    EXPECT_FALSE(TakeQuitMessage());
  }
}

TEST(PromptTest, HostKeepsItsQuitMessage) {
  std::string buffer(64, 'x');
  // The prompt's own message loop meets this quit message. It must give up, yet leave the message
  // for the loop of the host, which would otherwise run on.
  PostQuitMessage(0);
  EXPECT_EQ(CryptoGetPassphrase(Success, buffer), kCryptoPromptCancelled);
  EXPECT_TRUE(TakeQuitMessage());
}

TEST(PromptTest, SetUpAsksUntilThePassphraseIsRight) {
  const TestToken token(TestToken::Content::Nothing);
  // Three attempts in all: the offered passphrase fails without a window, then the two typed ones
  // follow.
  TestToken::OfferPassphrase("wrong");
  EXPECT_EQ(WithUser([] { return CryptoInitPKCS11WithPrompt(TestToken::ModulePath().c_str(), ""); },
                     {Type("wrong too"), Type(TestToken::kPassphrase)}),
            Success);
}

}  // namespace
}  // namespace qx::test
