// IPv4 sockets for programs that speak TLI themselves, such as a server that accepts agents.
//
// A socket is a 32-bit handle, and an error is the system's code for it. On Windows the program must have
// started WinSock. One thread at a time uses an object. Each provider closes its socket when it is destroyed;
// after an assignment two of them name the same socket, and only one may be left to close it.
#ifndef QX_AGENT_TLI_SOCKET_PROVIDER_H
#define QX_AGENT_TLI_SOCKET_PROVIDER_H

#include <cstdint>

#include "QxAgentTliCryptoProvider.h"
#include "QxExport.h"
#include "QxTliBuffer.h"

constexpr unsigned int QX_TLI_NO_SOCKET = ~0U;

// What sending or receiving a frame returns in place of its length.
enum {
  QX_TLI_NO_FRAME = 0,  // the peer closed, or announced a frame that is empty or cannot be held
  QX_TLI_SOCKET_ERROR = -1,
  QX_TLI_TIMED_OUT = -2,
};

struct SHAREDSECRETINFO {
  char secret[256];  // NUL-terminated
  std::uint32_t time;
};

// What the handshake asks its callback for.
enum QxSharedSecretSelector {
  QX_SECRET_CURRENT = 0,
  QX_SECRET_ALTERNATE = 1,  // a further secret that the agent may use
  QX_SECRET_PREVIOUS = 2,   // an agent that proves this one is sent the current one
  QX_SECRET_PROVED = 3,     // only a notice, with the current record: the agent proved it or the alternate
};

// Fills `info` and returns 0. `agentName` is as the peer sent it, and nothing vouches for it yet. An empty
// secret matches no agent, so it can stand for a previous secret that does not exist.
using QxSharedSecretCallback = int (*)(void* context, const char* agentName, int selector,
                                       SHAREDSECRETINFO& info);

// Flags of the handshake.
enum : unsigned char {
  QX_HANDSHAKE_ALLOW_56_BITS = 1,  // for an agent that asks for short session keys
  QX_HANDSHAKE_USE_RC2 = 2,        // instead of RC4
};

enum QxTliHandshakeResult {
  QX_HANDSHAKE_OK = 3151,
  QX_HANDSHAKE_HELLO_NOT_RECEIVED = 3152,  // a socket error, or 10 seconds of silence
  QX_HANDSHAKE_BAD_VERSION = 3153,
  QX_HANDSHAKE_WRONG_SECRET = 3154,
  QX_HANDSHAKE_REPLY_NOT_SENT = 3155,
  QX_HANDSHAKE_CONFIRMATION_NOT_RECEIVED = 3156,
  QX_HANDSHAKE_BAD_CONFIRMATION = 3157,
  QX_HANDSHAKE_INTERNAL_ERROR = 3158,  // no memory, no entropy, or an exception from the callback
  QX_HANDSHAKE_BAD_HELLO = 3159,       // too short or too long, or the peer closed instead
  QX_HANDSHAKE_NO_CURRENT_SECRET = 3160,
  QX_HANDSHAKE_OK_SECRET_PUSHED = 3161,
};

// One connected TCP socket, which carries frames: a big-endian 32-bit length and that many bytes.
class QX_API CQxAgentTliClientSocketProvider {
 public:
  // Both take ownership of the socket. Init does not close the one before, and returns -1 for a socket that
  // has no peer.
  explicit CQxAgentTliClientSocketProvider(unsigned int socket = QX_TLI_NO_SOCKET);
  int Init(unsigned int socket);
  CQxAgentTliClientSocketProvider(const CQxAgentTliClientSocketProvider&) = delete;
  CQxAgentTliClientSocketProvider& operator=(const CQxAgentTliClientSocketProvider& other);
  ~CQxAgentTliClientSocketProvider();

  // Resets the connection: what the peer has not received yet is lost.
  void CloseConnection();
  unsigned int GetHandle() const;
  // In network byte order, and as dotted text; 0 and empty without a peer.
  std::uint32_t GetPeerPort() const { return peerPort_; }
  const char* GetPeerAddress() const { return peerAddress_; }

  // Writes the length into the 4 bytes in front of `data`, which Allocate_TLI_Buffer and a CQxTliBuffer's own
  // block provide. Returns `length`, or QX_TLI_SOCKET_ERROR.
  int SendMsg(unsigned char* data, int length);
  // Both return the frame's length or one of the three results above. The time-out applies to each wait for
  // more bytes: 0 is no limit, and a negative one does not wait at all.
  int ReceiveMsg(unsigned char* buffer, int size, int timeoutSeconds);
  int ReceiveBuffer(CQxTliBuffer& buffer, int timeoutSeconds);

  // `size` zeroed bytes with room for the length in front, or null.
  unsigned char* Allocate_TLI_Buffer(int size);
  int Free_TLI_Buffer(unsigned char* buffer);

  // The accepting side of the handshake; returns a QxTliHandshakeResult. After either success `holder` has
  // the connection's keyed cipher and `agentVersion` the agent's API version (0 when its protocol carries
  // none). After a failure, close the connection. The seed, which may be null, is mixed into the system's
  // entropy and then zeroed.
  int Handshake(void* context, QxSharedSecretCallback callback, CQxAgentTliCryptoProvider& holder,
                unsigned char* seed, int seedLength, std::int32_t& agentVersion, unsigned char flags);

 private:
  void ForgetPeer();

  std::uint32_t peerPort_ = 0;
  char peerAddress_[16] = {};
  unsigned int socket_ = QX_TLI_NO_SOCKET;
};

// A listening TCP socket. Its operations return 0, or -1 with `error` set.
class QX_API CQxAgentTliServerSocketProvider {
 public:
  CQxAgentTliServerSocketProvider();
  CQxAgentTliServerSocketProvider(const CQxAgentTliServerSocketProvider&) = delete;
  CQxAgentTliServerSocketProvider& operator=(const CQxAgentTliServerSocketProvider& other);
  ~CQxAgentTliServerSocketProvider();

  // Binds to `port` on every local address.
  int Init(int& error, unsigned short port);
  int Listen(int& error);
  // The caller owns the new socket.
  int Accept(unsigned int& socket, int& error);
  void CloseConnection();
  unsigned int GetHandle() const;

 private:
  unsigned int socket_ = QX_TLI_NO_SOCKET;
};

// A bound UDP socket. Its operations return -1, with `error` set, when they fail.
class QX_API CQxAgentTliServerUDPSocketProvider {
 public:
  CQxAgentTliServerUDPSocketProvider();
  CQxAgentTliServerUDPSocketProvider(const CQxAgentTliServerUDPSocketProvider&) = delete;
  CQxAgentTliServerUDPSocketProvider& operator=(const CQxAgentTliServerUDPSocketProvider& other);
  ~CQxAgentTliServerUDPSocketProvider();

  // Binds to `port` on every local address, and returns 0.
  int Init(int& error, unsigned short port);
  // Waits without limit for a datagram and returns its length. `address` needs room for 16 characters.
  int ReceiveMsg(int& error, void* buffer, int size, char* address, unsigned short& port);
  // `address` is dotted text. Returns `length`.
  int SendTo(int& error, void* data, int length, unsigned short port, const char* address);
  unsigned int GetHandle() const;

 private:
  unsigned int socket_ = QX_TLI_NO_SOCKET;
};

#endif
