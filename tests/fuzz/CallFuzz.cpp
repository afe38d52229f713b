// The exported calls over a real connection. The first byte picks a call, and the rest is the message with
// which the server answers it, under the session's cipher.
#include <memory>

#include "agentapi/AttributeArray.h"
#include "agentapi/QxAgentHandle.h"
#include "agentapi/QxAgentKeyStore.h"
#include "tests/fuzz/Fuzz.h"
#include "tests/support/TestAgent.h"

namespace qx::test {
namespace {

constexpr int kTokenRoom = 1024;

// Holds whatever a call may hand out, and frees it at the end of each input, so memory does not
// pile up over many runs. The null and zero defaults keep the cleanup valid after a call that has
// set nothing.
struct Arguments {
  ~Arguments() {
    Qx_AgentApi_FreeAttributes(count, records);
    delete[] firstText;
    delete[] secondText;
  }

  void* handle;
  QxResourceContext resource{};
  QxRealmContext realm{};
  QxUserCredentials credentials{};
  QxSession session{};
  QxManagementContext management{};
  QxTunnelRequest tunnel{};
  int count = 0;
  QxAttribute* records = nullptr;
  char* firstText = nullptr;
  char* secondText = nullptr;
  std::uint8_t flag = 0;
};

int Transact(Arguments& a) {
  // The buffer has the size that the API itself names as the largest.
  Bytes buffer(Qx_AgentApi_GetMaxTransactBufSize());
  int length = 1;
  return Qx_AgentApi_Transact(a.handle, nullptr, &length, buffer.data());
}

// The reply answers the poll for keys. Whatever keys it brings, a token made with them can be read.
int UseToken(Arguments& a) {
  // A fresh key store for each input: keys from an earlier reply would otherwise be used, and the
  // reply under test might not be asked for.
  static_cast<QxAgentHandle*>(a.handle)->keyStore = std::make_unique<QxAgentKeyStore>();
  char token[kTokenRoom];
  int length = kTokenRoom;
  if (Qx_AgentApi_CreateSSOToken(a.handle, &a.session, 0, nullptr, &length, token) != QX_SUCCESS) {
    return QX_FAILURE;
  }
  int version = 0;
  int format = 0;
  // Creating the token has changed the length, so the room is stated anew. The same array serves
  // as the token to read and as the place for the new one.
  length = kTokenRoom;
  Check(Qx_AgentApi_DecodeSSOToken(a.handle, token, &version, &format, &a.count, &a.records, 1, &length,
                                   token) == QX_SUCCESS);
  // Reported as accepted, so that the check in Fuzz also demands an accepting reply before a token
  // can be made.
  return QX_ACCEPTED;
}

// The position in the table is the number that the first input byte picks. Inserting a call in the
// middle changes the meaning of stored inputs.
constexpr int (*kCalls[])(Arguments&) = {
    [](Arguments& a) { return Qx_AgentApi_IsProtected(a.handle, "", &a.resource, &a.realm); },
    [](Arguments& a) {
      return Qx_AgentApi_Login(a.handle, "", &a.resource, &a.realm, &a.credentials, &a.session, &a.count,
                               &a.records);
    },
    [](Arguments& a) {
      return Qx_AgentApi_Authorize(a.handle, "", "", &a.resource, &a.realm, &a.session, &a.count, &a.records);
    },
    [](Arguments& a) {
      return Qx_AgentApi_AuthorizeEx(a.handle, "", "", &a.resource, &a.realm, &a.session, &a.count,
                                     &a.records, &a.firstText, &a.secondText, &a.flag);
    },
    [](Arguments& a) { return Qx_AgentApi_Logout(a.handle, "", &a.session); },
    [](Arguments& a) { return Qx_AgentApi_Audit(a.handle, "", "", &a.resource, &a.realm, &a.session); },
    [](Arguments& a) {
      return Qx_AgentApi_UpdateAttributes(a.handle, "", "", &a.resource, &a.realm, &a.session, 0, nullptr,
                                          &a.count, &a.records);
    },
    [](Arguments& a) { return Qx_AgentApi_DoManagement(a.handle, &a.management, &a.count, &a.records); },
    [](Arguments& a) {
      return Qx_AgentApi_Tunnel(a.handle, 0, "", "", &a.resource, &a.tunnel, &a.count, &a.records);
    },
    [](Arguments& a) {
      return Qx_AgentApi_GetSessionVariables(a.handle, &a.resource, "", 0, nullptr, &a.count, &a.records);
    },
    [](Arguments& a) { return Qx_AgentApi_GetAgentConfig(a.handle, "agent", &a.count, &a.records); },
    Transact,
    UseToken,
};

// Gives the server a good reply and makes a simple call, which must then be accepted. This shows
// that the agent can still be used after what the fuzzed message did.
void CheckServed(StandInServer& server, const TestAgent& agent) {
  server.Answer(Reply(kAccept));
  const QxSession session{};
  Check(Qx_AgentApi_Logout(agent.Handle(), "", &session) == QX_ACCEPTED);
}

// The question for the buffer limit is asked by a new connection.
void AnswerBufferLimit(ByteSpan message) {
  // Kept apart from the server in Fuzz, whose replies to the buffer limit question stay ordinary.
  // The agent is new for each input, since a standing connection would not ask again. Whatever the
  // answer was, the logout must work.
  static StandInServer server({.record = false});
  server.OnBufferLimit([reply = Reply::Raw(message)](const ReceivedRequest&) { return reply; });
  CheckServed(server, TestAgent(server));
}

}  // namespace

void Fuzz(ByteSpan input) {
  // Both live on across inputs to save the cost of connecting. The agent is constructed last and
  // so destroyed first, while its server still exists.
  static StandInServer server({.record = false});
  static const TestAgent agent(server);
  // One byte for the choice and at least one for the message, so message[0] exists below.
  if (input.size() < 2) return;
  // The 13 table entries and the buffer limit make 14 choices: byte 12 uses a token, 13 and 27
  // answer the buffer limit, and 14 starts again with the first entry.
  const std::size_t call = input[0] % (std::size(kCalls) + 1);
  const ByteSpan message = input.subspan(1);
  if (call == std::size(kCalls)) return AnswerBufferLimit(message);

  server.Answer(Reply::Raw(message));
  Arguments arguments{agent.Handle()};
  const int result = kCalls[call](arguments);
  // A call may only report acceptance if the server's message began with it. Any other outcome is
  // a positive code, or a failure that leaves no records behind.
  Check(result != QX_ACCEPTED || message[0] == kAccept);
  Check(result > 0 || (result == QX_FAILURE && !arguments.records));
  for (const QxAttribute& record : RecordsOf(arguments.count, arguments.records)) Check(record.value);
  // A bad reply fails its own call only.
  if (result == QX_FAILURE) CheckServed(server, agent);
}

}  // namespace qx::test
