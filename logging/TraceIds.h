// What a trace is filed under and what it can hold. docs/logging.md lists the names that operators see.
#pragma once

#include <cstdint>

namespace qx {

// The high sixteen bits tell the components apart.
enum class TraceComponent : std::uint32_t {
  Init = 0x3010000,  // also the fetching of configuration objects
  UnInit = 0x3020000,
  IsProtected = 0x3030000,
  Login = 0x3040000,
  ChangePassword = 0x3050000,
  Validate = 0x3060000,
  Logout = 0x3070000,
  Authorize = 0x3080000,
  Audit = 0x3090000,
  FreeAttributes = 0x30a0000,
  UpdateAttributes = 0x30b0000,
  GetSessionVariables = 0x30c0000,
  SetSessionVariables = 0x30d0000,
  DelSessionVariables = 0x30e0000,
  Tunnel = 0x30f0000,
  GetConfig = 0x3100000,
  DoManagement = 0x3110000,
  GetSingleUseCookie = 0x3120000,
  SetSingleUseCookie = 0x3130000,
  DelSingleUseCookie = 0x3140000,

  RequestEngine = 0x4010000,
  Cluster = 0x4020000,  // also the time base
  Server = 0x4030000,
  ConnectionService = 0x4050000,
  Statistics = 0x4060000,
};

enum class TraceField : std::int32_t {
  // Filled in for every record that has them.
  Message = 0,
  Source = 1,
  Reserved2 = 2,  // these five are always -1
  Reserved3 = 3,
  Reserved4 = 4,
  Reserved5 = 5,
  Reserved6 = 6,
  Function = 7,
  ReturnCode = 8,

  UserName = 9,
  Realm = 12,  // the realm's attr203 once more
  AgentName = 16,
  TransactionId = 18,
  RealmAttr150 = 20,
  Address = 26,  // a server's host; in a call's arguments the client address, then the resource's attr217
  Port = 27,
  ResourceAttr201 = 38,
  ResourceAttr202 = 39,
  RealmAttr203 = 40,

  State = 41,
  ClusterId = 42,
  Count = 43,  // of clusters, a cluster's servers, a server's open connections, or a queue's entries
  FreeCount = 44,
  BusyCount = 45,
  AverageResponse = 46,
  CurrentThroughput = 47,
  MinThroughput = 48,
  MaxThroughput = 49,
  MinActive = 50,
};

}  // namespace qx
