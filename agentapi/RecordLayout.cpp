// Agents that are already compiled rely on these sizes and offsets, on both systems. A change that breaks one
// of them breaks those agents.
#include <cstddef>

#include "QxAgentAPI.h"

static_assert(sizeof(void*) == 8 && sizeof(int) == 4, "the library's interface is defined for 64 bits only");

static_assert(sizeof(QxServerDef) == 320);
static_assert(offsetof(QxServerDef, address) == 0);
static_assert(offsetof(QxServerDef, minSocketsPerPort) == 256);
static_assert(offsetof(QxServerDef, maxSocketsPerPort) == 260);
static_assert(offsetof(QxServerDef, newSocketStep) == 264);
static_assert(offsetof(QxServerDef, requestTimeout) == 268);
static_assert(offsetof(QxServerDef, port) == 272);
static_assert(offsetof(QxServerDef, altPort1) == 276);
static_assert(offsetof(QxServerDef, altPort2) == 280);
static_assert(offsetof(QxServerDef, reserved) == 288);
static_assert(offsetof(QxServerDef, clusterSeq) == 312);

static_assert(sizeof(QxInitDef) == 536);
static_assert(offsetof(QxInitDef, version) == 0);
static_assert(offsetof(QxInitDef, hostName) == 4);
static_assert(offsetof(QxInitDef, sharedSecret) == 260);
static_assert(offsetof(QxInitDef, failover) == 516);
static_assert(offsetof(QxInitDef, serverCount) == 520);
static_assert(offsetof(QxInitDef, servers) == 528);

static_assert(sizeof(QxResourceContext) == 1024);
static_assert(offsetof(QxResourceContext, agentName) == 0);
static_assert(offsetof(QxResourceContext, attr217) == 256);
static_assert(offsetof(QxResourceContext, attr202) == 512);
static_assert(offsetof(QxResourceContext, attr201) == 768);

static_assert(sizeof(QxRealmContext) == 8580);
static_assert(offsetof(QxRealmContext, attr150) == 0);
static_assert(offsetof(QxRealmContext, attr204) == 64);
static_assert(offsetof(QxRealmContext, attr203) == 128);
static_assert(offsetof(QxRealmContext, attr219) == 384);
static_assert(offsetof(QxRealmContext, attr220) == 388);

static_assert(sizeof(QxUserCredentials) == 6416);
static_assert(offsetof(QxUserCredentials, method) == 0);
static_assert(offsetof(QxUserCredentials, userName) == 4);
static_assert(offsetof(QxUserCredentials, password) == 260);
static_assert(offsetof(QxUserCredentials, attr207) == 4356);
static_assert(offsetof(QxUserCredentials, attr222) == 5380);
static_assert(offsetof(QxUserCredentials, binaryLength) == 6404);
static_assert(offsetof(QxUserCredentials, binaryData) == 6408);

static_assert(sizeof(QxSession) == 2136);
static_assert(offsetof(QxSession, method) == 0);
static_assert(offsetof(QxSession, idleTimeout) == 4);
static_assert(offsetof(QxSession, maxTimeout) == 8);
static_assert(offsetof(QxSession, attr153) == 12);
static_assert(offsetof(QxSession, authTime) == 16);
static_assert(offsetof(QxSession, lastAccessTime) == 20);
static_assert(offsetof(QxSession, sessionId) == 24);
static_assert(offsetof(QxSession, sessionSpec) == 88);

static_assert(sizeof(QxAttribute) == 88);
static_assert(offsetof(QxAttribute, id) == 0);
static_assert(offsetof(QxAttribute, word1) == 4);
static_assert(offsetof(QxAttribute, word2) == 8);
static_assert(offsetof(QxAttribute, name) == 12);
static_assert(offsetof(QxAttribute, length) == 76);
static_assert(offsetof(QxAttribute, value) == 80);

static_assert(sizeof(QxManagementContext) == 260);
static_assert(offsetof(QxManagementContext, command) == 0);
static_assert(offsetof(QxManagementContext, data) == 4);

static_assert(sizeof(QxTunnelRequest) == 1040);
static_assert(offsetof(QxTunnelRequest, firstText) == 0);
static_assert(offsetof(QxTunnelRequest, secondText) == 256);
static_assert(offsetof(QxTunnelRequest, thirdText) == 512);
static_assert(offsetof(QxTunnelRequest, payloadLength) == 1024);
static_assert(offsetof(QxTunnelRequest, payload) == 1032);

static_assert(sizeof(QxLoggerInit) == 3096);
static_assert(offsetof(QxLoggerInit, append) == 0);
static_assert(offsetof(QxLoggerInit, localTime) == 1);
static_assert(offsetof(QxLoggerInit, rolloverCount) == 4);
static_assert(offsetof(QxLoggerInit, traceFormat) == 8);
static_assert(offsetof(QxLoggerInit, traceParam1) == 12);
static_assert(offsetof(QxLoggerInit, traceParam2) == 22);
static_assert(offsetof(QxLoggerInit, traceFile) == 2070);
