/*
 * Carries packets over a TCP connection, with sends on the caller's thread and receiving on a
 * thread of its own. Create connects and starts that thread if there is a receiver; otherwise
 * RegisterReceiver starts it later. The thread feeds the assembler and passes each complete body
 * to the receiver. A failed send or a broken stream ends in NotifyClosed, which closes the
 * transport and then tells the receiver. stateLock_ guards the state, socket_, receiver_ and
 * thread_, and is released before a send, a callback or a wait for the thread.
 */
#include "conapi/transport/QxTCPIPTransport.h"

#include <limits>
#include <utility>

#include "base/NoThrow.h"
#include "conapi/PacketHeaders.h"
#include "conapi/QxTrace.h"
#include "conapi/transport/QxWinSockInit.h"

using namespace qx::conapi;
using qx::platform::IoStatus;
using qx::platform::Socket;

namespace qxtcpiptr {
namespace {

using Result = QxTCPIPTransport::Result;

constexpr const TraceCodes& kTrace = kTcpIpTrace;

// Closing is left to the last holder of the shared socket, be it the transport, a sender or the
// receiver thread. So the socket is not closed while one of them still uses it.
struct TracedSocket : Socket {
  ~TracedSocket() {
    if (!Close()) QxTrace_Write(kTrace.closing, "An error occured while closing the socket");
  }
};

}  // namespace

QxTCPIPTransport::QxTCPIPTransport(std::chrono::milliseconds sendStallLimit)
    : sendStallLimit_(sendStallLimit) {
  QxWinSockInit::Instance();
}

QxTCPIPTransport::~QxTCPIPTransport() { Close(); }

// ---- Opening and closing

Result QxTCPIPTransport::Init(const qxtrapi::QxTransportConf& conf, Receiver receiver) {
  // The cast below is valid only for a configuration of this type.
  if (conf.GetType() != qxtrapi::kTcpIpTransportType) {
    return Fail(kTrace, Result::WrongType, "TCP/IP; Cannot create transport - invalid configuration.");
  }
  return Create(static_cast<const QxTCPIPTransportConf&>(conf), std::move(receiver));
}

Result QxTCPIPTransport::Create(const QxTCPIPTransportConf& conf, Receiver receiver) {
  QxTrace_Write(kTrace.startUp, "TCP/IP; creating...");
  const CQxAutoLock lock(stateLock_);
  if (state_ == State::Open) return Result::Ok;
  if (state_ == State::Closed) return Fail(kTrace, Result::Closed, "TCP/IP; transport is closed.");

  conf_ = conf;
  if (!qx::NoThrow([&] { assembler_.emplace(conf.GetExpectedPacketSize(), conf.GetMaxPacketSize()); })) {
    return Fail(kTrace, Result::SystemError, "TCP/IP; failed to allocate the default receive buffer.");
  }
  SharedSocket socket = std::make_shared<TracedSocket>();
  // A failure up to here leaves state_ at New, so Init can be called again. The local socket is
  // then dropped, and closed with it.
  if (const Result result = Connect(*socket); result != Result::Ok) return result;

  // An expired receiver does not replace one that RegisterReceiver stored before the transport was
  // opened.
  if (!receiver.expired()) receiver_ = std::move(receiver);
  // The thread may run before Create is done, but it needs stateLock_ to deliver a packet or a
  // closure. The receiver is therefore not called before state_ is Open.
  if (!receiver_.expired() && StartReceiverThread(socket) != Result::Ok) return Result::SystemError;
  socket_ = std::move(socket);
  state_ = State::Open;
  QxTrace_Write(kTrace.startUp, "TCP/IP; created.");
  return Result::Ok;
}

Result QxTCPIPTransport::Connect(Socket& socket) const {
  if (!socket.Open(Socket::Kind::Stream)) {
    return Fail(kTrace, Result::SystemError, "TCP/IP; an error occured while creating a socket.");
  }
  socket.SetDontLinger(conf_.GetDontLinger());
  socket.SetNoDelay(conf_.GetNoDelay());

  const char* host = conf_.GetHost();
  const auto address = qx::platform::ResolveHost(host);
  if (!address) {
    QxTrace_Format(kTrace.error, "TCP/IP; failed to resolve %s to IP address.", host);
    return Result::UnknownHost;
  }

  const std::uint32_t port = conf_.GetPort();
  QxTrace_Format(kTrace.startUp, "TCP/IP transport; connecting to %s:%d", host, static_cast<int>(port));
  // Cut to 16 bits, a larger number would name somebody else's port.
  if (port > std::numeric_limits<std::uint16_t>::max() ||
      !socket.Connect({*address, static_cast<std::uint16_t>(port)})) {
    QxTrace_Format(kTrace.error, "TCP/IP; an error occured while connecting to %s:%d.", host,
                   static_cast<int>(port));
    return Result::ConnectFailed;
  }
  return Result::Ok;
}

Result QxTCPIPTransport::StartReceiverThread(const SharedSocket& socket) {
  std::unique_ptr<QxThread> thread;
  qx::NoThrow([&] {
    // Through `self` the thread keeps the transport alive, so dropping the last outside reference
    // does not end a running connection; Close does. `held` is moved out, because a share left in
    // the lambda would keep the socket open after ReceiverThread has reset its own.
    thread = std::make_unique<QxThread>(
        [self = shared_from_this(), held = socket]() mutable { self->ReceiverThread(std::move(held)); });
  });
  if (!thread || thread->Start() != QxThread::StartResult::Started) {
    receiver_.reset();
    return Fail(kTrace, Result::SystemError, "TCP/IP; Error while starting the receiver thread.");
  }
  thread_ = std::move(thread);
  return Result::Ok;
}

Result QxTCPIPTransport::RegisterReceiver(Receiver receiver) {
  QxTrace_Write(kTrace.startUp, "TCP/IP; registering receiver...");
  const CQxAutoLock lock(stateLock_);
  // A running thread looks the receiver up for each packet, so it goes over to the new one without
  // a restart.
  receiver_ = std::move(receiver);
  // A new transport has nothing to read yet; Create starts its thread.
  return state_ == State::Open && !thread_ ? StartReceiverThread(socket_) : Result::Ok;
}

void QxTCPIPTransport::UnregisterReceiver() {
  QxTrace_Write(kTrace.startUp, "TCP/IP; unregistering receiver...");
  const CQxAutoLock lock(stateLock_);
  receiver_.reset();
}

void QxTCPIPTransport::Close() {
  bool first = false;
  bool mustWait = false;
  {
    const CQxAutoLock lock(stateLock_);
    // Later calls skip the closing but still wait for the thread. The receiver thread must not
    // wait for itself: when it closes the transport, thread_ stays for a later Close from another
    // thread. Receive has no timeout, so the flag alone would not end it; hence the Interrupt.
    first = state_.exchange(State::Closed) != State::Closed;
    mustWait = thread_ && !thread_->IsCurrent();
    if (mustWait) stopRequested_ = true;
    if (first) QxTrace_Write(kTrace.closing, "TCP/IP transport; closing transport...");
    if (socket_) std::exchange(socket_, nullptr)->Interrupt();
  }
  if (mustWait) AwaitReceiverThread();
  if (first) QxTrace_Write(kTrace.closing, "TCP/IP transport; closed.");
}

void QxTCPIPTransport::AwaitReceiverThread() {
  QxTrace_Write(kTrace.closing, "TCP/IP transport; waiting for the receiver thread to finish...");
  threadGate_.Shut();
  std::unique_ptr<QxThread> finished;
  // The thread object is moved out under the lock but destroyed after its release. The thread
  // takes stateLock_ itself in Deliver and NotifyClosed, so waiting for it with the lock held
  // could deadlock.
  if (threadGate_.Drain(CallGate::Waiting::Yielding)) {
    const CQxAutoLock lock(stateLock_);
    finished = std::move(thread_);
  }
  finished.reset();
  QxTrace_Write(kTrace.closing, "TCP/IP transport; waiting is over. return status = ");
}

void QxTCPIPTransport::NotifyClosed(Result reason) {
  {
    const CQxAutoLock lock(stateLock_);
    // The flag is set before Close is called. When a failed send gets here, Close waits for the
    // receiver thread, whose own NotifyClosed then returns at once, and the receiver is told only
    // once, with the reason of the send.
    if (std::exchange(closureNotified_, true)) return;
  }
  Close();

  std::shared_ptr<qxtrapi::QxPacketReceiver> receiver;
  {
    const CQxAutoLock lock(stateLock_);
    // Taking the receiver out under the lock and calling it afterwards lets it call back into the
    // transport, which is closed by then.
    receiver = std::exchange(receiver_, {}).lock();
  }
  if (receiver) {
    qx::NoThrow([&] { receiver->OnTransportClosed(*this, reason); });
  } else {
    QxTrace_Write(kTrace.warning, "Cannot notify not-initialized receiver.");
  }
}

// ---- Sending

Result QxTCPIPTransport::SendPacket(qx::MutableByteSpan buffer, std::uint32_t offset, std::uint32_t length) {
  QxTrace_Write(kTrace.sending, "TCP/IP transport; sending packet...");
  // This reading only serves to give an early answer. The transport may be closed right after it,
  // in which case Write finds no socket.
  const State state = state_;
  if (state == State::Closed) {
    return Fail(kTrace, Result::Closed,
                "TCP/IP transport; error while sending the packet: the transport is closed.");
  }
  if (state == State::New) {
    return Fail(kTrace, Result::NotOpen,
                "TCP/IP transport; error while sending the packet: the transport is not initialized.");
  }

  qx::Bytes spare;
  // The packet may lie in `spare`, which therefore has to live until the write is over. A failure
  // here has sent nothing, so the connection stays open.
  const auto packet = WithRoomInFront(buffer, offset, length, kTransportHeaderSize, spare);
  if (!packet) return Result::SystemError;
  WriteTransportHeader(*packet, static_cast<std::uint16_t>(conf_.GetVersion()));
  if (Write(*packet)) return Result::Ok;

  QxTrace_Write(kTrace.error, "TCP/IP transport; an unknown error occured while sending a packet.");
  NotifyClosed(Result::SystemError);
  return Result::SystemError;
}

bool QxTCPIPTransport::Write(qx::ByteSpan packet) {
  SharedSocket socket;
  {
    const CQxAutoLock lock(stateLock_);
    // The copy keeps the socket alive without the lock, so Close can interrupt it while a send is
    // blocked.
    socket = socket_;
  }
  if (!socket) return false;

  const CQxAutoLock lock(sendLock_);
  if (brokenOff_) return false;
  // Once a send has failed, part of a packet may be out. If 40 of 100 bytes were sent, the peer
  // would take the first 60 bytes of the next packet for the rest. So the mark stays, and later
  // sends fail at once. sendLock_ keeps packets from mixing.
  brokenOff_ = socket->Send(packet, sendStallLimit_) != IoStatus::Ok;
  return !brokenOff_;
}

// ---- Receiving

void QxTCPIPTransport::ReceiverThread(SharedSocket socket) {
  QxTrace_Write(kTrace.receiving, "TCP/IP transport; receiver thread started.");
  if (const CallGate::Pass pass{threadGate_}) {
    const Result reason = ReceiveUntilStopped(*socket);
    // The thread gives up its socket and its buffer before the receiver hears of the closure. The
    // pass is held until NotifyClosed has returned.
    socket.reset();
    assembler_.reset();
    if (reason != Result::Ok) NotifyClosed(reason);
  }
  QxTrace_Write(kTrace.receiving, "TCP/IP transport; receiver thread finished.");
}

Result QxTCPIPTransport::ReceiveUntilStopped(Socket& socket) {
  Result reason = Result::Ok;
  // A stop request is seen only between rounds, after the packets that were already complete have
  // been delivered. It leaves the reason at Ok, for which ReceiverThread sends no notice.
  while (reason == Result::Ok && !stopRequested_) {
    reason = ReceiveMore(socket);
    if (reason == Result::Ok) reason = DeliverPackets();
  }
  return reason;
}

Result QxTCPIPTransport::ReceiveMore(Socket& socket) {
  QxTrace_Write(kTrace.receiving, "TCP/IP transport; receiving...");
  // Room is not empty here, as this is either the first round or one after Next has asked for
  // more. An orderly shutdown by the peer and a socket error differ only in the trace; both end as
  // Closed.
  const auto [status, size] = socket.Receive(assembler_->Room(), qx::platform::kNoTimeout);
  const bool failed = status != IoStatus::Ok && status != IoStatus::Closed;
  QxTrace_Format(kTrace.receiving, "TCP/IP transport; received data: len=%d",
                 failed ? -1 : static_cast<int>(size));
  if (status == IoStatus::Ok) {
    assembler_->Commit(size);
    return Result::Ok;
  }
  QxTrace_Write(kTrace.receiving, failed ? "TCP/IP transport; Socket error."
                                         : "TCP/IP transport; shutdown sequence initiated.");
  return Result::Closed;
}

Result QxTCPIPTransport::DeliverPackets() {
  using Status = PacketAssembler::Status;
  for (;;) {
    const auto [status, body] = assembler_->Next();
    switch (status) {
      // The break leaves only the switch, so the loop goes on to the next packet. If one read
      // brought three packets and half a fourth, three are delivered before Incomplete ends the
      // round.
      case Status::Complete: Deliver(body); break;
      case Status::Incomplete:
        QxTrace_Write(kTrace.receiving, "TCP/IP transport; incomplete packet detected.");
        return Result::Ok;
      case Status::NeedMore: return Result::Ok;
      case Status::BadVersion:
        return Fail(kTrace, Result::BadStream, "Received packet with incompatible protocol version.");
      case Status::BadLength:
        return Fail(kTrace, Result::BadStream, "Packet size below header size. Closing transport.");
      case Status::OverLimit:
        return Fail(kTrace, Result::BadStream, "Packet size over limit. Closing transport.");
      case Status::NoMemory:
        return Fail(kTrace, Result::BadStream, "Packet size too big and alloc failed. Closing transport.");
    }
  }
}

void QxTCPIPTransport::Deliver(qx::ByteSpan body) {
  QxTrace_Format(kTrace.receiving, "Packet: ver=%d.%d len=%d", kHeaderVersion >> 8, kHeaderVersion & 0xFF,
                 static_cast<int>(kTransportHeaderSize + body.size()));
  std::shared_ptr<qxtrapi::QxPacketReceiver> receiver;
  {
    const CQxAutoLock lock(stateLock_);
    // The strong reference keeps the receiver alive during the call, which is made without the
    // lock so that it can send or close from there. The body lies in the assembler's buffer, so
    // the receiver must copy what it wants to keep. An exception from it costs this packet only,
    // and receiving goes on.
    receiver = receiver_.lock();
  }
  if (!receiver) {
    QxTrace_Write(kTrace.error, "Can not notify not-initialized receiver.");
  } else if (!qx::NoThrow([&] { receiver->OnPacketReceived(body, *this); })) {
    QxTrace_Write(kTrace.error, "Error occured while notifying the receiver.");
  }
}

}  // namespace qxtcpiptr
