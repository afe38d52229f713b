// What the C API cannot show of the layers below it: their states, their own result codes and their closures.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "conapi/channel/QxChannelImpl.h"
#include "conapi/transport/QxTCPIPTransport.h"
#include "platform/Process.h"
#include "tests/conapi/RecordedTrace.h"
#include "tests/support/ChannelService.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using qxconapi::ChannelResult;
using qxconapi::QxTransaction;
using qxconspi::ProviderResult;
using qxconspi::QxChannelProvider;
using qxipcpr::QxIPCProviderConf;
using qxtcpiptr::QxTCPIPTransportConf;
using qxtrapi::QxTransport;
using qxtrapi::TransportResult;

// Counts what a transport reports. The exception checks that the transport catches it and goes on
// to the next packet. The members are atomic because a test reads them while the transport's
// thread writes.
struct TransportReceiver : qxtrapi::QxPacketReceiver {
  void OnPacketReceived(ByteSpan /*packet*/, QxTransport& /*transport*/) override {
    ++packets;
    throw std::runtime_error("must not end the receiver thread");
  }
  void OnTransportClosed(QxTransport& /*transport*/, TransportResult why) override {
    // Stored before closures is raised, so that a test that has seen the count reads the matching
    // reason.
    reason = why;
    ++closures;
  }

  std::atomic<int> packets = 0;
  std::atomic<int> closures = 0;
  std::atomic<TransportResult> reason = TransportResult::Ok;
};

class Layers : public testing::Test {
 protected:
  ~Layers() override {
    QxChannelImpl::Destroy(channel);
    QxTransport::Destroy(transport);
  }

  // port has 32 bits so that a test can pass a number beyond the 16-bit range. The last value,
  // 1000, is the largest packet size accepted.
  QxTCPIPTransportConf To(std::uint32_t port, const char* host = "127.0.0.1") {
    return {port, host, true, true, 64, 1000};
  }

  RecordedTrace trace;
  ChannelService service;
  const QxIPCProviderConf serviceConf{service.Port(), 0};
  const std::shared_ptr<TransportReceiver> receiver = std::make_shared<TransportReceiver>();
  std::shared_ptr<QxTransport> transport = QxTransport::Create(To(0));
  std::shared_ptr<QxChannelImpl> channel = QxChannelImpl::Create();
  Bytes packet = ServicePacket{.payload = "data"}.Encode();
};

TEST_F(Layers, ATransportCanBeTriedAgainUntilItIsClosed) {
  const auto send = [&] {
    // Without room in front for the header.
    return transport->SendPacket(std::span(packet).subspan(10), 0,
                                 static_cast<std::uint32_t>(packet.size() - 10));
  };
  // Bound but not listening, so connections to the port are refused, and holding it keeps other
  // programs from listening there meanwhile.
  platform::Socket notListening;
  ASSERT_TRUE(notListening.Open(platform::Socket::Kind::Stream) &&
              notListening.Bind({platform::kLoopbackAddress, 0}));

  EXPECT_EQ(send(), TransportResult::NotOpen);
  EXPECT_EQ(transport->Init(To(service.Port(), "")), TransportResult::UnknownHost);
  EXPECT_EQ(transport->Init(To(notListening.LocalEndpoint()->port)), TransportResult::ConnectFailed);
  // Cut to 16 bits this would be the service's real port, so losing the upper half would show up
  // as Ok.
  EXPECT_EQ(transport->Init(To(0x10000 + service.Port())), TransportResult::ConnectFailed);
  EXPECT_EQ(transport->Init(To(service.Port())), TransportResult::Ok);
  // An open transport answers Ok to another Init but ignores it: port 1 is not tried and the first
  // configuration stays.
  EXPECT_EQ(transport->Init(To(1)), TransportResult::Ok);
  EXPECT_TRUE(transport->GetConf().Equals(To(service.Port())));
  EXPECT_EQ(send(), TransportResult::Ok);
  EXPECT_EQ(service.Take().payload, "data");
  // The packet has 52 bytes, so 1000 bytes from offset 10 would run past its end.
  EXPECT_EQ(transport->SendPacket(packet, 10, 1000), TransportResult::SystemError);

  // Both go out before a receiver is registered and must still reach it. The count of 2 also shows
  // that the exception from the first did not end reception.
  service.Send(0, packet);
  service.Send(0, packet);
  EXPECT_EQ(transport->RegisterReceiver(receiver), TransportResult::Ok);
  EXPECT_TRUE(Eventually([&] { return receiver->packets == 2; }));
  EXPECT_TRUE(trace.Shows("Error occured while notifying the receiver."));

  // With the receiver gone before Close(), nobody is told and closures stays at zero.
  transport->UnregisterReceiver();
  transport->Close();
  EXPECT_EQ(receiver->closures, 0);
  EXPECT_EQ(send(), TransportResult::Closed);
  EXPECT_EQ(transport->Init(To(service.Port())), TransportResult::Closed);
}

TEST_F(Layers, ATransportReportsOnceWhyItClosed) {
  // These are bare headers. Size 9 is below the 10-byte header, 0x3e9 is 1001 and one over the
  // limit, and 0x3e8 is exactly 1000 and accepted. That last transport waits for its missing 990
  // bytes until the service drops the connection, so no line is expected.
  const struct {
    const char* bytes;
    TransportResult reason;
    const char* line;
  } kCases[] = {
      {"0102 0000000a 00000000", TransportResult::BadStream,
       "Received packet with incompatible protocol version."},
      {"0101 00000009 00000000", TransportResult::BadStream,
       "Packet size below header size. Closing transport."},
      {"0101 000003e9 00000000", TransportResult::BadStream, "Packet size over limit. Closing transport."},
      {"0101 000003e8 00000000", TransportResult::Closed, nullptr},
  };
  // Serves as the index of the service's newest connection and, once raised, as the number of
  // closures so far.
  int connection = 0;
  for (const auto& [bytes, reason, line] : kCases) {
    transport = QxTransport::Create(To(0));
    ASSERT_EQ(transport->Init(To(service.Port()), receiver), TransportResult::Ok);
    service.Send(connection++, FromHex(bytes));
    if (!line) service.DropConnections();
    ASSERT_TRUE(
        Eventually([&] { return receiver->closures == connection && service.OpenConnections() == 0; }));
    // The transport has closed by itself already, so this must not report a second time.
    transport->Close();
    EXPECT_EQ(receiver->closures, connection);
    EXPECT_EQ(receiver->reason, reason);
    EXPECT_TRUE(!line || trace.Shows(line));
  }
  EXPECT_EQ(receiver->packets, 0);
}

TEST_F(Layers, APeerThatStopsReadingFailsTheSend) {
  transport = std::make_shared<qxtcpiptr::QxTCPIPTransport>(50ms);
  ASSERT_EQ(transport->Init(To(service.Port()), receiver), TransportResult::Ok);
  service.StopReading();
  packet.resize(1 << 20);
  // The system buffers what is sent, so the first sends may succeed though nobody reads. Repeating
  // them fills the buffers until one fails.
  TransportResult result = TransportResult::Ok;
  while (result == TransportResult::Ok) result = transport->SendPacket(packet, 10, (1 << 20) - 10);
  EXPECT_EQ(result, TransportResult::SystemError);
  // Checked without waiting: the closure has been reported by the time SendPacket returns.
  EXPECT_EQ(receiver->closures, 1);
  EXPECT_EQ(receiver->reason, TransportResult::SystemError);
}

TEST_F(Layers, OnlyEqualConfigurationsShareAConnection) {
  const QxIPCProviderConf confs[] = {serviceConf,
                                     {service.Port(), "127.0.0.1", 0, 0},
                                     {service.Port(), "localhost", 0, 0},
                                     {service.Port(), "", 100, 0},
                                     {service.Port(), "", 0, 100}};
  std::vector<std::shared_ptr<QxChannelProvider>> providers;
  std::vector<bool> sharesWithFirst;
  for (const QxIPCProviderConf& conf : confs) {
    ASSERT_EQ(providers.emplace_back(QxChannelProvider::Create(conf))->Init(conf), ProviderResult::Ok);
    sharesWithFirst.push_back(providers.back()->GetTransport() == providers.front()->GetTransport());
  }
  EXPECT_THAT(sharesWithFirst, testing::ElementsAre(true, true, false, false, false));
  for (auto& provider : providers) QxChannelProvider::Destroy(provider);
}

TEST_F(Layers, AProviderAnswersByItsState) {
  // A configuration of type 2, which a provider made from serviceConf does not take.
  struct OtherConf : qxconspi::QxChannelProviderConf {
    OtherConf() : QxChannelProviderConf(2) {}
  } const other;
  const auto provider = QxChannelProvider::Create(serviceConf);
  // 42 bytes remain: 19 for this layer's header, then 23 to send. The transport finds no 10 free
  // bytes in front of them and has to make room itself.
  const auto send = [&] {
    // With room for one of the two headers only.
    return provider->SendPacket(std::span(packet).subspan(10), 19,
                                static_cast<std::uint32_t>(packet.size() - 29));
  };

  EXPECT_EQ(channel->Init("other", 2, &other), ChannelResult::ProviderFailed);
  EXPECT_EQ(provider->Init(other), ProviderResult::WrongType);
  EXPECT_EQ(send(), ProviderResult::NotInitialized);
  EXPECT_EQ(provider->Init(serviceConf), ProviderResult::Ok);
  EXPECT_EQ(provider->Init(serviceConf), ProviderResult::Ok);
  EXPECT_EQ(send(), ProviderResult::Ok);
  // Sends the packet back as it came. The provider has no receiver, so it must drop it with a
  // trace line and stay usable.
  service.Send(service.Take());
  EXPECT_TRUE(trace.Shows("; no receiver found for incoming packet, dropping the packet."));
  provider->Close();
  EXPECT_EQ(send(), ProviderResult::Closed);
  EXPECT_EQ(provider->Init(serviceConf), ProviderResult::Closed);
  EXPECT_TRUE(Eventually([&] { return service.OpenConnections() == 0; }));
}

TEST_F(Layers, AChannelAnswersByItsState) {
  const auto expectAll = [&](ChannelResult result) {
    // Made anew for each round, because a completed transaction is refused.
    QxTransaction transaction(packet, 0);
    EXPECT_EQ(channel->SendMessage(qxconapi::QxMessage(packet)), result);
    EXPECT_EQ(channel->ExecuteTransaction(transaction), result);
    EXPECT_EQ(channel->RegisterReceiver({}), result);
  };
  service.EchoTransactions();
  expectAll(ChannelResult::NotInitialized);
  EXPECT_EQ(channel->Init("service", 1, nullptr), ChannelResult::NoConfiguration);
  ASSERT_EQ(channel->Init("service", 1, &serviceConf), ChannelResult::Ok);
  expectAll(ChannelResult::Ok);

  QxTransaction once(packet, 0);
  EXPECT_EQ(channel->ExecuteTransaction(once), ChannelResult::Ok);
  EXPECT_EQ(channel->ExecuteTransaction(once), ChannelResult::Failure);
  EXPECT_TRUE(trace.Shows("Channel; this transaction is already completed."));

  channel->Close();
  EXPECT_EQ(channel->Init("service", 1, &serviceConf), ChannelResult::Closed);
  expectAll(ChannelResult::Closed);
}

TEST_F(Layers, ClosingAChannelEndsItsWaitingTransactionsAndBlockedSends) {
  ASSERT_EQ(channel->Init("service", 1, &serviceConf), ChannelResult::Ok);
  const Bytes large(1 << 20);
  std::atomic<int> waiting = 0;
  // Threads 0 and 1 wait for answers that do not come, 2 and 3 block in their sends, and 4 closes
  // the channel. RunOnThreads can return only if Close() ends both kinds of wait.
  RunOnThreads(5, [&](int thread) {
    if (thread < 2) {
      QxTransaction transaction(packet, 0);
      EXPECT_EQ(channel->ExecuteTransaction(transaction), ChannelResult::Failure);
    } else if (thread < 4) {
      // One request taken per thread proves that both transactions are out before the service
      // stops reading. The atomic increment lets just one of the two threads see 2.
      service.Take();
      if (++waiting == 2) service.StopReading();
      ASSERT_TRUE(Eventually([&] { return waiting == 2; }));
      while (channel->SendMessage(qxconapi::QxMessage(large)) == ChannelResult::Ok) {
      }
    } else {
      EXPECT_TRUE(Eventually([&] { return service.StalledConnections() == 1; }));
      std::this_thread::sleep_for(50ms);  // for the senders to fill the socket
      channel->Close();
    }
  });
}

TEST(QxThread, RunsItsRoutineOnceAndKnowsItsId) {
  std::atomic<int> runs = 0;
  std::atomic<std::uint32_t> id = 0;
  {
    QxThread thread([&] {
      ++runs;
      id = platform::CurrentThreadId();
    });
    EXPECT_EQ(thread.Start(), QxThread::StartResult::Started);
    EXPECT_EQ(thread.Start(), QxThread::StartResult::Started);
    // The routine runs in its own time, and until it has stored its id there is nothing to
    // compare.
    ASSERT_TRUE(Eventually([&] { return id != 0; }));
    EXPECT_EQ(thread.GetThreadId(), id);
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace qx::test
