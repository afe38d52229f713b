// Both readers of frames. Input: the size of the pieces in which the stream arrives (1), a number of filler
// bytes that follow it at once, so that a frame can outgrow the first block (2), and the stream.
#include "tests/fuzz/Fuzz.h"
#include "tli/QxTliFrame.h"
#include "tli/ReplyReader.h"

namespace qx::test {
namespace {

using platform::IoStatus;

constexpr std::chrono::milliseconds kNoWait{0};
constexpr int kNoWaitSeconds = -1;
constexpr std::int32_t kLongestFrame = 66000;
constexpr std::size_t kLengthSize = 4;

// What the pool's reader must say once these bytes have arrived.
ReplyStatus Expected(ByteSpan arrived) {
  ByteReader reader(arrived);
  const auto length = reader.ReadU32();
  if (!length) return ReplyStatus::Unfinished;
  if (*length == 0 || *length > kLongestFrame || reader.Remaining() > *length) return ReplyStatus::Refused;
  return reader.Remaining() == *length ? ReplyStatus::Complete : ReplyStatus::Unfinished;
}

void ReadReply(ByteSpan stream, std::size_t pieceSize, std::size_t fillerSize) {
  LocalPair ends = LocalPair::Open();
  CQxTliBuffer buffer(kLongestFrame);
  ReplyReader reader;
  for (ByteReader unsent(stream); unsent.Remaining() > 0;) {
    const ByteSpan piece = TakeUpTo(unsent, unsent.Remaining() > fillerSize ? pieceSize : fillerSize);
    Check(ends.peer.Send(piece, kNoWait) == IoStatus::Ok);
    const ByteSpan arrived = stream.first(stream.size() - unsent.Remaining());
    const ReplyStatus status = reader.Receive(ends.library, buffer, kNoWait);
    Check(status == Expected(arrived));
    if (status == ReplyStatus::Complete) {
      Check(AsText(DataOf(buffer)) == AsText(arrived.subspan(kLengthSize)));
    }
    if (status != ReplyStatus::Unfinished) return;
  }
  ends.peer.Close();
  Check(reader.Receive(ends.library, buffer, kNoWait) == ReplyStatus::Closed);
}

void ReadFrames(ByteSpan stream) {
  LocalPair ends = LocalPair::Open();
  Check(ends.peer.Send(stream, kNoWait) == IoStatus::Ok);
  CQxTliBuffer buffer(kLongestFrame);
  for (ByteReader reader(stream);;) {
    const auto body = reader.Read(reader.ReadU32().value_or(0));
    const bool whole = body && !body->empty() && body->size() <= kLongestFrame;
    Check((QxTli_ReceiveFrame(ends.library, buffer, kNoWaitSeconds) > 0) == whole);
    if (!whole) return Check(DataOf(buffer).empty());
    Check(AsText(DataOf(buffer)) == AsText(*body));
  }
}

}  // namespace

void Fuzz(ByteSpan input) {
  ByteReader reader(input);
  const std::size_t pieceSize = std::max<std::size_t>(reader.ReadU8().value_or(0), 1);
  const std::size_t fillerSize = reader.ReadU16().value_or(0);
  std::string stream(AsText(reader.Rest()));
  stream.append(fillerSize, '.');
  ReadReply(AsBytes(stream), pieceSize, fillerSize);
  ReadFrames(AsBytes(stream));
}

}  // namespace qx::test
