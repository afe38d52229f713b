// The inside of StandInServer.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "QxAgentTliSocketProvider.h"
#include "platform/Socket.h"
#include "tests/support/StandInServer.h"

namespace qx::test {

// What the test has told the server, and what its connections have seen.
struct StandInScript {
  using SharedHandler = std::shared_ptr<const StandInServer::Handler>;

  explicit StandInScript(StandInServer::Options given) : options(std::move(given)), secret(options.secret) {}

  const StandInServer::Options options;

  std::mutex mutex;  // guards the fields up to the atomics
  SharedHandler onRequest;
  SharedHandler onBufferLimit;
  std::string secret;
  std::uint32_t secretTime = 0;
  std::optional<std::string> previousSecret;
  std::vector<ReceivedRequest> requests;
  std::size_t requestCount = 0;

  std::atomic<StandInServer::Greeting> greeting = StandInServer::Greeting::Handshake;
  std::atomic<bool> reading = true;
  std::atomic<int> accepted = 0;
  std::atomic<int> handshakes = 0;
  std::atomic<int> open = 0;
};

// Serves one accepted socket on a thread of its own. Destruction ends the connection and the thread.
class StandInConnection {
 public:
  StandInConnection(StandInScript& script, platform::SocketHandle socket);
  ~StandInConnection();

  bool Finished() const { return finished_; }

 private:
  void Serve();
  bool Greet();
  bool ShakeHands();
  std::optional<ReceivedRequest> ReceiveRequest();
  std::optional<ByteSpan> ReceiveFrame();
  Reply Handle(const ReceivedRequest& request);
  Bytes Seal(const Reply& reply);
  bool Deliver(const Reply& reply);
  bool Send(ByteSpan bytes);
  bool PauseUntil(const std::function<bool()>& done);

  StandInScript& script_;
  const int number_;
  CQxAgentTliCryptoProvider cipher_;
  Bytes frame_;
  bool closeInOrder_ = false;

  std::mutex closing_;  // keeps an interruption apart from the close
  platform::Socket socket_;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> finished_ = false;
  std::jthread thread_;
};

}  // namespace qx::test
