/*
 * Checks how messages travel over a connected pair of sockets as frames: a length of 4 bytes,
 * highest byte first, and then the body. The exact readers take one frame and leave what follows
 * in the socket. ReplyReader instead keeps its progress between calls, so that a reply can arrive
 * in pieces, and refuses bytes beyond the frame. Most tests write raw bytes at the server's end of
 * a Stream and read them at the client's end into its one buffer.
 */
#include <gtest/gtest.h>

#include <future>

#include "tests/support/Helpers.h"
#include "tests/support/SocketPair.h"
#include "tli/QxTliFrame.h"
#include "tli/ReplyReader.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using platform::IoStatus;
using platform::kNoTimeout;

// No two stretches of it are alike, so a piece in the wrong place shows.
Bytes Body(std::size_t size) {
  Bytes body(size);
  // The shifts bind tighter than the XOR. The low byte alone would repeat after 256 bytes; with i
  // >> 8 mixed in, index 0 gives 0 but index 256 gives 1.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(i ^ i >> 8 ^ i >> 16);
  return body;
}

struct Stream : SocketPair {
  // Returns once the client can read them.
  void Deliver(ByteSpan bytes) {
    server.Send(bytes, kNoTimeout);
    // Without this wait a Poll that follows could look before the bytes have crossed, and report
    // less than was sent.
    client.WaitReadable(kNoTimeout);
  }
  void Deliver(std::string_view digits) { Deliver(FromHex(digits)); }

  // Await and Poll share the reader and the buffer, so either can finish a frame that the other
  // began. Poll takes what is there and does not wait.
  ReplyStatus Await() { return reader.Receive(client, buffer, kNoTimeout); }
  ReplyStatus Poll() { return reader.Receive(client, buffer, 0ms); }

  CQxTliBuffer buffer;
  ReplyReader reader;
};

TEST(Frame, IsSentBehindItsLength) {
  Stream stream;
  unsigned char* const body = QxTli_AllocateBuffer(3);
  // The other two bytes are left as the allocation made them; the bytes compared at the end show
  // that they are zero.
  body[0] = 'a';
  EXPECT_EQ(QxTli_SendFrame(stream.client, body, 3), 3);
  EXPECT_EQ(QxTli_SendFrame(stream.client, body, 0), 0);
  EXPECT_EQ(QxTli_SendFrame(stream.client, body, -1), -1);
  char letter = 'b';
  stream.buffer.Serialize(letter);
  EXPECT_EQ(SendFrame(stream.client, stream.buffer, kNoTimeout), IoStatus::Ok);
  // A buffer attached to the caller's memory lacks the space that SendFrame needs in front of the
  // body, so it is refused before anything is sent.
  CQxTliBuffer attached(&letter, 1);
  EXPECT_EQ(SendFrame(stream.client, attached, kNoTimeout), IoStatus::Failed) << "it has no hidden bytes";
  stream.client.Close();
  EXPECT_EQ(QxTli_SendFrame(stream.client, body, 3), -1);
  QxTli_FreeBuffer(body);

  Bytes wire;
  // The client is closed, so this loop ends at the end of the stream. Only the three successful
  // sends may have left bytes: 7, 4 and 5 of them.
  for (std::uint8_t byte = 0; QxTli_RecvWithTimeout(stream.server, &byte, 1, 0) == 1;) wire.push_back(byte);
  EXPECT_EQ(wire, FromHex("00000003 610000  00000000  00000001 62"));
}

TEST(Frame, SendingGivesUpOnAPeerThatDoesNotRead) {
  Stream stream;
  stream.buffer.SetSize(1 << 20, CQxTliBuffer::ZeroData);
  stream.buffer.SetDataLength(1 << 20);
  IoStatus status = IoStatus::Ok;
  // How much the system takes in before a send blocks varies, so megabytes are sent until one send
  // times out. The bound of 1000 ends the test if none does.
  for (int i = 0; i < 1000 && status == IoStatus::Ok; ++i) {
    status = SendFrame(stream.client, stream.buffer, 50ms);
  }
  EXPECT_EQ(status, IoStatus::TimedOut);
}

TEST(Frame, TheExactReaderLeavesTheNextFrameAlone) {
  Stream stream;
  // Nothing has been sent yet: a time-out of -1 does not wait, and -2 reports that time ran out.
  EXPECT_EQ(QxTli_ReceiveFrame(stream.client, stream.buffer, -1), -2);
  stream.Deliver("00000002 6162  00000003 636465  00000004 66676869");

  EXPECT_EQ(QxTli_ReceiveFrame(stream.client, stream.buffer, 0), 2);
  EXPECT_EQ(AsText(DataOf(stream.buffer)), "ab");
  char raw[] = "....";
  EXPECT_EQ(QxTli_ReceiveFrameRaw(stream.client, raw, 3, 30), 3);
  // The frame of 4 bytes does not fit into 3. The remaining dot also shows that the earlier frame
  // was stored without a terminator.
  EXPECT_EQ(QxTli_ReceiveFrameRaw(stream.client, raw, 3, 30), 0) << "a byte too long";
  EXPECT_STREQ(raw, "cde.");
}

TEST(Frame, TheExactReaderReportsWhatIsNoFrame) {
  enum class Then { Nothing, Close, Interrupt };
  const struct {
    const char* bytes;
    Then then;
    // The length fffffffe is -2 when read as signed, and must give 0 rather than be taken for the
    // time-out's -2. 00009c41 is 40001, one above the limit set below.
    int result;
  } kCases[] = {
      {"00000000", Then::Nothing, 0},     {"fffffffe", Then::Nothing, 0},
      {"00009c41", Then::Nothing, 0},     {"0000", Then::Close, 0},
      {"00000002 61", Then::Close, 0},    {"00000002 61", Then::Interrupt, -1},
      {"00000002 61", Then::Nothing, -2},
  };
  for (const auto& test : kCases) {
    Stream stream;
    stream.buffer.SetMaxAllowedSize(40000);
    // Old content makes the last check meaningful: the reader has to empty the buffer even when it
    // fails.
    stream.buffer.Serialize(3, "old", false);
    stream.Deliver(test.bytes);
    if (test.then == Then::Close) stream.server.Close();
    if (test.then == Then::Interrupt) stream.client.Interrupt();
    // Only the case that is meant to time out gets a short limit; 30 seconds keep a slow machine
    // from changing the other results.
    const int timeout = test.result == -2 ? 1 : 30;
    EXPECT_EQ(QxTli_ReceiveFrame(stream.client, stream.buffer, timeout), test.result) << test.bytes;
    EXPECT_EQ(stream.buffer.GetDataLength(), 0) << test.bytes;
  }

  Stream stream;
  stream.Deliver("00000001 61");
  EXPECT_EQ(QxTli_ReceiveFrameRaw(stream.client, nullptr, 100, 0), 0) << "there is nowhere to put it";
}

TEST(Frame, BothReadersTakeFramesOfAnySize) {
  Stream stream;
  // The sizes lie just below, at and just above 32784, at twice that, and far beyond it.
  for (const std::size_t size : {1, 32783, 32784, 32785, 65568, 1'000'000}) {
    SCOPED_TRACE(size);
    const Bytes body = Body(size);
    for (const bool exact : {true, false}) {
      stream.buffer.SetSize(0, CQxTliBuffer::NoInit);
      // The sender needs its own thread, since a large body blocks it until somebody reads. The
      // future waits for it at the end of each round.
      const auto sent =
          std::async(std::launch::async, [&] { return CopyAndSendFrame(stream.server, body, 30s); });
      if (exact) {
        ASSERT_EQ(QxTli_ReceiveFrame(stream.client, stream.buffer, 0), static_cast<int>(size));
      } else {
        ASSERT_EQ(stream.Await(), ReplyStatus::Complete);
      }
      EXPECT_TRUE(std::ranges::equal(DataOf(stream.buffer), body));
    }
  }
}

TEST(ReplyReader, ResumesAfterATimeOutAtEveryByte) {
  Stream stream;
  // Single bytes would otherwise be held back and joined by the system, which would slow the test.
  stream.server.SetNoDelay(true);
  for (const char* text : {"late", "next"}) {
    // Silent means that not one byte of a reply has come; from the first byte on it is Unfinished.
    // The second round shows that a completed frame leaves the reader ready for another.
    EXPECT_EQ(stream.reader.Receive(stream.client, stream.buffer, 10ms), ReplyStatus::Silent);
    const Bytes frame = FromHex("00000004" + ToHex(AsBytes(text)));
    for (std::size_t i = 0; i < frame.size(); ++i) {
      stream.Deliver(ByteSpan(frame).subspan(i, 1));
      ASSERT_EQ(stream.Poll(), i + 1 < frame.size() ? ReplyStatus::Unfinished : ReplyStatus::Complete) << i;
    }
    EXPECT_EQ(AsText(DataOf(stream.buffer)), text);
  }
}

TEST(ReplyReader, DoesNotResumeIntoABufferThatLostTheStart) {
  Stream stream;
  stream.Deliver("00000006 61");
  ASSERT_EQ(stream.Poll(), ReplyStatus::Unfinished);
  stream.buffer.SetSize(0, CQxTliBuffer::NoInit);
  // These 5 bytes are just what the 6-byte body still lacks. A reader that only counted would call
  // the frame complete although its first byte is gone.
  stream.Deliver("00000001 62");
  EXPECT_EQ(stream.Poll(), ReplyStatus::Failed);
}

TEST(ReplyReader, RefusesBadLengthsAndBytesBeyondTheFrame) {
  for (const char* bytes : {"00000000", "80000001 61", "00009c41", "00000001 61 00"}) {
    Stream stream;
    stream.buffer.SetMaxAllowedSize(40000);
    stream.Deliver(bytes);
    EXPECT_EQ(stream.Await(), ReplyStatus::Refused) << bytes;
  }

  Stream brimful;
  brimful.server.SetNoDelay(true);
  // The length 00008010 is 32784, one more than the bytes sent with it. Polling goes on until all
  // of them are in the buffer.
  brimful.Deliver("00008010" + ToHex(Bytes(32783)));
  ASSERT_TRUE(Eventually(
      [&] { return brimful.Poll() != ReplyStatus::Unfinished || brimful.buffer.GetDataLength() == 32783; }));
  // The first byte completes the frame and the second is one too many, arriving when the reader
  // has just one byte left to take.
  brimful.Deliver("00 00");
  EXPECT_EQ(brimful.Await(), ReplyStatus::Refused);
}

TEST(ReplyReader, TellsHowAConnectionEnded) {
  Stream closed;
  closed.Deliver("00000002 61");
  closed.server.Close();
  EXPECT_EQ(closed.Await(), ReplyStatus::Closed);

  Stream interrupted;
  auto status = std::async(std::launch::async, [&] { return interrupted.Await(); });
  // This may happen before or during the wait on the other thread; the result has to be the same.
  interrupted.client.Interrupt();
  EXPECT_EQ(status.get(), ReplyStatus::Failed);
}

}  // namespace
}  // namespace qx::test
