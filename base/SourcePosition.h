#pragma once

namespace qx {

// A place in the source, for logs and traces. As a default argument, Here() names the caller's place.
struct SourcePosition {
  static constexpr SourcePosition Here(const char* path = __builtin_FILE(), int number = __builtin_LINE()) {
    return {path, number};
  }

  const char* file;
  int line;
};

}  // namespace qx
