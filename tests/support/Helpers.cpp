/*
 * Gives tests byte and text conversions, waiting and threading, whole-file access, and two scope
 * guards. TempDir and ScopedEnvironment do their work in the constructor and undo it in the
 * destructor. A file that cannot be written throws, while a failure to remove the folder is
 * dropped.
 */
#include "tests/support/Helpers.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/Text.h"
#include "platform/Event.h"
#include "platform/Process.h"
#include "tests/support/System.h"

namespace qx::test {

using namespace std::chrono_literals;

Bytes FromHex(std::string_view digits) {
  Bytes bytes;
  // Blanks are passed over only between pairs, so "0a ff" gives 10 and 255. A single digit left at
  // the end makes substr(2) throw std::out_of_range.
  for (digits = TrimLeft(digits); !digits.empty(); digits = TrimLeft(digits.substr(2))) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(digits.substr(0, 2)), nullptr, 16)));
  }
  return bytes;
}

std::string ToHex(ByteSpan bytes) {
  std::string digits;
  for (const std::uint8_t byte : bytes) digits += Format("%02x", byte);
  return digits;
}

bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void RunOnThreads(int count, const std::function<void(int)>& body) {
  platform::Event start;
  // Destroyed before the event, and each jthread joins as it goes, so the event outlives the
  // threads that wait on it.
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (int index = 0; index < count; ++index) {
    threads.emplace_back([&, index] {
      start.Wait();
      body(index);
    });
  }
  start.Set();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary);
  // The flush comes before the test, so that an error in writing out buffered bytes is seen too.
  if (!(file << content << std::flush)) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream stream{std::string(text)};
  for (std::string line; std::getline(stream, line);) lines.emplace_back(TrimRight(line, "\r"));
  return lines;
}

TempDir::TempDir() {
  std::random_device random;
  // create_directory returns false when the folder already exists, and then another random name is
  // tried.
  do {
    path_ = std::filesystem::temp_directory_path() / Format("qx-test-%08x", random());
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  // With an error code remove_all reports instead of throwing, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Path(std::string_view name) const { return (path_ / name).make_preferred().string(); }

std::string TempDir::Write(std::string_view name, std::string_view content) const {
  std::filesystem::create_directories((path_ / name).parent_path());
  WriteFile(Path(name), content);
  return Path(name);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), before_(platform::ReadEnvironment(name_.c_str())) {
  // The initializer list has already read the earlier value, so nested scopes unwind one by one.
  WriteEnvironment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { WriteEnvironment(name_, before_); }

}  // namespace qx::test
