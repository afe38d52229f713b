#include "platform/PassphraseWindow.h"

#include <windows.h>

#include "base/ScopeExit.h"
#include "base/Secret.h"
#include "base/Text.h"

namespace {

constexpr const char* kClassName = "VelmoraPassphrase";
constexpr COLORREF kBackground = 0xDDDDDD;

struct Box {
  int x, y, width, height;
};
constexpr Box kWindowBox{CW_USEDEFAULT, CW_USEDEFAULT, 400, 180};
constexpr Box kFieldBox{100, 68, 270, 24};
constexpr Box kButtonBox{170, 112, 60, 24};
constexpr int kPromptTop = 34;
constexpr int kLabelLeft = 10;
constexpr int kLabelBelowPrompt = 36;

// Lives for one prompt; the window procedure finds it in the window's user data.
struct WindowState {
  const char* prompt = nullptr;
  qx::SecretField<qx::platform::kLongestTypedPassphrase + 1> passphrase;
  bool confirmed = false;
  bool finished = false;
  HWND window = nullptr;
  HWND field = nullptr;
  HWND button = nullptr;
};

void Paint(const WindowState& state) {
  PAINTSTRUCT paint;
  const HDC context = BeginPaint(state.window, &paint);
  const COLORREF before = SetBkColor(context, kBackground);
  RECT area;
  GetClientRect(state.window, &area);
  area.top += kPromptTop;
  DrawTextA(context, state.prompt, -1, &area, DT_CENTER);
  area.left += kLabelLeft;
  area.top += kLabelBelowPrompt;
  DrawTextA(context, qx::platform::kPassphraseLabel, -1, &area, DT_LEFT);
  SetBkColor(context, before);
  EndPaint(state.window, &paint);
}

// The thread is the host's, and so is its quit message. GetMessage handles a sent message without returning,
// so it needs a posted one to wake it.
void Finish(WindowState& state) {
  state.finished = true;
  PostMessageA(state.window, WM_NULL, 0, 0);
}

void Confirm(WindowState& state) {
  GetWindowTextA(state.field, state.passphrase.data(), static_cast<int>(state.passphrase.size()));
  state.confirmed = true;
  Finish(state);
}

LRESULT CALLBACK PassphraseWindow_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!state) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: Paint(*state); return 0;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) == state->button) Confirm(*state);
      return 0;
    case WM_CLOSE:
    case WM_DESTROY: Finish(*state); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The class belongs to this module, so that another copy of the library can register its own.
HINSTANCE ThisInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     kClassName, &module);
  return module;
}

bool PassphraseWindow_RegisterClass(HBRUSH background) {
  WNDCLASSA windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = PassphraseWindow_WndProc;
  windowClass.hInstance = ThisInstance();
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = kClassName;
  return RegisterClassA(&windowClass) != 0;
}

HWND Create(const char* className, const char* text, DWORD style, DWORD extendedStyle, Box box, HWND parent) {
  return CreateWindowExA(extendedStyle, className, text, style, box.x, box.y, box.width, box.height, parent,
                         nullptr, ThisInstance(), nullptr);
}

bool PassphraseWindow_Create(WindowState& state) {
  state.window =
      Create(kClassName, qx::platform::kPassphraseTitle, WS_VISIBLE | WS_BORDER, 0, kWindowBox, nullptr);
  if (!state.window) return false;
  SetWindowLongPtrA(state.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  SetWindowPos(state.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  constexpr DWORD kControl = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  state.field = Create("EDIT", "", kControl | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                       kFieldBox, state.window);
  state.button = Create("BUTTON", "OK", kControl | BS_DEFPUSHBUTTON, 0, kButtonBox, state.window);
  if (!state.field || !state.button) return false;
  SetFocus(state.field);
  return true;
}

void RunMessageLoop(const WindowState& state) {
  MSG message;
  while (!state.finished) {
    const BOOL got = GetMessageA(&message, state.window, 0, 0);
    if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));  // meant for the host's own loop
    if (got <= 0) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// A service has windows that nobody can see, and would wait for its answer for ever.
bool HasVisibleDesktop() {
  USEROBJECTFLAGS station{};
  return !GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &station, sizeof station,
                                    nullptr) ||
         (station.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

bool PassphraseWindow_Run(PassphrasePrompt prompt, std::span<char> out) {
  if (!HasVisibleDesktop()) return false;
  const HBRUSH background = CreateSolidBrush(kBackground);
  if (!PassphraseWindow_RegisterClass(background)) {
    DeleteObject(background);
    return false;
  }
  // The class owns the brush now, and deletes it.
  const qx::ScopeExit unregister([] { UnregisterClassA(kClassName, ThisInstance()); });

  WindowState state{.prompt = qx::platform::PromptText(prompt)};
  if (PassphraseWindow_Create(state)) RunMessageLoop(state);
  if (state.window) DestroyWindow(state.window);
  if (state.confirmed) qx::CopyCut(out, state.passphrase.data());
  return state.confirmed;
}
