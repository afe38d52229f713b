// The connection API's stream and its three headers. Input: the size of the pieces in which the stream
// arrives (1), the expected and the largest packet size (1 and 2, signed), and the stream.
#include "conapi/PacketHeaders.h"
#include "conapi/transport/PacketAssembler.h"
#include "tests/fuzz/Fuzz.h"

namespace qx::test {
namespace {

using namespace conapi;
using Status = PacketAssembler::Status;

// The defaulted comparison covers the packet bodies and the final status, so two runs are equal
// only if both agree.
struct Outcome {
  bool operator==(const Outcome&) const = default;

  std::vector<Bytes> bodies;
  Status end = Status::NeedMore;
};

// The assembler is passed by value, so each run starts from a fresh one.
Outcome Assemble(PacketAssembler assembler, ByteSpan stream, std::size_t pieceSize) {
  const std::size_t firstSize = assembler.BufferSize();
  Outcome outcome;
  for (ByteReader unsent(stream); unsent.Remaining() > 0 && outcome.end == Status::NeedMore;) {
    // A piece never exceeds the free room, and the check after it makes sure that there is some,
    // since an empty piece would keep the loop going forever.
    const ByteSpan piece = TakeUpTo(unsent, std::min(pieceSize, assembler.Room().size()));
    Check(!piece.empty());
    ByteWriter(assembler.Room()).Write(piece);
    assembler.Commit(piece.size());

    PacketAssembler::Result next = assembler.Next();
    // One piece can finish several packets, so all of them are taken out before more is read.
    for (; next.status == Status::Complete; next = assembler.Next()) {
      outcome.bodies.emplace_back(next.body.begin(), next.body.end());
    }
    if (next.status != Status::Incomplete) outcome.end = next.status;
  }
  // Memory follows the bytes that came, not those that were announced.
  Check(assembler.BufferSize() <= std::max(firstSize, 2 * stream.size()));
  return outcome;
}

// Compares addresses, not contents: a parsed part must be a view into the input at the given
// offset, and end within it.
bool StandsAt(ByteSpan part, ByteSpan whole, std::size_t offset) {
  return part.data() == whole.data() + offset && offset + part.size() <= whole.size();
}

void ParseInnerHeaders(ByteSpan body) {
  const ControlBlockPacket block = ParseControlBlockPacket(body);
  if (block.fault != PacketFault::None) return;
  Check(StandsAt(block.body, body, kControlBlockHeaderSize));
  const ChannelPacket packet = ParseChannelPacket(block.body);
  if (packet.fault == PacketFault::None) Check(StandsAt(packet.payload, block.body, kChannelHeaderSize));
}

}  // namespace

void Fuzz(ByteSpan input) {
  ByteReader reader(input);
  // A size of zero would never advance through the stream, so it counts as one.
  const std::size_t pieceSize = std::max<std::size_t>(reader.ReadU8().value_or(0), 1);
  // Reading the sizes as signed also brings in negative ones: byte 255 becomes -1.
  const auto expected = static_cast<std::int8_t>(reader.ReadU8().value_or(1));
  const auto largest = static_cast<std::int16_t>(reader.ReadU16().value_or(0));
  const ByteSpan stream = reader.Rest();

  const Outcome whole = Assemble({expected, largest}, stream, stream.size());
  // How the stream is cut must not matter: the same bytes in small pieces give the same packets
  // and the same end.
  Check(Assemble({expected, largest}, stream, pieceSize) == whole);
  for (const Bytes& body : whole.bodies) {
    // Walks through the stream again, skipping one transport header before each body, to show that
    // the bodies came out in order and unchanged.
    Check(reader.Skip(kTransportHeaderSize) && AsText(TakeUpTo(reader, body.size())) == AsText(body));
    ParseInnerHeaders(body);
  }
}

}  // namespace qx::test
