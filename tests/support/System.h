// What tests need from the operating system and the library does not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::test {

// Paths of what the build has put beside the running program, given without prefix or extension.
std::string ProgramPath(std::string_view name);
std::string LibraryPath(std::string_view name);

// Nothing removes the variable.
void WriteEnvironment(const std::string& name, const std::optional<std::string>& value);

// A real second process, with pipes on its standard input and output. It is killed if it outlives this
// object.
class ChildProcess {
 public:
  // Throws when the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The next line of its output, without the line end; nothing once it has closed its output.
  std::optional<std::string> ReadLine();
  void WriteLine(std::string_view line);

  // Closes its input and waits for its exit code, which is not 0 after a crash or a Kill.
  int Wait();
  // Ends it at once, without letting it clean up, and waits for that.
  void Kill();

 private:
  std::optional<char> ReadCharacter();

  std::intptr_t process_ = 0;
  std::intptr_t input_ = 0;
  std::intptr_t output_ = 0;
  std::optional<int> exitCode_;
};

// What this process holds, for tests that look for leaks: compare a count with an earlier one.
struct ResourceCount {
  int threads = 0;
  int descriptors = 0;  // on Windows, sockets only

  bool operator==(const ResourceCount&) const = default;
  // For an earlier count that may have caught a thread on its way out.
  bool IsWithin(const ResourceCount& earlier) const {
    return threads <= earlier.threads && descriptors <= earlier.descriptors;
  }
};
ResourceCount CountResources();

}  // namespace qx::test
