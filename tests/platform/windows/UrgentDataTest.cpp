#include <gtest/gtest.h>
#include <winsock2.h>

#include <future>

#include "tests/support/SocketPair.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using platform::IoStatus;

// WinSock's select reports urgent data in the same set as a failed connect.
TEST(Socket, UrgentDataDoesNotKeepAStalledSendGoing) {
  SocketPair pair;
  ASSERT_EQ(send(pair.server.Handle(), "!", 1, MSG_OOB), 1);
  auto status = std::async(std::launch::async, [&] {
    const Bytes megabyte(1 << 20);
    for (;;) {
      if (const IoStatus sent = pair.client.Send(megabyte, 50ms); sent != IoStatus::Ok) return sent;
    }
  });
  if (status.wait_for(30s) == std::future_status::timeout) pair.client.Interrupt();
  EXPECT_EQ(status.get(), IoStatus::TimedOut);
}

}  // namespace
}  // namespace qx::test
