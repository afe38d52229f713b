/*
 * Makes both ends with one call for a connected pair of Unix stream sockets, and aborts if the
 * system refuses.
 */
#include <sys/socket.h>

#include "tests/fuzz/Fuzz.h"

qx::test::LocalPair qx::test::LocalPair::Open() {
  int ends[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
  return {platform::Socket(ends[0]), platform::Socket(ends[1])};
}
