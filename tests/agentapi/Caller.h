// An agent's arguments for every request call, each filled with a value that shows where it ends up.
// Attribute ids and type codes stand as numbers in these tests, so that they do not depend on the library's
// names.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "QxAgentAPI.h"
#include "base/Bytes.h"
#include "tests/support/StandInServer.h"
#include "tests/support/TestAgent.h"

namespace qx::test {

using Attributes = std::vector<ReceivedRequest::Attribute>;

template <typename Record>
bool IsZeroed(const Record& record) {
  return std::ranges::all_of(AsBytes(&record, sizeof(record)), [](std::uint8_t byte) { return byte == 0; });
}

class Caller {
 public:
  explicit Caller(void* agent) : handle(agent) {}
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;
  ~Caller() {
    Release();
    delete[] texts_[0];
    delete[] texts_[1];
  }

  // Frees the array, and leaves rubbish in the outputs, as a caller that never set them would.
  void Release() {
    if (array_ != variables_) Qx_AgentApi_FreeAttributes(count_, array_);
    count_ = 77;
    array_ = variables_;
  }
  bool HasNoArray() const { return count_ == 0 && array_ == nullptr; }
  Attributes Returned() const {
    Attributes returned;
    for (int i = 0; i < count_; ++i) {
      returned.emplace_back(array_[i].id, std::string(array_[i].value, array_[i].length));
    }
    return returned;
  }

  int IsProtected() { return Qx_AgentApi_IsProtected(handle, client, resource, realm); }
  int Login() {
    return Qx_AgentApi_Login(handle, client, resource, realm, credentials, session, count, array);
  }
  int ChangePassword(const char* newPassword, const char* text) {
    return Qx_AgentApi_ChangePassword(handle, client, newPassword, text, resource, realm, credentials,
                                      session, count, array);
  }
  int Logout() { return Qx_AgentApi_Logout(handle, client, session); }
  int Authorize() {
    return Qx_AgentApi_Authorize(handle, client, transaction, resource, realm, session, count, array);
  }
  int AuthorizeEx() {
    return Qx_AgentApi_AuthorizeEx(handle, client, transaction, resource, realm, session, count, array,
                                   firstText, secondText, flag);
  }
  int Audit() { return Qx_AgentApi_Audit(handle, client, transaction, resource, realm, session); }
  int UpdateAttributes() {
    return Qx_AgentApi_UpdateAttributes(handle, client, transaction, resource, realm, session, variableCount,
                                        variables, count, array);
  }
  int DoManagement() { return Qx_AgentApi_DoManagement(handle, management, count, array); }
  int Tunnel() { return Qx_AgentApi_Tunnel(handle, 0, client, transaction, resource, tunnel, count, array); }
  // Any call of the variable family, with the last two arguments of an Ex form where it has them.
  template <typename Function, typename... More>
  int Variables(Function function, More... more) {
    return function(handle, resource, sessionId, variableCount, variables, count, array, more...);
  }

  // The arguments. A test may set any to null, or change what it points to.
  void* handle;
  const char* client = "client";
  const char* transaction = "transaction";
  const char* sessionId = "given id";
  QxResourceContext* resource = &resource_;
  QxRealmContext* realm = &realm_;
  QxUserCredentials* credentials = &credentials_;
  QxSession* session = &session_;
  QxManagementContext* management = &management_;
  QxTunnelRequest* tunnel = &tunnel_;
  int variableCount = 2;
  QxAttribute* variables = variables_;
  char** firstText = &texts_[0];
  char** secondText = &texts_[1];
  std::uint8_t* flag = &flag_;
  int* count = &count_;
  QxAttribute** array = &array_;

 private:
  QxResourceContext resource_{"agent", "r217", "r202", "r201"};
  QxRealmContext realm_{"m150", "m204", "m203", 219, "m220"};
  QxUserCredentials credentials_{0x01020304, "user", "password", "c207", "c222", 3, "a\0b"};
  QxSession session_{5, 1, 2, 3, 4, 6, "id", "spec"};
  QxManagementContext management_{0xFFFFFFFE, "data"};
  QxTunnelRequest tunnel_{"one", "two", "three", 3, "x\0y"};
  char value_[4] = "red";
  QxAttribute variables_[2] = {{.word2 = 7, .name = "colour", .length = 1, .value = value_},
                               {.word2 = 8, .name = "size"}};
  char* texts_[2] = {};
  std::uint8_t flag_ = 9;
  int count_ = 77;
  QxAttribute* array_ = variables_;
};

// One caller, its handle, and the server behind that.
class CallTest : public testing::Test {
 protected:
  Attributes Sent() const { return server_.Requests().back().attributes; }

  StandInServer server_;
  TestAgent agent_{server_};
  Caller caller_{agent_.Handle()};
};

}  // namespace qx::test
