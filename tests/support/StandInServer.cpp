/*
 * Runs the listening side of a scriptable server. One acceptor thread turns each accepted socket
 * into a StandInConnection with its own thread, and the public methods steer these connections
 * through the script they share. Start and Stop take turns under one mutex, while another guards
 * the list of connections. Between Stop and Start the port stays bound, so the server can come
 * back at the same address.
 */
#include "tests/support/StandInServer.h"

#include <list>
#include <stdexcept>
#include <utility>

#include "tests/support/StandInConnection.h"

namespace qx::test {
namespace {

constexpr int kBacklog = 4096;
constexpr std::uint32_t kDefaultBufferLimit = 32784;

}  // namespace

struct StandInServer::State {
  explicit State(const Options& options) : script(options), port(options.port) {}

  // A socket that is bound but does not listen refuses connections, and keeps others from taking the port.
  bool Bind() {
    return listener.Open(platform::Socket::Kind::Stream) && listener.Bind({platform::kLoopbackAddress, port});
  }

  void AcceptConnections() {
    // Stop interrupts the listener, which ends this wait with another status and so the loop. A
    // failed accept only skips that client.
    while (listener.WaitReadable(platform::kNoTimeout) == platform::IoStatus::Ok) {
      const platform::SocketHandle socket = listener.Accept();
      if (socket == platform::kNoSocket) continue;
      const std::lock_guard lock(connectionsMutex);
      // Finished connections are cleared away only when the next one arrives. Their threads are at
      // their end, so joining them here is brief.
      connections.remove_if([](const StandInConnection& connection) { return connection.Finished(); });
      connections.emplace_back(script, socket);
    }
  }

  StandInScript script;
  std::uint16_t port;

  std::mutex listenerMutex;  // serializes Start and Stop
  platform::Socket listener;
  std::thread acceptor;

  std::mutex connectionsMutex;
  // A list, because a connection's thread holds its address and it must not move. Declared after
  // the script, so that it is destroyed before what it refers to.
  std::list<StandInConnection> connections;
};

StandInServer::StandInServer(const Options& options) : state_(std::make_unique<State>(options)) {
  if (!state_->Bind()) throw std::runtime_error("the stand-in server cannot have its port");
  // Port 0 let the system choose. The chosen number is kept so that each later Bind asks for the
  // same one.
  state_->port = state_->listener.LocalEndpoint().value().port;
  // Both handlers must be in place before Start, because Handle calls them without a check.
  Answer(Reply(kAccept));
  SetBufferLimit(kDefaultBufferLimit);
  Start();
}

StandInServer::~StandInServer() { Stop(); }

std::uint16_t StandInServer::Port() const { return state_->port; }

void StandInServer::Stop() {
  const std::lock_guard lock(state_->listenerMutex);
  // A joinable acceptor is the sign of a running server, so a second Stop does nothing.
  if (!state_->acceptor.joinable()) return;
  state_->listener.Interrupt();
  state_->acceptor.join();
  state_->Bind();
  // Comes after the join, when no new connection can be added behind its back.
  DropConnections();
}

void StandInServer::Start() {
  const std::lock_guard lock(state_->listenerMutex);
  // Set before the early return, so that Start also wakes a server that StopReading has hung but
  // nobody has stopped.
  state_->script.reading = true;
  if (state_->acceptor.joinable()) return;
  if (!state_->Bind() || !state_->listener.Listen(kBacklog)) {
    throw std::runtime_error("the stand-in server cannot listen");
  }
  state_->acceptor = std::thread([this] { state_->AcceptConnections(); });
}

void StandInServer::DropConnections() {
  // Declared before the lock and so destroyed after it. The connections are joined with the mutex
  // free, and the acceptor can go on.
  std::list<StandInConnection> dropped;
  const std::lock_guard lock(state_->connectionsMutex);
  dropped.swap(state_->connections);
}

void StandInServer::OnRequest(Handler handler) {
  const std::lock_guard lock(state_->script.mutex);
  state_->script.onRequest = std::make_shared<const Handler>(std::move(handler));
}

void StandInServer::Answer(const Reply& reply) {
  OnRequest([reply](const ReceivedRequest&) { return reply; });
}

void StandInServer::OnBufferLimit(Handler handler) {
  const std::lock_guard lock(state_->script.mutex);
  state_->script.onBufferLimit = std::make_shared<const Handler>(std::move(handler));
}

void StandInServer::SetBufferLimit(std::uint32_t limit) {
  // The one little-endian number of the protocol.
  std::string value = BigEndian(limit);
  // 32784 is 0x8010, so the bytes 00 00 80 10 become 10 80 00 00.
  std::reverse(value.begin(), value.end());
  OnBufferLimit([value](const ReceivedRequest&) { return Reply(kAccept).Add(0, value); });
}

// Greet reads this once, at the start of a connection; those already past it go on unchanged.
void StandInServer::SetGreeting(Greeting greeting) { state_->script.greeting = greeting; }

void StandInServer::RollSecret(std::string secret, std::uint32_t time) {
  const std::lock_guard lock(state_->script.mutex);
  // Only one earlier secret is kept: after rolling from A to B to C, C is current, B is previous
  // and A is refused.
  state_->script.previousSecret = std::exchange(state_->script.secret, std::move(secret));
  state_->script.secretTime = time;
}

void StandInServer::StopReading() { state_->script.reading = false; }

std::vector<ReceivedRequest> StandInServer::Requests() const {
  const std::lock_guard lock(state_->script.mutex);
  // Returns a copy made under the lock, so connections may go on recording while the test looks at
  // it.
  return state_->script.requests;
}

std::size_t StandInServer::RequestCount() const {
  const std::lock_guard lock(state_->script.mutex);
  return state_->script.requestCount;
}

int StandInServer::AcceptedCount() const { return state_->script.accepted; }

int StandInServer::HandshakeCount() const { return state_->script.handshakes; }

int StandInServer::OpenConnectionCount() const { return state_->script.open; }

}  // namespace qx::test
