#include "base/Text.h"
#include "tests/support/System.h"

namespace qx::test {

std::optional<std::string> ChildProcess::ReadLine() {
  std::string line;
  while (const auto character = ReadCharacter()) {
    if (*character == '\n') return std::string(TrimRight(line, "\r"));
    line += *character;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace qx::test
