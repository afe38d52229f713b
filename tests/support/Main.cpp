#include <gmock/gmock.h>

#include "platform/Network.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  // A test program stands where an agent's process does, and starting WinSock is that process's job.
  if (!qx::platform::StartSockets()) return 1;
  return RUN_ALL_TESTS();
}
