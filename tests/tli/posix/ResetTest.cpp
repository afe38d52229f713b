// A reset told from an orderly close. Wine reports both as the end of the stream.
#include <gtest/gtest.h>

#include "QxAgentTliSocketProvider.h"
#include "tests/support/SocketPair.h"
#include "tli/QxTliFrame.h"
#include "tli/ReplyReader.h"

namespace qx::test {
namespace {

TEST(Reset, AProviderClosesAbortivelyAndBothReadersNotice) {
  CQxTliBuffer buffer;
  SocketPair closed;
  CQxAgentTliClientSocketProvider connection(closed.server.Release());
  connection.CloseConnection();
  EXPECT_EQ(ReplyReader().Receive(closed.client, buffer, platform::kNoTimeout), ReplyStatus::Reset);

  SocketPair destroyed;
  { const CQxAgentTliClientSocketProvider shortLived(destroyed.server.Release()); }
  EXPECT_EQ(QxTli_ReceiveFrame(destroyed.client, buffer, 0), QX_TLI_SOCKET_ERROR);
}

}  // namespace
}  // namespace qx::test
