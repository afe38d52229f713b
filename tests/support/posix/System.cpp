/*
 * Answers the tests' questions to the system with Linux means: /proc for the program's own path
 * and for counts of threads and descriptors, and posix_spawnp for child processes. A child's exit
 * code is kept once it has been waited for. From then on it stops WriteLine, Wait and Kill from
 * using a process id or a descriptor that may already belong to something else.
 */
#include "tests/support/System.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>

namespace qx::test {
namespace {

int CountEntries(const char* folder) {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

int AsInt(std::intptr_t value) { return static_cast<int>(value); }

}  // namespace

std::string ProgramPath(std::string_view name) {
  return std::filesystem::read_symlink("/proc/self/exe").replace_filename(name);
}

std::string LibraryPath(std::string_view name) { return ProgramPath("lib" + std::string(name) + ".so"); }

void WriteEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
  // The input is a socket, so that writing to a child that has died raises no SIGPIPE.
  int input[2];
  int output[2];
  // Close-on-exec keeps the original ends out of children; the copies that dup2 makes lack the
  // flag. A child that inherited the far end of its own input would never see that input end.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 || pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make pipes");
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  pid_t process = 0;
  const int error = posix_spawnp(&process, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the writing end of the output, ReadCharacter could not see the child's
  // output end.
  close(input[0]);
  close(output[1]);
  if (error != 0) throw std::runtime_error("cannot start " + program);

  process_ = process;
  input_ = input[1];
  output_ = output[0];
}

ChildProcess::~ChildProcess() {
  // Also waits and closes the input, unless Wait has done so, which leaves only the output to
  // close.
  Kill();
  close(AsInt(output_));
}

void ChildProcess::WriteLine(std::string_view line) {
  const std::string text = std::string(line) + '\n';
  if (!exitCode_) send(AsInt(input_), text.data(), text.size(), MSG_NOSIGNAL);
}

int ChildProcess::Wait() {
  constexpr int kSignalExitBase = 128;
  if (exitCode_) return *exitCode_;
  // Closed before the wait, so that a child which reads to the end of its input can finish.
  close(AsInt(input_));
  int status = 0;
  TEMP_FAILURE_RETRY(waitpid(AsInt(process_), &status, 0));
  // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalExitBase + WTERMSIG(status);
  return *exitCode_;
}

void ChildProcess::Kill() {
  if (!exitCode_) kill(AsInt(process_), SIGKILL);
  Wait();
}

std::optional<char> ChildProcess::ReadCharacter() {
  char character = 0;
  if (TEMP_FAILURE_RETRY(read(AsInt(output_), &character, 1)) != 1) return std::nullopt;
  return character;
}

// The second count includes the descriptor that the listing itself opens, equally each time.
ResourceCount CountResources() { return {CountEntries("/proc/self/task"), CountEntries("/proc/self/fd")}; }

}  // namespace qx::test
