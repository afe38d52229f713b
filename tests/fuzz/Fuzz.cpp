/*
 * Passes each input from libFuzzer to the Fuzz of the target, and turns a failed check into an
 * abort, which the fuzzer reports as a crash.
 */
#include "tests/fuzz/Fuzz.h"

#include <cstdio>
#include <cstdlib>

void qx::test::Check(bool holds, SourcePosition where) {
  if (holds) return;
  std::fprintf(stderr, "ERROR: the check at %s:%d does not hold\n", where.file, where.line);
  std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qx::test::Fuzz({data, size});
  return 0;
}
