// A scriptable policy server on the loopback interface, for the tests, the example and the benchmark. It
// shakes hands through the library's exported accepting side, but reads and writes messages by itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "platform/Event.h"

namespace qx::test {

// Reply types.
inline constexpr std::uint8_t kAccept = 2;
inline constexpr std::uint8_t kReject = 3;

// The bytes of a 32-bit attribute value.
std::string BigEndian(std::uint32_t value);

// A request as the server decrypted it.
struct ReceivedRequest {
  using Attribute = std::pair<std::uint32_t, std::string>;  // id and value

  // The first value with that id, or an empty text.
  std::string Value(std::uint32_t id) const;

  int connection = 0;  // numbered from 0, in the order they were accepted
  std::uint8_t type = 0;
  std::uint32_t version = 0;
  std::vector<Attribute> attributes;  // none for a transact frame
  Bytes bytes;                        // the whole message
};

// What the server does about one request: a message, and optionally a way to deliver it badly.
class Reply {
 public:
  explicit Reply(std::uint8_t type);
  // These bytes as the whole message, without a header.
  static Reply Raw(ByteSpan message);

  Reply& Add(std::uint32_t id, std::string_view value, std::string_view name = {}, std::uint32_t word1 = 0,
             std::uint32_t word2 = 0);
  Reply& AddNumber(std::uint32_t id, std::uint32_t value) { return Add(id, BigEndian(value)); }
  // Puts this attribute count into the header, whatever was added.
  Reply& ClaimCount(std::uint32_t count);

  // Waits, in real time, before it sends.
  Reply& Delay(std::chrono::milliseconds delay);
  // Sends the first `frameBytes` of the frame at once, and the rest when `release` is set.
  Reply& HoldUntil(std::shared_ptr<platform::Event> release, std::size_t frameBytes = 0);
  // Sends the frame a byte at a time.
  Reply& Trickle();
  // Sends only the first `frameBytes` of the frame, then ends the connection in order.
  Reply& CutOff(std::size_t frameBytes);
  // Flips a bit of the encrypted message.
  Reply& Corrupt();
  // Sends these bytes right behind the frame, in the same write.
  Reply& FollowedBy(ByteSpan extra);

  Bytes Message() const;

 private:
  friend class StandInConnection;
  friend Reply NoReply();
  friend Reply ResetConnection();

  enum class Delivery { Whole, Trickle, CutOff, Silence, Reset };

  std::optional<std::uint8_t> type_;  // none for a raw message
  Bytes body_;
  std::uint32_t count_ = 0;
  std::optional<std::uint32_t> claimedCount_;

  Delivery delivery_ = Delivery::Whole;
  std::size_t firstBytes_ = 0;
  std::chrono::milliseconds delay_{0};
  std::shared_ptr<platform::Event> release_;
  bool corrupt_ = false;
  Bytes extra_;
};

// Keeps the connection open and never answers this request.
Reply NoReply();
Reply ResetConnection();
inline Reply CloseConnection() { return Reply(kAccept).CutOff(0); }

// Every member may be called from any thread. A handler runs on its connection's thread, many at a time.
class StandInServer {
 public:
  using Handler = std::function<Reply(const ReceivedRequest&)>;

  static constexpr char kSecret[] = "stand-in secret";

  struct Options {
    std::string secret = kSecret;
    std::uint16_t port = 0;  // 0: the system picks one
    bool rc2 = false;        // the session cipher, instead of RC4
    bool record = true;      // keep the requests for Requests()
  };

  // What a new connection meets.
  enum class Greeting {
    Handshake,
    Silence,  // accepted, and never spoken to
    Drop,     // closed after its hello
  };

  // Starts listening, or throws. Until told otherwise it accepts every request, without attributes.
  StandInServer() : StandInServer(Options{}) {}
  explicit StandInServer(const Options& options);
  ~StandInServer();

  std::uint16_t Port() const;

  // Resets every connection and refuses new ones. The port stays this server's, for Start.
  void Stop();
  void Start();
  // Resets every connection, and goes on accepting.
  void DropConnections();

  // For all requests but the buffer-limit request.
  void OnRequest(Handler handler);
  void Answer(const Reply& reply);
  // For the buffer-limit request, which is answered with 32784 at first.
  void OnBufferLimit(Handler handler);
  void SetBufferLimit(std::uint32_t limit);
  void SetGreeting(Greeting greeting);
  // From now on this is the secret, and it is pushed to an agent that proves the one before.
  void RollSecret(std::string secret, std::uint32_t time);
  // Connections take no further request off the wire, as if the server hung, until Start.
  void StopReading();

  // Buffer-limit requests are neither kept nor counted.
  std::vector<ReceivedRequest> Requests() const;
  std::size_t RequestCount() const;
  int AcceptedCount() const;
  int HandshakeCount() const;  // those that succeeded
  int OpenConnectionCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qx::test
