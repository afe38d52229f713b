// What the buffers do with their blocks. A program of its own, because it watches the array allocator: the
// linker sends the two operators that the buffers use through the functions below.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>

#include "QxAgentTliPacket.h"
#include "tests/support/Helpers.h"
#include "tests/support/SocketPair.h"
#include "tli/QxTliFrame.h"
#include "tli/ReplyReader.h"

namespace {

constexpr char kFresh = '~';  // what every block holds when it is handed out

struct Heap {
  bool exhausted = false;
  std::map<void*, std::size_t> live;
  std::vector<std::string> released;  // the contents of each block at that moment
  std::size_t largestRequest = 0;
} heap;

}  // namespace

void* RealNew(std::size_t size, const std::nothrow_t& tag) __asm__("__real_" QX_NEW_ARRAY_SYMBOL);
void* WatchedNew(std::size_t size, const std::nothrow_t& tag) __asm__("__wrap_" QX_NEW_ARRAY_SYMBOL);
void RealDelete(void* block) __asm__("__real_" QX_DELETE_ARRAY_SYMBOL);
void WatchedDelete(void* block) __asm__("__wrap_" QX_DELETE_ARRAY_SYMBOL);

void* WatchedNew(std::size_t size, const std::nothrow_t& tag) {
  heap.largestRequest = std::max(heap.largestRequest, size);
  void* const block = heap.exhausted ? nullptr : RealNew(size, tag);
  if (!block) return nullptr;
  std::fill_n(static_cast<char*>(block), size, kFresh);
  heap.live[block] = size;
  return block;
}

void WatchedDelete(void* block) {
  if (const auto entry = heap.live.extract(block)) {
    heap.released.emplace_back(static_cast<char*>(block), entry.mapped());
  }
  RealDelete(block);
}

namespace qx::test {
namespace {

class BufferMemory : public testing::Test {
 protected:
  BufferMemory() { heap = {}; }
  ~BufferMemory() override {
    heap.exhausted = false;
    EXPECT_TRUE(heap.live.empty());
  }
};

TEST_F(BufferMemory, NoReleasedBlockKeepsWhatItHeld) {
  char password[] = "password";
  {
    CQxAgentTliPacket outgrown;
    outgrown.SetReqAttr(1, password, 8);
    outgrown.SetReqAttr(2, Bytes(40000).data(), 40000);

    CQxAgentTliPacket shortened;
    shortened.SetReqAttr(1, password, 8);
    shortened.SetDataLength(4);

    CQxSerializable owned(100);
    owned.Serialize(8, password, CQxSerializable::Write, 1);
  }
  ASSERT_EQ(heap.released.size(), 4U);
  for (const std::string& block : heap.released) EXPECT_EQ(block.find_first_of(password), std::string::npos);
}

TEST_F(BufferMemory, OnlyTheBytesInUseAreTouched) {
  CQxAgentTliPacket().SetReqAttr(1, "abc", 3);
  ASSERT_EQ(heap.released.size(), 1U);
  EXPECT_EQ(std::ranges::count(heap.released[0], kFresh), 4 + 32784 - 31);
}

TEST_F(BufferMemory, ALengthAloneMakesNoReaderTouchMuch) {
  SocketPair pooled;
  pooled.server.Send(FromHex("7d000000" + ToHex(Bytes(40000))), platform::kNoTimeout);
  pooled.server.Close();
  CQxTliBuffer buffer;
  EXPECT_EQ(ReplyReader().Receive(pooled.client, buffer, platform::kNoTimeout), ReplyStatus::Closed);
  EXPECT_EQ(heap.largestRequest, 4U + 2 * 32784);

  SocketPair exact;
  exact.server.Send(FromHex("00100000 6162"), platform::kNoTimeout);
  exact.server.Close();
  EXPECT_EQ(QxTli_ReceiveFrame(exact.client, buffer, 0), 0);
  buffer.SetSize(0, CQxTliBuffer::NoInit);
  EXPECT_EQ(std::ranges::count(heap.released.back(), kFresh), 4 + 0x100000 - 2);
}

TEST_F(BufferMemory, RunningOutIsAFailureThatLosesNothing) {
  CQxTliBuffer filled;
  filled.Serialize(3, "abc", false);
  heap.exhausted = true;

  EXPECT_FALSE(filled.SetSize(50000, CQxTliBuffer::KeepData));
  EXPECT_EQ(filled.Serialize(40000, Bytes(40000).data(), false), 0);
  EXPECT_EQ(ToHex(DataOf(filled)), "00000003616263");
  EXPECT_EQ(CQxSerializable(10).GetBufferSize(), 0);
  EXPECT_EQ(QxTli_AllocateBuffer(10), nullptr);

  CQxAgentTliPacket packet;
  EXPECT_FALSE(packet.IsValid());
  EXPECT_EQ(packet.SetHdr(0x500, 1), 0);
  EXPECT_STREQ(packet.GetName(), "Unknown");

  SocketPair pair;
  pair.server.Send(FromHex("00000001 61"), platform::kNoTimeout);
  EXPECT_EQ(ReplyReader().Receive(pair.client, packet, platform::kNoTimeout), ReplyStatus::NoMemory);
  EXPECT_EQ(QxTli_ReceiveFrame(pair.client, packet, 0), 0);
}

}  // namespace
}  // namespace qx::test
