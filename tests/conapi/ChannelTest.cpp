// The traffic on channels, through the C API and over real connections.
#include <future>

#include "tests/conapi/ChannelFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/System.h"

namespace qx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Channels = ChannelFixture;

// Three headers precede the payload: 10 bytes of transport, 19 of control block and 19 of channel.
// Each length field counts its own header and what follows it. Five bytes of payload, such as
// "12345" or "reply", give 53 (0x35), then 43 (0x2b), then 24 (0x18).
TEST_F(Channels, TheHeadersOnTheWire) {
  const auto [handle, hello] = Open();
  const std::string provider = Format("%08x", hello.provider);
  const auto expectHeader = [&](const ServicePacket& packet, const std::string& channelFields) {
    EXPECT_EQ(ToHex(packet.header), ToHex(FromHex("0101 00000035 00000000"
                                                  "0101 0000002b 000000000000000000" +
                                                  provider + "0101 00000018" + channelFields)));
  };
  expectHeader(hello, "04 00000000 00000000 00000000");

  // Transaction ids count up from zero. After the type byte come four zero bytes, the id and the
  // timeout.
  for (const std::string id : {"00000000", "00000001"}) {
    // Execute blocks until its response is in, and this thread plays the service meanwhile. A
    // deferred launch would not start before get(), so Take() would find no request.
    auto outcome = std::async(std::launch::async, Execute, handle, "12345", 0x01020304);
    expectHeader(first.Take(), "01 00000000" + id + "01020304");
    // "ok" has two bytes, so the lengths are 50 (0x32), 40 (0x28) and 21 (0x15). Type 03 makes
    // Execute put "!" before the text.
    first.Send(0, FromHex("0101 00000032 00000000 0101 00000028 000000000000000000" + provider +
                          "0101 00000015 03 00000000" + id + "00000000 6f6b"));
    EXPECT_EQ(outcome.get(), "!ok");
  }

  // Here the service starts the transaction. Its id 0xa1b2c3d4 is the 2712847316 in the event, and
  // the responses must carry it back.
  first.Send({.provider = hello.provider,
              .type = ServicePacket::Transaction,
              .id = 0xa1b2c3d4,
              .timeout = 70,
              .payload = "?"});
  EXPECT_THAT(Events(handle, 1), ElementsAre("transaction 2712847316 within 70: ?"));
  std::string text = "reply";
  QxConApiBuffer buffer = BufferOf(text);
  // Flag 0 sends type 02, while 1 and 2 both send type 03: the flag is a truth value and is not
  // copied to the wire.
  for (const auto& [flag, type] : {std::pair<std::uint8_t, std::string>{0, "02"}, {1, "03"}, {2, "03"}}) {
    const QxConApiTransactionResult response{&buffer, flag};
    EXPECT_TRUE(Qx_ConApi_SendResponse(handle, 0xa1b2c3d4, &response, nullptr));
    const ServicePacket packet = first.Take();
    expectHeader(packet, type + "00000000 a1b2c3d4 00000000");
    EXPECT_EQ(packet.payload, "reply");
  }
  Qx_ConApi_CloseChannel(handle);
}

TEST_F(Channels, ChannelsToOneServiceShareAConnectionUntilTheLastCloses) {
  const OpenChannel a = Open();
  // The name differs from the service's in case alone, and the count below must stay at one
  // connection.
  const OpenChannel b = Open("FIRST");
  const OpenChannel elsewhere = Open("second");
  EXPECT_EQ(first.AcceptedConnections(), 1);

  // Sent in the opposite order to the reads below, so the messages must be sorted by provider id
  // and not by turn. An empty message still counts as an event.
  first.Send(b.Message("for b"));
  first.Send(a.Message(""));
  EXPECT_THAT(Events(a.handle, 1), ElementsAre(""));
  EXPECT_THAT(Events(b.handle, 1), ElementsAre("for b"));

  Qx_ConApi_CloseChannel(a.handle);
  // b keeps the connection up, so this packet does arrive, but the provider it names is gone.
  // Dropping it must not disturb the message behind it.
  first.Send(a.Message("too late"));
  first.Send(b.Message("still here"));
  EXPECT_THAT(Events(b.handle, 1), ElementsAre("still here"));
  EXPECT_TRUE(trace.Shows(
      Format("Control block; no provider found with id=%u. Dropping the packet.", a.address.provider)));

  Qx_ConApi_CloseChannel(b.handle);
  EXPECT_TRUE(Eventually([&] { return first.OpenConnections() == 0; }));
  // Closing a channel from this side produces no "closed" event.
  EXPECT_THAT(Events(b.handle, 0), IsEmpty());
  const OpenChannel again = Open();
  // Connections are numbered from zero, so 1 is a second connection and not the closed one
  // revived.
  EXPECT_EQ(again.address.connection, 1);
  EXPECT_GT(again.address.provider, elsewhere.address.provider);
  EXPECT_THAT(Events(elsewhere.handle, 0), IsEmpty());
  Qx_ConApi_CloseChannel(again.handle);
  Qx_ConApi_CloseChannel(elsewhere.handle);
}

TEST_F(Channels, TransactionsAnsweredOutOfOrderEachGetTheirOwnResponse) {
  constexpr int kCallers = 12;
  const Handle handles[] = {Create("first"), Create("first")};
  // Threads 0 to 11 call, spread over two channels, and thread 12 plays the service. It answers
  // nothing before it holds all twelve requests, so the callers are all waiting at the same time.
  RunOnThreads(kCallers + 1, [&](int thread) {
    if (thread < kCallers) {
      const std::string request = "request " + std::to_string(thread);
      EXPECT_EQ(Execute(handles[thread % 2], request), "answer to " + request);
      return;
    }
    std::vector<ServicePacket> requests(kCallers);
    // Filled from the back, so the last request to arrive stands first and is answered first.
    std::generate(requests.rbegin(), requests.rend(), [&] { return first.Take(); });
    for (const ServicePacket& request : requests) {
      first.Send(request.Reply(ServicePacket::Response, "answer to " + request.payload));
    }
  });
  for (Handle handle : handles) Qx_ConApi_CloseChannel(handle);
}

TEST_F(Channels, ALateResponseIsNotTakenForTheNextOne) {
  Handle handle = Create("first");
  auto slow = std::async(std::launch::async, Execute, handle, "slow", 5000);
  const ServicePacket late = first.Take();
  // The timeout runs on the fake clock, which moves on until the caller gives up. Waiting for zero
  // seconds just asks whether the future is ready.
  EXPECT_TRUE(
      AdvanceClockUntil([&] { return slow.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(slow.get(), "-6");

  // Timeout 0 sets no limit: the call has to outlast the hour added below. Its request is taken
  // first, so the call is under way when the clock moves.
  auto next = std::async(std::launch::async, Execute, handle, "next", 0);
  const ServicePacket request = first.Take();
  AdvanceClock(std::chrono::hours(1));
  // This reply carries the id of the call that gave up. The trace line is awaited before the right
  // answer goes out, so the late one is handled while the second call still waits.
  first.Send(late.Reply(ServicePacket::Response, "late"));
  EXPECT_TRUE(trace.Shows("Channel; cannot process transaction response; no waiting transaction found."));
  first.Send(request.Reply(ServicePacket::Response, ""));
  EXPECT_EQ(next.get(), "");
  Qx_ConApi_CloseChannel(handle);
}

TEST_F(Channels, PacketsArriveWholeWhenSplitAtAnyByteOrJoined) {
  ASSERT_TRUE(trace.Load("orax.enableConsoleLog=1\norax.conapi.tcpip.logLevel=2"));
  const OpenChannel channel = Open();
  const Bytes packet = channel.Message("split").Encode();
  // TCP keeps no packet borders, so two quick sends could be read as one. Waiting for the trace
  // line with this length, which needs log level 2, holds back the next bytes until these are
  // read.
  const auto sendAsOneRead = [&](ByteSpan bytes) {
    first.Send(0, bytes);
    return trace.Shows(Format("TCP/IP transport; received data: len=%zu", bytes.size()));
  };
  // "split" makes a packet of 48 + 5 = 53 bytes, so cut runs from 1 to 52, through the headers and
  // the payload.
  for (std::size_t cut = 1; cut < packet.size(); ++cut) {
    ASSERT_TRUE(sendAsOneRead(ByteSpan(packet).first(cut)) && sendAsOneRead(ByteSpan(packet).subspan(cut)));
    ASSERT_THAT(Events(channel.handle, 1), ElementsAre("split")) << cut;
  }

  Bytes joined;
  // The packets have 49 + 48 + 49 = 146 bytes together. The empty text gives one of headers alone,
  // which must still be told from the packet after it.
  for (const char* text : {"a", "", "c"}) {
    std::ranges::copy(channel.Message(text).Encode(), std::back_inserter(joined));
  }
  ASSERT_TRUE(sendAsOneRead(joined));
  EXPECT_THAT(Events(channel.handle, 3), ElementsAre("a", "", "c"));
  Qx_ConApi_CloseChannel(channel.handle);
}

TEST_F(Channels, PacketsMayGrowUpToTheLimit) {
  const OpenChannel unlimited = Open();
  first.EchoTransactions();
  std::string large(3'000'000, 'x');
  // The marks hold the low byte of their position: 0, 251, 246 and so on. 251 and 256 share no
  // factor, so the marks take 256 steps to repeat, and a lost or swapped piece shows.
  for (std::size_t i = 0; i < large.size(); i += 251) large[i] = static_cast<char>(i);
  // Comparing inside EXPECT_TRUE keeps a failure from printing three million characters.
  EXPECT_TRUE(Execute(unlimited.handle, large) == large);

  // Growing takes ten bytes more than the packet.
  const OpenChannel small = Open("small");
  // With 48 bytes of headers this packet has 4134 bytes, or 4144 with the ten extra, and passes.
  // The next one has 4145 and closes the transport.
  EXPECT_EQ(Execute(small.handle, large.substr(0, 4086)), large.substr(0, 4086));
  first.Send(small.Message(large.substr(0, 4097)));
  EXPECT_THAT(Events(small.handle, 1), ElementsAre("closed -5"));
  EXPECT_TRUE(trace.Shows("Packet size over limit. Closing transport."));
  EXPECT_EQ(Execute(unlimited.handle, "unharmed"), "unharmed");
  Qx_ConApi_CloseChannel(small.handle);
  Qx_ConApi_CloseChannel(unlimited.handle);
}

TEST_F(Channels, MalformedInnerHeadersAreDroppedAndTheChannelLivesOn) {
  const char* const kBlockLength = "Control block; Received packet with invalid length. Ignoring the packet.";
  const char* const kChannelLength = "> Received packet with invalid length. Ignoring the packet.";
  // The packet for "bad" has the lengths 51, 41 and 22. 28 leaves 18 bytes for a 19-byte header,
  // 18 is less than a header, and 42 and 23 claim one byte too many. 40 leaves the channel 21
  // bytes where its own header claims 22.
  const struct {
    // Counted from the start of the packet: the transport header fills 0 to 9, the control block's
    // 10 to 28 and the channel's 29 to 47.
    std::size_t at;
    std::uint8_t value;
    const char* line;
  } kCases[] = {
      {5, 10, kBlockLength},  // an empty transport packet
      {5, 28, kBlockLength},
      {11, 2, "Control block; Received packet with incompatible protocol version. Ignoring the packet."},
      {12, 0xff, kBlockLength},
      {15, 18, kBlockLength},
      {15, 42, kBlockLength},
      {15, 19, kChannelLength},  // an empty channel packet
      {15, 40, kChannelLength},
      {29, 2, "> Received packet with incompatible version. Ignoring the packet."},
      {34, 18, kChannelLength},
      {34, 23, kChannelLength},
      {35, 5, "Channel; cannot process the received message 5, unknown message type."},
  };
  const OpenChannel channel = Open();
  for (const auto& [at, value, line] : kCases) {
    Bytes packet = channel.Message("bad").Encode();
    packet[at] = value;
    // Byte 5 is the low byte of the outer length. Cutting the packet to it keeps the stream in
    // step when a case lowers it to 10 or 28. In the other cases it is 51 and changes nothing.
    packet.resize(packet[5]);
    first.Send(0, packet);
    // This follows on the same connection, so its arrival shows that the bad packet has been
    // passed over. Take() then has to give exactly one line.
    first.Send(channel.Message("good"));
    EXPECT_THAT(Events(channel.handle, 1), ElementsAre("good")) << at;
    EXPECT_THAT(trace.Take(), ElementsAre(testing::EndsWith(line))) << at;
  }
  Qx_ConApi_CloseChannel(channel.handle);
}

TEST_F(Channels, EventsWithoutACallbackAreDropped) {
  ASSERT_TRUE(trace.Load("orax.enableConsoleLog=1\norax.conapi.logLevel=2"));
  // Value-initialised, so the callback pointers are null. The trace names the one that is missing.
  const QxConApiCallbacks none{};
  const OpenChannel withNulls = Open("first", &none);
  const OpenChannel without = Open("first", nullptr);
  EXPECT_TRUE(Qx_ConApi_RegisterReceiver(without.handle, &kCallbacks, nullptr));
  for (const OpenChannel& channel : {withNulls, without}) {
    first.Send(channel.Message("message"));
    first.Send(channel.address.Reply(ServicePacket::Transaction, "transaction"));
  }
  EXPECT_TRUE(trace.Shows("Cannot notify about incoming message, fMessageReceived is NULL."));
  EXPECT_TRUE(trace.Shows("Cannot notify about incoming transaction, fTransactionReceived is NULL."));
  EXPECT_TRUE(trace.Shows("Channel; no receiver to notify about received message."));
  EXPECT_TRUE(trace.Shows("Channel; no receiver to notify about received transaction."));
  first.DropConnections();
  EXPECT_TRUE(trace.Shows("Cannot notify about closed channel, fChannelClosed is NULL."));
  EXPECT_TRUE(trace.Shows("Channel; no receiver to notify about closed provider."));
  Qx_ConApi_CloseChannel(withNulls.handle);
  Qx_ConApi_CloseChannel(without.handle);
}

TEST_F(Channels, BadArgumentsFailAndSendNothing) {
  Handle handle = Create("first");
  std::int32_t code = 0;
  // Gives 0 for success, otherwise the code, which it resets. A call that fails without setting
  // code then shows as 0 and not as the code of the call before it.
  const auto failure = [&](bool succeeded) { return succeeded ? 0 : std::exchange(code, 0); };
  char byte = 0;
  QxConApiBuffer negative{&byte, -1};
  QxConApiBuffer noData{nullptr, 1};
  for (QxConApiBuffer* buffer : {&negative, &noData, static_cast<QxConApiBuffer*>(nullptr)}) {
    const QxConApiTransaction transaction{buffer, 0};
    const QxConApiTransactionResult response{buffer, 0};
    EXPECT_EQ(failure(Qx_ConApi_SendMessage(handle, buffer, &code)), -8);
    EXPECT_EQ(failure(Qx_ConApi_ExecuteTransaction(handle, &transaction, &code)), -8);
    EXPECT_EQ(failure(Qx_ConApi_SendResponse(handle, 1, &response, &code)), -8);
  }
  // No data with length 0 is refused for a transaction but accepted for a message.
  QxConApiBuffer empty{};
  const QxConApiTransaction emptyTransaction{&empty, 0};
  EXPECT_EQ(failure(Qx_ConApi_ExecuteTransaction(handle, &emptyTransaction, &code)), -8);
  EXPECT_EQ(failure(Qx_ConApi_ExecuteTransaction(handle, nullptr, &code)), -8);
  EXPECT_EQ(failure(Qx_ConApi_SendResponse(handle, 1, nullptr, &code)), -8);
  EXPECT_TRUE(Qx_ConApi_SendMessage(handle, &empty, nullptr));
  // The first packet the service gets is this message, so the refused calls above sent nothing.
  EXPECT_THAT(first.Take(), testing::Field(&ServicePacket::type, ServicePacket::Message));
  Qx_ConApi_CloseChannel(handle);

  for (const char* name : {"unknown", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(failure(Qx_ConApi_CreateChannel(&handle, name, &kCallbacks, &code)), -1);
    // Before the loop handle still held the closed channel, so the failed call itself has cleared
    // it.
    EXPECT_EQ(handle, nullptr);
  }
  EXPECT_EQ(failure(Qx_ConApi_CreateChannel(nullptr, "first", nullptr, &code)), -8);

  // Removes the lines of the calls above, so that the comparison at the end sees just those of the
  // null handles. Its list follows the order of the calls.
  trace.Take();
  Qx_ConApi_CloseChannel(nullptr);
  EXPECT_EQ(Send(nullptr, "x"), -8);
  EXPECT_EQ(Execute(nullptr, "x"), "-8");
  EXPECT_EQ(failure(Qx_ConApi_SendResponse(nullptr, 1, nullptr, &code)), -8);
  EXPECT_EQ(failure(Qx_ConApi_RegisterReceiver(nullptr, nullptr, &code)), -8);
  Qx_ConApi_UnregisterReceiver(nullptr);
  std::vector<std::string> lines;
  for (const char* action : {"close", "send the message", "execute transaction", "send response",
                             "register receiver", "unregister receiver"}) {
    // The empty string printed with width 33 gives the run of 33 spaces inside the message.
    lines.push_back(Format(
        "error (CONAPI ) > Channel; cannot %s - the specified channel%33shandle is invalid.", action, ""));
  }
  EXPECT_EQ(trace.Take(), lines);
}

TEST_F(Channels, ACProgramUsesTheSharedLibraryWhichTracesToItsLastLine) {
  const std::string log = trace.root.Path("trace.log");
  trace.root.Write("config/trace.conf",
                   "orax.enableFileLog=1\norax.conapi.tcpip.logLevel=2\norax.logFile=" + log);
  first.EchoTransactions();
  ChildProcess program(ProgramPath("conapi_client"), {"first", "ping"});
  EXPECT_EQ(program.ReadLine(), "ping");
  // The client returns 1 when one of its steps fails. Waiting for its end also completes the log
  // before it is read, as the line sought is written at unload.
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_THAT(Lines(ReadFile(log)), testing::Contains("(TCPIPTR) > Cleaning-up WinSock API..."));
}

}  // namespace
}  // namespace qx::test
