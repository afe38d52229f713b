// The attribute ids of requests and replies. A value is a text without its NUL unless noted: "number" is four
// big-endian bytes, "decimal" a number written as text.
#pragma once

#include <cstdint>

#include "QxAgentAPI.h"

namespace qx {

// A reply may carry any other id as well.
enum class Attr : std::int32_t {
  VariableName = 140,
  VariableValue = 141,
  VariableWord2 = 142,  // number
  ConfigKind = 143,
  ConfigData = QX_ATTR_CONFIG_DATA,  // an object's name in a request, one of its properties in a reply
  MonitoringData = 145,
  FirstAuthorizationText = 146,
  SecondAuthorizationText = 147,
  ManagementCommand = 148,  // decimal
  ManagementData = 149,
  Realm150 = 150,
  Session153 = 153,                           // number
  AuthTime = QX_ATTR_AUTH_TIME,               // number
  LastAccessTime = QX_ATTR_LAST_ACCESS_TIME,  // number
  RequestedName = 157,
  AgentTime = 159,  // decimal
  TunnelFirstText = 161,
  TunnelSecondText = 162,
  TunnelThirdText = 163,
  TunnelPayload = 164,                  // bytes
  AgentTimeZone = 165,                  // decimal
  Management166 = 166,                  // decimal
  AgentKey190 = QX_ATTR_AGENT_KEY_190,  // bytes, like the other keys
  AgentKey191 = QX_ATTR_AGENT_KEY_191,
  AgentKey192 = QX_ATTR_AGENT_KEY_192,
  AgentKey193 = QX_ATTR_AGENT_KEY_193,
  ManagementSeq = 199,  // decimal
  AgentName = QX_ATTR_AGENT_NAME,
  Resource201 = 201,
  Resource202 = 202,
  Realm203 = 203,
  Realm204 = 204,
  SessionId = QX_ATTR_SESSION_ID,
  BinaryCredential = 206,  // bytes
  Credentials207 = 207,
  ClientAddress = QX_ATTR_CLIENT_ADDRESS,
  SessionSpec = QX_ATTR_SESSION_SPEC,
  UserName = QX_ATTR_USER_NAME,
  Password = 211,
  Method = 212,  // number
  Resource217 = 217,
  UserDn = QX_ATTR_USER_DN,
  Realm219 = 219,  // decimal
  Realm220 = 220,
  TransactionId = 221,
  Credentials222 = 222,
  IdleTimeout = QX_ATTR_IDLE_TIMEOUT,  // number
  MaxTimeout = QX_ATTR_MAX_TIMEOUT,    // number
};

constexpr Attr IdOf(const QxAttribute& record) { return static_cast<Attr>(record.id); }

}  // namespace qx
