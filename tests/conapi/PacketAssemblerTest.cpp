#include "conapi/transport/PacketAssembler.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using conapi::PacketAssembler;
using Status = PacketAssembler::Status;

Bytes Header(std::uint32_t totalLength) {
  Bytes header(10);
  ByteWriter(header).WriteU16(0x0101).WriteU32(totalLength);
  return header;
}

// Feeds the bytes and collects the bodies that they complete. Returns the last status.
Status Feed(PacketAssembler& assembler, ByteSpan bytes, std::vector<std::string>& bodies) {
  PacketAssembler::Result next{Status::NeedMore};
  while (!bytes.empty() && (next.status == Status::NeedMore || next.status == Status::Incomplete)) {
    const std::size_t count = std::min(bytes.size(), assembler.Room().size());
    if (count == 0) throw std::logic_error("no room to receive into");
    std::ranges::copy(bytes.first(count), assembler.Room().begin());
    assembler.Commit(count);
    bytes = bytes.subspan(count);
    while ((next = assembler.Next()).status == Status::Complete) bodies.emplace_back(AsText(next.body));
  }
  return next.status;
}

TEST(PacketAssembler, APacketIsDeliveredWithItsLastByteHoweverTheStreamIsSplit) {
  const std::vector<std::string> sent = {"first", "", "a packet longer than most of the buffers tried",
                                         "x",     "", "end"};
  Bytes stream;
  std::vector<std::size_t> ends;
  for (const std::string& body : sent) {
    std::ranges::copy(Header(static_cast<std::uint32_t>(10 + body.size())), std::back_inserter(stream));
    std::ranges::copy(body, std::back_inserter(stream));
    ends.push_back(stream.size());
  }

  for (std::int32_t bufferSize = 1; bufferSize < 70; ++bufferSize) {
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
      PacketAssembler assembler(bufferSize, 0);
      std::vector<std::string> bodies;
      for (std::size_t fed = 0; fed < stream.size();) {
        const std::size_t count = std::min(piece, stream.size() - fed);
        Feed(assembler, ByteSpan(stream).subspan(fed, count), bodies);
        fed += count;
        ASSERT_EQ(std::ssize(bodies), std::ranges::upper_bound(ends, fed) - ends.begin());
      }
      ASSERT_EQ(bodies, sent) << "buffer " << bufferSize << ", pieces of " << piece;
    }
  }
}

TEST(PacketAssembler, JudgesTheAnnouncedLength) {
  const struct {
    std::int32_t expected, maximum;
    std::uint32_t announced;
    Status status;
  } kCases[] = {
      {20, 100, 0, Status::BadLength},
      {20, 100, 9, Status::BadLength},
      {20, 100, 90, Status::Incomplete},
      {20, 100, 91, Status::OverLimit},
      {500, 100, 100, Status::Incomplete},  // fits the first buffer, which is cut to the limit
      {500, 100, 101, Status::OverLimit},
      {20, 0, 0x3E900000 - 10, Status::Incomplete},
      {20, -5, 0x3E900000 - 10, Status::Incomplete},
      {20, 0x7FFFFFFF, 0x3E900000 - 9, Status::OverLimit},
      {20, 0, 0xFFFFFFFF, Status::OverLimit},
  };
  for (const auto& [expected, maximum, announced, status] : kCases) {
    PacketAssembler assembler(expected, maximum);
    std::vector<std::string> bodies;
    EXPECT_EQ(Feed(assembler, Header(announced), bodies), status) << announced << " of " << maximum;
  }
}

TEST(PacketAssembler, TheBufferGrowsOnlyWithTheBytesThatArrive) {
  EXPECT_EQ(PacketAssembler(-48, 0).BufferSize(), 524340U + 48);

  PacketAssembler assembler(64, 0);
  std::vector<std::string> bodies;
  Feed(assembler, Header(1'000'000'000), bodies);
  EXPECT_EQ(assembler.BufferSize(), 64U);
  Feed(assembler, Bytes(1000), bodies);
  EXPECT_EQ(assembler.BufferSize(), 1024U);
}

}  // namespace
}  // namespace qx::test
