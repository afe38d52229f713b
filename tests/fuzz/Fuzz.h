// What the fuzz targets share. A target says at its top how it reads its input.
#pragma once

#include <cstddef>

#include "base/Bytes.h"
#include "base/SourcePosition.h"
#include "platform/Socket.h"

namespace qx::test {

// Each target defines this. The input ends where its block does, so the sanitizer sees a read beyond it.
void Fuzz(ByteSpan input);

// A property that does not hold is a finding, like a crash.
void Check(bool holds, SourcePosition where = SourcePosition::Here());

// The next `count` bytes, or as many as are left.
inline ByteSpan TakeUpTo(ByteReader& reader, std::size_t count) {
  return *reader.Read(std::min(count, reader.Remaining()));
}

template <std::size_t N>
bool IsTerminated(const char (&field)[N]) {
  return std::ranges::find(field, '\0') != std::end(field);
}

// The two ends of a stream within this process. Unlike a TCP connection it uses up no port, and what one end
// has sent has arrived at the other, so one thread can play both.
struct LocalPair {
  static LocalPair Open();

  platform::Socket library;
  platform::Socket peer;
};

}  // namespace qx::test
