// What holds for every request call, from one table: its request on the wire, its results, its required
// arguments and its traces.
#include <functional>
#include <map>
#include <ostream>

#include "agentapi/SingleUseCookies.h"
#include "platform/Calendar.h"
#include "tests/agentapi/Caller.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TraceCapture.h"

namespace qx::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAreArray;

// Sets one of a caller's pointers to null.
using Omission = std::function<void(Caller&)>;
template <typename... Member>
std::vector<Omission> Required(Member... members) {
  return {[members](Caller& caller) { caller.*members = nullptr; }...};
}

enum class Reads { TypeOnly, Fields, Array };

struct Call {
  std::string name;  // as it is traced, without the prefix
  std::uint32_t component;
  std::function<int(Caller&)> ex;
  std::function<int(Caller&)> plain;  // if it has that form too
  int type;
  Attributes wire;
  std::vector<int> results;  // for the reply types 2, 3, 4 and 5
  Reads reads;
  std::vector<Omission> required;
  std::vector<int> tracedFields;
  bool plainTakesTransaction = false;
};

void PrintTo(const Call& call, std::ostream* out) { *out << call.name; }

template <typename List>
List Join(std::initializer_list<List> parts) {
  List all;
  for (const List& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Attributes kOrigin = {{208, "client"}, {221, "transaction"}};
const Attributes kResource = {{200, "agent"}, {217, "r217"}, {201, "r201"}, {202, "r202"}};
const Attributes kRealmAndSession = {{204, "m204"}, {205, "id"}, {209, "spec"}};
const Attributes kLoginWire = Join(
    {kOrigin,
     kResource,
     kRealmAndSession,
     {{212, "\1\2\3\4"}, {210, "user"}, {211, "password"}, {207, "c207"}, {222, "c222"}, {206, "a\0b"s}}});
const Attributes kVariableNames = {{221, "transaction"}, {200, "agent"}, {205, "given id"},  {140, "colour"},
                                   {142, "\0\0\0\7"s},   {140, "size"},  {142, "\0\0\0\x8"s}};
const Attributes kVariableValues = {{221, "transaction"}, {200, "agent"}, {205, "given id"},
                                    {140, "colour"},      {141, "red"},   {142, "\0\0\0\7"s},
                                    {140, "size"},        {141, ""},      {142, "\0\0\0\x8"s}};

const std::vector<int> kRealmFields = {18, 26, 16, 26, 38, 39, 20, 40, 12};
const std::vector<int> kLoginFields = Join({kRealmFields, {9}});
const std::vector<Omission> kLoginNeeds = Required(&Caller::resource, &Caller::realm, &Caller::credentials,
                                                   &Caller::session, &Caller::count, &Caller::array);

constexpr std::int64_t kNow = 0x1'8000'0001;  // only the low half is sent, with a sign

// The password is from tests/vectors/change_password.py.
Attributes ChangePasswordWire() {
  Attributes wire = kLoginWire;
  std::ranges::find(wire, 211U, &ReceivedRequest::Attribute::first)->second =
      "Lm3av+18AEm6R4ZScEtChQAAAAEAAAABAAAARwAAAAMAAAADAAAACHBhc3N3b3JkAAAABAAAAANuZXcAAAAGAAAABG5vdGU=";
  return wire;
}

Call VariableCall(std::string name, std::uint32_t component, int type, const Attributes& wire,
                  decltype(&Qx_AgentApi_GetSessionVariablesEx) ex,
                  decltype(&Qx_AgentApi_GetSessionVariables) plain = nullptr) {
  Call call{.name = std::move(name),
            .component = component,
            .ex = [ex](Caller& c) { return c.Variables(ex, c.transaction, nullptr); },
            .type = type,
            .wire = wire,
            .results = {1, 2, -1, 4},
            .reads = Reads::Array,
            .required = Required(&Caller::sessionId, &Caller::variables, &Caller::count, &Caller::array),
            .tracedFields = {18, 16, 26, 38, 39}};
  if (plain) call.plain = [plain](Caller& c) { return c.Variables(plain); };
  return call;
}

std::vector<Call> AllCalls() {
  return {
      {.name = "IsProtected",
       .component = 0x3030000,
       .ex =
           [](Caller& c) {
             return Qx_AgentApi_IsProtectedEx(c.handle, c.client, c.resource, c.realm, c.transaction,
                                              nullptr);
           },
       .plain = &Caller::IsProtected,
       .type = 9,
       .wire = Join({kOrigin, kResource}),
       .results = {1, 2, -1, -1},
       .reads = Reads::Fields,
       .required = Required(&Caller::resource, &Caller::realm),
       .tracedFields = kRealmFields},
      {.name = "Login",
       .component = 0x3040000,
       .ex =
           [](Caller& c) {
             return Qx_AgentApi_LoginEx(c.handle, c.client, c.resource, c.realm, c.credentials, c.session,
                                        c.count, c.array, c.transaction, nullptr);
           },
       .plain = &Caller::Login,
       .type = 1,
       .wire = kLoginWire,
       .results = {1, 2, 3, -1},
       .reads = Reads::Array,
       .required = kLoginNeeds,
       .tracedFields = kLoginFields},
      {.name = "Validate",
       .component = 0x3060000,
       .ex =
           [](Caller& c) {
             return Qx_AgentApi_ValidateEx(c.handle, c.client, c.resource, c.realm, c.credentials, c.session,
                                           0, c.count, c.array, c.transaction, nullptr);
           },
       .plain =
           [](Caller& c) {
             return Qx_AgentApi_Validate(c.handle, c.client, c.resource, c.realm, c.credentials, c.session, 0,
                                         c.count, c.array);
           },
       .type = 11,
       .wire = Join({kLoginWire, {{212, "\0\0\0\0"s}}}),
       .results = {1, 2, 3, -1},
       .reads = Reads::Array,
       .required = kLoginNeeds,
       .tracedFields = kLoginFields},
      {.name = "ChangePassword",
       .component = 0x3050000,
       .ex =
           [](Caller& c) {
             return Qx_AgentApi_ChangePasswordEx(c.handle, c.client, "new", "note", c.resource, c.realm,
                                                 c.credentials, c.session, c.count, c.array, c.transaction,
                                                 nullptr);
           },
       .plain = [](Caller& c) { return c.ChangePassword("new", "note"); },
       .type = 1,
       .wire = ChangePasswordWire(),
       .results = {1, 2, 3, -1},
       .reads = Reads::Array,
       .required = kLoginNeeds,
       .tracedFields = kLoginFields},
      {.name = "Logout",
       .component = 0x3070000,
       .ex =
           [](Caller& c) {
             return Qx_AgentApi_LogoutEx(c.handle, c.client, c.session, c.transaction, nullptr);
           },
       .plain = &Caller::Logout,
       .type = 2,
       .wire = Join({kOrigin, {{205, "id"}, {209, "spec"}, {212, "\0\0\0\5"s}}}),
       .results = {1, 2, -1, -1},
       .reads = Reads::TypeOnly,
       .required = Required(&Caller::session),
       .tracedFields = {18, 26}},
      {.name = "Authorize",
       .component = 0x3080000,
       .ex = &Caller::AuthorizeEx,
       .plain = &Caller::Authorize,
       .type = 10,
       .wire = Join({{{212, "\0\0\0\5"s}}, kOrigin, kResource, kRealmAndSession}),
       .results = {1, 2, -1, 4},
       .reads = Reads::Array,
       .required = Required(&Caller::resource, &Caller::realm, &Caller::session, &Caller::count,
                            &Caller::array, &Caller::firstText, &Caller::secondText, &Caller::flag),
       .tracedFields = kRealmFields,
       .plainTakesTransaction = true},
      {.name = "Audit",
       .component = 0x3090000,
       .ex =
           [](Caller& c) {
             return Qx_AgentApi_AuditEx(c.handle, c.client, c.transaction, c.resource, c.realm, c.session,
                                        nullptr);
           },
       .plain = &Caller::Audit,
       .type = 5,
       .wire = Join({kOrigin, kResource, {{150, "m150"}}, kRealmAndSession}),
       .results = {1, 2, -1, -1},
       .reads = Reads::Fields,
       .required = Required(&Caller::resource, &Caller::realm, &Caller::session),
       .tracedFields = kRealmFields,
       .plainTakesTransaction = true},
      {.name = "UpdateAttributes",
       .component = 0x30b0000,
       .ex =
           [](Caller& c) {
             return Qx_AgentApi_UpdateAttributesEx(c.handle, c.client, c.transaction, c.resource, c.realm,
                                                   c.session, c.variableCount, c.variables, c.count, c.array,
                                                   nullptr);
           },
       .plain = &Caller::UpdateAttributes,
       .type = 6,
       .wire = Join({kOrigin, kResource, kRealmAndSession, {{157, "colour"}, {157, "size"}}}),
       .results = {1, 2, -1, -1},
       .reads = Reads::Array,
       .required = Required(&Caller::resource, &Caller::realm, &Caller::session, &Caller::variables,
                            &Caller::count, &Caller::array),
       .tracedFields = kRealmFields,
       .plainTakesTransaction = true},
      {.name = "DoManagement",
       .component = 0x3110000,
       .ex = &Caller::DoManagement,
       .type = 7,
       .wire = {{199, "0"},
                {159, "-2147483647"},
                {165, std::to_string(platform::TimeZoneSecondsWest() / 3600)},
                {166, "128"},
                {148, "-2"},
                {149, "data"}},
       .results = {1, 2, -1, -1},
       .reads = Reads::Array,
       .required = Required(&Caller::management, &Caller::count, &Caller::array)},
      {.name = "Tunnel",
       .component = 0x30f0000,
       .ex = &Caller::Tunnel,
       .type = 8,
       .wire = Join({kOrigin, kResource, {{161, "one"}, {162, "two"}, {163, "three"}, {164, "x\0y"s}}}),
       .results = {1, 2, -1, -1},
       .reads = Reads::Array,
       .required = Required(&Caller::tunnel, &Caller::count, &Caller::array),
       .tracedFields = {18, 26, 16, 26, 38, 39}},
      VariableCall("GetSessionVariables", 0x30c0000, 137, kVariableNames, Qx_AgentApi_GetSessionVariablesEx,
                   Qx_AgentApi_GetSessionVariables),
      VariableCall("SetSessionVariables", 0x30d0000, 138, kVariableValues, Qx_AgentApi_SetSessionVariablesEx,
                   Qx_AgentApi_SetSessionVariables),
      VariableCall("DeleteSessionVariables", 0x30e0000, 139, kVariableNames,
                   Qx_AgentApi_DelSessionVariablesEx, Qx_AgentApi_DelSessionVariables),
      VariableCall("GetSingleUseCookie", 0x3120000, 141, kVariableValues, Qx_AgentApi_GetSingleUseCookie),
      VariableCall("SetSingleUseCookie", 0x3130000, 142, kVariableValues, Qx_AgentApi_SetSingleUseCookie),
      VariableCall("DelSingleUseCookie", 0x3140000, 143, kVariableValues, Qx_AgentApi_DelSingleUseCookie),
  };
}

class EveryCall : public CallTest, public testing::WithParamInterface<Call> {
 protected:
  // The wire without the attributes of those ids.
  Attributes WireWithout(std::initializer_list<std::uint32_t> ids) const {
    Attributes wire = call_.wire;
    for (const std::uint32_t id : ids) {
      std::erase_if(wire, [&](const auto& sent) { return sent.first == id; });
    }
    return wire;
  }

  std::vector<TraceRecord> OwnRecords(const TraceCapture& traces) const {
    return traces.Records(static_cast<TraceComponent>(call_.component));
  }

  const Call& call_ = GetParam();
  const FrozenClock clock_{kNow};
};

TEST_P(EveryCall, SendsItsAttributesInOrder) {
  ASSERT_EQ(call_.ex(caller_), QX_ACCEPTED);
  EXPECT_EQ(server_.Requests().back().type, call_.type);
  EXPECT_EQ(server_.Requests().back().version, 0x600U);
  EXPECT_THAT(Sent(), ElementsAreArray(call_.wire));

  Caller anonymous(agent_.Handle());
  anonymous.client = anonymous.transaction = nullptr;
  ASSERT_EQ(call_.ex(anonymous), QX_ACCEPTED);
  EXPECT_THAT(Sent(), ElementsAreArray(WireWithout({208, 221})));

  if (!call_.plain) return;
  Caller plain(agent_.Handle());
  ASSERT_EQ(call_.plain(plain), QX_ACCEPTED);
  EXPECT_EQ(server_.Requests().back().type, call_.type);
  EXPECT_THAT(Sent(), ElementsAreArray(call_.plainTakesTransaction ? call_.wire : WireWithout({221})));
}

TEST_P(EveryCall, TurnsEachReplyIntoItsResult) {
  const auto typed = [](std::uint8_t type) { return Reply(type).Add(999, "extra"); };
  const int unreadable = call_.reads == Reads::TypeOnly ? 1 : -1;
  const struct {
    const char* what;
    Reply reply;
    int result;
  } cases[] = {
      {"type 2", typed(2), call_.results[0]},
      {"type 3", typed(3), call_.results[1]},
      {"type 4", typed(4), call_.results[2]},
      {"type 5", typed(5), call_.results[3]},
      {"type 0", typed(0), -1},
      {"the request's own type 1", typed(1), -1},
      {"half a header", Reply::Raw(Bytes(19, 2)), -1},
      {"a count beyond the data", typed(2).ClaimCount(2), unreadable},
      {"a count beyond any memory", typed(2).ClaimCount(0x7FFFFFFF), unreadable},
      {"a negative count", typed(2).ClaimCount(0xFFFFFFFF), unreadable},
  };
  for (const auto& [what, reply, result] : cases) {
    SCOPED_TRACE(what);
    server_.Answer(reply);
    Caller caller(agent_.Handle());
    EXPECT_EQ(call_.ex(caller), result);
    if (call_.reads != Reads::Array) continue;
    if (result < 0 || (result == QX_DEFERRED && call_.name == "Authorize")) {
      EXPECT_TRUE(caller.HasNoArray());
    } else {
      EXPECT_EQ(caller.Returned(), (Attributes{{999, "extra"}}));
    }
  }
}

TEST_P(EveryCall, SendsNothingWithoutItsRequiredArguments) {
  for (const Omission& omit : call_.required) {
    Caller caller(agent_.Handle());
    omit(caller);
    EXPECT_EQ(call_.ex(caller), QX_FAILURE);
    caller.handle = nullptr;
    EXPECT_EQ(call_.ex(caller), QX_NO_HANDLE);
  }
  EXPECT_EQ(server_.RequestCount(), 0U);

  Caller caller(nullptr);
  EXPECT_EQ(call_.ex(caller), QX_NO_HANDLE);
  EXPECT_EQ(caller.HasNoArray(), call_.reads == Reads::Array);
  EXPECT_STREQ(caller.session->sessionSpec, "spec");
  EXPECT_STREQ(caller.realm->attr203, "m203");
}

TEST_P(EveryCall, TracesItsEntryItsArgumentsAndItsResult) {
  const std::string function = "Qx_AgentApi_" + call_.name;
  const std::map<int, std::string> kValues = {{9, "user"},  {12, "m203"}, {16, "agent"}, {18, "transaction"},
                                              {20, "m150"}, {38, "r201"}, {39, "r202"},  {40, "m203"}};
  TraceRecord::Fields arguments;
  for (const int field : call_.tracedFields) {
    // The address field holds the client's address, and the resource's after the agent's name.
    const bool afterAgent = !arguments.empty() && arguments.back().second == "agent";
    arguments.emplace_back(static_cast<TraceField>(field), field != 26  ? kValues.at(field)
                                                           : afterAgent ? "r217"
                                                                        : "client");
  }

  server_.Answer(Reply(kReject));
  TraceCapture traces;
  ASSERT_EQ(call_.ex(caller_), QX_REJECTED);
  const std::vector<TraceRecord> records = OwnRecords(traces);
  ASSERT_EQ(records.size(), arguments.empty() ? 2U : 3U);
  EXPECT_EQ(records.front().Message(), "Enter function " + function);
  EXPECT_EQ(records[records.size() - 2].Further(), arguments);
  EXPECT_EQ(records.back().Message(), "Leave function " + function);
  EXPECT_EQ(records.back().Field(TraceField::ReturnCode), "2");

  traces.Clear();
  Caller withoutHandle(nullptr);
  call_.ex(withoutHandle);
  EXPECT_EQ(OwnRecords(traces).back().Field(TraceField::ReturnCode).value_or("none"),
            call_.name == "Audit" ? "none" : "-3");
}

INSTANTIATE_TEST_SUITE_P(, EveryCall, testing::ValuesIn(AllCalls()), testing::PrintToStringParamName());

}  // namespace
}  // namespace qx::test
