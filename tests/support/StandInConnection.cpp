/*
 * Plays the server's end of one connection on a thread of its own. After the greeting it repeats
 * one cycle: receive a frame, decrypt and parse it, ask the script's handler for a reply, then
 * encrypt and deliver that, until a step fails or the reply ends the connection. The handshake
 * comes first because it is given the cipher that the later frames go through. The script is
 * shared with the server and its other connections, so its plain fields are used under its mutex.
 */
#include "tests/support/StandInConnection.h"

#include "base/Text.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using platform::IoStatus;
using platform::kNoTimeout;

constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kFirstReadSize = 1024;
// Spare room for encrypted or decrypted output that is longer than the input. Buffers are cut to
// the length that the cipher reports.
constexpr std::size_t kCipherOverhead = 64;
constexpr std::uint8_t kTransactType = 136;
constexpr std::uint8_t kBufferLimitType = 140;

// Called from the handshake with the script as context. Returns 0 when it has filled in a secret
// and 1 when there is none to give. The lock keeps a RollSecret from changing the secrets halfway.
int LookUpSecret(void* context, const char* /*agentName*/, int selector, SHAREDSECRETINFO& info) {
  auto& script = *static_cast<StandInScript*>(context);
  const std::lock_guard lock(script.mutex);
  if (selector == QX_SECRET_CURRENT) {
    CopyCut(info.secret, script.secret);
    info.time = script.secretTime;
    return 0;
  }
  if (selector != QX_SECRET_PREVIOUS || !script.previousSecret) return 1;
  CopyCut(info.secret, *script.previousSecret);
  return 0;
}

// False for a message whose header does not describe it, which ends the connection and so fails its test.
bool Parse(ReceivedRequest& request) {
  ByteReader reader(request.bytes);
  request.type = reader.ReadU8().value_or(0);
  // A transact frame is not taken apart: it keeps just its type and its bytes.
  if (request.type == kTransactType) return true;

  reader.Skip(3);
  request.version = reader.ReadU32().value_or(0);
  // An empty optional equals no number, so a header that is too short fails here as well.
  if (reader.ReadU32() != request.bytes.size()) return false;
  const auto count = reader.ReadU32();
  if (!reader.Skip(4)) return false;
  // Ends when no further id can be read. Bytes left over, or a count that differs from the
  // attributes found, then fail the last check.
  while (const auto id = reader.ReadU32()) {
    // A missing length becomes the largest number, so that the read fails as it does for a value
    // that runs past the end.
    const auto value = reader.Read(reader.ReadU32().value_or(UINT32_MAX));
    if (!value) return false;
    request.attributes.emplace_back(*id, AsText(*value));
  }
  return reader.Remaining() == 0 && count == request.attributes.size();
}

}  // namespace

StandInConnection::StandInConnection(StandInScript& script, platform::SocketHandle socket)
    : script_(script), number_(script.accepted), socket_(socket) {
  // number_ took the count before this step, so the first connection is 0. Both counters rise
  // before the thread starts, because Serve lowers open at its end.
  ++script_.open;
  ++script_.accepted;
  thread_ = std::jthread([this] { Serve(); });
}

// The flag is set before the interruption, so that a receive that wakes up finds it. The lock is
// released at the end of this body, before thread_ is joined; held any longer, it would block
// Serve, which needs it to finish.
StandInConnection::~StandInConnection() {
  stopping_ = true;
  const std::lock_guard lock(closing_);
  socket_.Interrupt();
}

void StandInConnection::Serve() {
  for (bool going = Greet(); going;) {
    const auto request = ReceiveRequest();
    going = request && Deliver(Handle(*request));
  }
  const std::lock_guard lock(closing_);
  if (closeInOrder_) socket_.Close();
  socket_.Abort();
  --script_.open;
  // Set last, since the acceptor destroys connections that report it. The destructor then still
  // waits for closing_ and for the thread.
  finished_ = true;
}

bool StandInConnection::Greet() {
  switch (script_.greeting) {
    case StandInServer::Greeting::Handshake: return ShakeHands();
    case StandInServer::Greeting::Silence:
      while (ReceiveFrame()) continue;
      return false;
    // The hello is read first, because closing a TCP socket with unread bytes can reset the
    // connection instead of ending it in order.
    case StandInServer::Greeting::Drop: closeInOrder_ = ReceiveFrame().has_value(); return false;
  }
  return false;
}

bool StandInConnection::ShakeHands() {
  CQxAgentTliClientSocketProvider provider(socket_.Handle());
  std::int32_t agentVersion = 0;
  const unsigned char flags = script_.options.rc2 ? QX_HANDSHAKE_USE_RC2 : 0;
  const int result = provider.Handshake(&script_, LookUpSecret, cipher_, nullptr, 0, agentVersion, flags);
  // The socket stays ours: an assignment makes the provider forget it.
  provider = CQxAgentTliClientSocketProvider();

  // A pushed secret is a success too: the agent proved the previous secret and was given the
  // current one.
  if (result != QX_HANDSHAKE_OK && result != QX_HANDSHAKE_OK_SECRET_PUSHED) return false;
  ++script_.handshakes;
  return true;
}

std::optional<ReceivedRequest> StandInConnection::ReceiveRequest() {
  const auto frame = ReceiveFrame();
  if (!frame) return std::nullopt;
  ReceivedRequest request{.connection = number_, .bytes = Bytes(frame->size() + kCipherOverhead)};
  int length = static_cast<int>(frame->size());
  // The length goes in as the encrypted size and comes back as the plain size, to which the buffer
  // is then cut.
  cipher_.Decrypt(const_cast<std::uint8_t*>(frame->data()), length, request.bytes.data());
  request.bytes.resize(length);
  if (!Parse(request)) return std::nullopt;
  return request;
}

// An agent's confirmation is the only frame that it sends without awaiting an answer, and the handshake has
// taken that. So whatever arrives here belongs to one frame, and can be taken in one read.
std::optional<ByteSpan> StandInConnection::ReceiveFrame() {
  std::size_t size = kLengthSize;
  for (std::size_t received = 0; received < size;) {
    frame_.resize(std::max({frame_.size(), size, kFirstReadSize}));
    // StopReading may be called while this waits, so the flag is looked at afterwards. Bytes that
    // have come are held until Start sets it again or the destructor stops the connection.
    const auto result = socket_.Receive(MutableByteSpan(frame_).subspan(received), kNoTimeout);
    while (!script_.reading && !stopping_) std::this_thread::sleep_for(1ms);
    if (result.status != IoStatus::Ok || stopping_) return std::nullopt;
    received += result.size;
    // Until the four length bytes are in, size stays 4. A length of 20 makes it 24, so with 10
    // bytes received the loop goes on at offset 10.
    size = kLengthSize + ByteReader({frame_.data(), received}).ReadU32().value_or(0);
    if (received > size) return std::nullopt;
  }
  return ByteSpan(frame_).subspan(kLengthSize, size - kLengthSize);
}

Reply StandInConnection::Handle(const ReceivedRequest& request) {
  const bool isBufferLimit = request.type == kBufferLimitType;
  std::unique_lock lock(script_.mutex);
  // The shared pointer is copied so that the handler runs without the lock and outlives a
  // replacement made meanwhile. Under the lock, a handler that called Requests would block itself,
  // and a slow one would hold up other connections.
  const auto handler = isBufferLimit ? script_.onBufferLimit : script_.onRequest;
  if (!isBufferLimit) {
    ++script_.requestCount;
    if (script_.options.record) script_.requests.push_back(request);
  }
  lock.unlock();
  return (*handler)(request);
}

// The frame is a length, the encrypted message, and any extra bytes. The length counts only the
// encrypted message, so the extra bytes lie outside the frame that it announces.
Bytes StandInConnection::Seal(const Reply& reply) {
  Bytes message = reply.Message();
  Bytes frame(kLengthSize + message.size() + kCipherOverhead);
  int length = static_cast<int>(message.size());
  cipher_.Encrypt(message.data(), length, &frame[kLengthSize]);
  frame.resize(kLengthSize + length);
  ByteWriter(frame).WriteU32(length);
  // In the block before the last, the top bit of the last byte also spoils a CBC cipher's padding for
  // certain.
  constexpr std::size_t kBlockSize = 8;
  // With 24 encrypted bytes the frame has 28, and index 19 is the last byte of the middle block.
  // This must precede the insertion below, which moves the end.
  if (reply.corrupt_) frame[frame.size() - 1 - kBlockSize] ^= 0x80;
  frame.insert(frame.end(), reply.extra_.begin(), reply.extra_.end());
  return frame;
}

// False when the connection ends here.
bool StandInConnection::Deliver(const Reply& reply) {
  using Delivery = Reply::Delivery;
  if (reply.delivery_ == Delivery::Silence) return true;
  // closeInOrder_ is still false here, so Serve aborts the socket without closing it first.
  if (reply.delivery_ == Delivery::Reset) return false;
  if (reply.delay_ > 0ms) {
    const auto end = std::chrono::steady_clock::now() + reply.delay_;
    if (!PauseUntil([&] { return std::chrono::steady_clock::now() >= end; })) return false;
  }

  const Bytes frame = Seal(reply);
  ByteReader unsent(frame);
  // firstBytes_ is 0 unless HoldUntil or CutOff set it, and a number beyond the frame means all of
  // it.
  if (!Send(*unsent.Read(std::min(reply.firstBytes_, frame.size())))) return false;
  if (reply.release_ && !PauseUntil([&] { return reply.release_->WaitFor(0ms); })) return false;
  closeInOrder_ = reply.delivery_ == Delivery::CutOff;
  if (closeInOrder_) return false;

  // Stops one byte short, so that the last Send finishes a trickled frame just as it sends a whole
  // one.
  while (reply.delivery_ == Delivery::Trickle && unsent.Remaining() > 1) {
    if (!Send(*unsent.Read(1))) return false;
    std::this_thread::sleep_for(200us);
  }
  return Send(unsent.Rest());
}

bool StandInConnection::Send(ByteSpan bytes) { return socket_.Send(bytes, kNoTimeout) == IoStatus::Ok; }

// An agent that awaits a reply sends nothing, so anything to read means that the connection is over.
bool StandInConnection::PauseUntil(const std::function<bool()>& done) {
  while (!done()) {
    // The short wait is also the pause between two calls of done.
    if (socket_.WaitReadable(1ms) != IoStatus::TimedOut) return false;
  }
  return true;
}

}  // namespace qx::test
