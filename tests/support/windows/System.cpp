#include "tests/support/System.h"

#include <winsock2.h>

#include <tlhelp32.h>

#include <filesystem>
#include <stdexcept>

namespace qx::test {
namespace {

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::string Quoted(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    // Backslashes are doubled only where a quote follows them.
    if (c == '"') quoted.append(backslashes + 1, '\\');
    backslashes = c == '\\' ? backslashes + 1 : 0;
    quoted += c;
  }
  return quoted.append(backslashes, '\\') + '"';
}

int CountThreads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{.dwSize = sizeof entry};
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// Nothing lists a process's sockets, but handles are small multiples of four.
int CountSockets() {
  constexpr SOCKET kHighestHandle = 0x2000;
  int count = 0;
  for (SOCKET handle = 4; handle <= kHighestHandle; handle += 4) {
    int type = 0;
    int length = sizeof type;
    if (getsockopt(handle, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0) ++count;
  }
  return count;
}

std::string BesideProgram(std::string_view name, std::string_view extension) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).replace_filename(name).concat(extension).string();
}

}  // namespace

std::string ProgramPath(std::string_view name) { return BesideProgram(name, ".exe"); }

std::string LibraryPath(std::string_view name) { return BesideProgram(name, ".dll"); }

void WriteEnvironment(const std::string& name, const std::optional<std::string>& value) {
  // The runtime keeps a copy of its own, and takes an empty value for a removal.
  _putenv_s(name.c_str(), value.value_or("").c_str());
  SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
  STARTUPINFOA startup{.cb = sizeof startup, .dwFlags = STARTF_USESTDHANDLES};
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  if (!CreatePipe(&startup.hStdInput, &input, nullptr, 0) ||
      !CreatePipe(&output, &startup.hStdOutput, nullptr, 0)) {
    throw std::runtime_error("cannot make pipes");
  }
  SetHandleInformation(startup.hStdInput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(startup.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);

  std::string command = Quoted(program);
  for (const std::string& argument : arguments) command += ' ' + Quoted(argument);
  PROCESS_INFORMATION started;
  const BOOL ok = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &started);
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  if (!ok) throw std::runtime_error("cannot start " + program);
  CloseHandle(started.hThread);

  process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
  input_ = reinterpret_cast<std::intptr_t>(input);
  output_ = reinterpret_cast<std::intptr_t>(output);
}

ChildProcess::~ChildProcess() {
  Kill();
  CloseHandle(AsHandle(output_));
  CloseHandle(AsHandle(process_));
}

void ChildProcess::WriteLine(std::string_view line) {
  const std::string text = std::string(line) + '\n';
  DWORD written = 0;
  if (!exitCode_) {
    ::WriteFile(AsHandle(input_), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

int ChildProcess::Wait() {
  if (exitCode_) return *exitCode_;
  CloseHandle(AsHandle(input_));
  WaitForSingleObject(AsHandle(process_), INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(AsHandle(process_), &code);
  exitCode_ = static_cast<int>(code);
  return *exitCode_;
}

void ChildProcess::Kill() {
  if (!exitCode_) TerminateProcess(AsHandle(process_), 1);
  Wait();
}

std::optional<char> ChildProcess::ReadCharacter() {
  char character = 0;
  DWORD count = 0;
  if (!::ReadFile(AsHandle(output_), &character, 1, &count, nullptr) || count != 1) return std::nullopt;
  return character;
}

ResourceCount CountResources() { return {CountThreads(), CountSockets()}; }

}  // namespace qx::test
