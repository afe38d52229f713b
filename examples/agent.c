/*
 * An agent's whole round, in plain C: what a web-server plug-in does from its start to a user's logout.
 *
 *   example_agent HOST_REGISTRATION_FILE
 *
 * scripts/demo runs it against two stand-in policy servers. It exits with 0 only when every answer was the
 * one that their policy should give.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <winsock2.h>
#endif

#include "QxAgentAPI.h"

#define SET_TEXT(field, text) snprintf(field, sizeof(field), "%s", text)

static const char kClientAddress[] = "192.0.2.7";
static const char kOpenPage[] = "/index.html";
static const char kProtectedPage[] = "/private/report.html";

/* What an agent knows about one web request. A real one has as many at a time as it has threads. */
typedef struct Visit {
  QxResourceContext resource;
  QxRealmContext realm;
  QxSession session;
  int userCount;
  QxAttribute* user; /* what the server told about the user at the login */
} Visit;

static void Expect(bool holds, const char* step) {
  printf("%s %s\n", holds ? "  ok  " : "FAILED", step);
  if (!holds) exit(EXIT_FAILURE);
}

static const char* ValueOf(int id, int count, const QxAttribute* attributes) {
  for (int i = 0; i < count; ++i) {
    if (attributes[i].id == id) return attributes[i].value;
  }
  return "";
}

/* Once per process. The handle then serves every thread. */
static void* StartAgent(const char* hostFile, const char* agentName) {
  QxInitDef init = {0};
  void* agent = NULL;

  Expect(Qx_AgentApi_GetConfig(&init, NULL, hostFile) == QX_SUCCESS,
         "the host registration file leads to a configuration");
  for (int i = 0; i < init.serverCount; ++i) {
    printf("       policy server %s:%d\n", init.servers[i].address, (int)init.servers[i].port);
  }
  const int started = Qx_AgentApi_Init(&init, &agent);
  Qx_AgentApi_FreeServers(init.servers);
  Expect(started == QX_SUCCESS && Qx_AgentApi_SetDefaultAgentId(agentName, agent) == QX_SUCCESS,
         "the agent starts");
  return agent;
}

/* The first question about every web request. These servers take the action and the path in these fields. */
static int IsProtected(void* agent, Visit* visit, const char* path) {
  SET_TEXT(visit->resource.attr202, "GET");
  SET_TEXT(visit->resource.attr201, path);
  return Qx_AgentApi_IsProtected(agent, kClientAddress, &visit->resource, &visit->realm);
}

static int LogIn(void* agent, Visit* visit, const char* userName, const char* password) {
  QxUserCredentials credentials = {0};
  SET_TEXT(credentials.userName, userName);
  SET_TEXT(credentials.password, password);

  Qx_AgentApi_FreeAttributes(visit->userCount, visit->user);
  return Qx_AgentApi_Login(agent, kClientAddress, &visit->resource, &visit->realm, &credentials,
                           &visit->session, &visit->userCount, &visit->user);
}

static int Authorize(void* agent, Visit* visit) {
  int count = 0;
  QxAttribute* attributes = NULL;
  const int result = Qx_AgentApi_Authorize(agent, kClientAddress, NULL, &visit->resource, &visit->realm,
                                           &visit->session, &count, &attributes);
  Qx_AgentApi_FreeAttributes(count, attributes);
  return result;
}

static void ShowProtection(void* agent, Visit* visit) {
  puts("\nWhich pages are protected?");
  Expect(IsProtected(agent, visit, kOpenPage) == QX_NOT_PROTECTED, "/index.html is open");
  Expect(IsProtected(agent, visit, kProtectedPage) == QX_PROTECTED, "/private/report.html is protected");
  printf("       by the realm \"%s\", says %s\n", visit->realm.attr203, visit->realm.attr220);
}

static void ShowLogin(void* agent, Visit* visit) {
  puts("\nAlice logs in.");
  Expect(Authorize(agent, visit) == QX_REJECTED, "without a session she may not have the page");
  Expect(LogIn(agent, visit, "alice", "guesswork") == QX_REJECTED, "a wrong password is rejected");
  Expect(LogIn(agent, visit, "alice", "wonderland") == QX_ACCEPTED, "the right one is accepted");
  printf("       she is %s\n", ValueOf(QX_ATTR_USER_DN, visit->userCount, visit->user));
  Expect(Authorize(agent, visit) == QX_ACCEPTED, "now she may have the page");
}

/* The token would travel in a cookie. It proves who logged in; only the server knows if that still holds. */
static void ShowSingleSignOn(void* agent, const Visit* visit, const char* hostFile) {
  char token[QX_MAX_SSO_TOKEN_SIZE];
  int tokenLength = (int)sizeof(token);
  int version = 0, format = 0, count = 0;
  QxAttribute* fields = NULL;
  Visit otherVisit = {0};

  puts("\nShe moves on to another web server, with an agent of its own.");
  Expect(Qx_AgentApi_CreateSSOToken(agent, &visit->session, visit->userCount, visit->user, &tokenLength,
                                    token) == QX_SUCCESS,
         "the first agent seals her session into a token");

  void* other = StartAgent(hostFile, "other-agent");
  const int decoded =
      Qx_AgentApi_DecodeSSOToken(other, token, &version, &format, &count, &fields, 0, NULL, NULL);
  Expect(decoded == QX_SUCCESS && strcmp(ValueOf(QX_ATTR_USER_NAME, count, fields), "alice") == 0,
         "it opens the token and finds alice");
  SET_TEXT(otherVisit.session.sessionId, ValueOf(QX_ATTR_SESSION_ID, count, fields));
  SET_TEXT(otherVisit.session.sessionSpec, ValueOf(QX_ATTR_SESSION_SPEC, count, fields));
  Qx_AgentApi_FreeAttributes(count, fields);

  Expect(IsProtected(other, &otherVisit, kProtectedPage) == QX_PROTECTED &&
             Authorize(other, &otherVisit) == QX_ACCEPTED,
         "she may have the page there without a second login");
  Qx_AgentApi_UnInit(&other);
}

/* There is nothing to do for a failover: the same calls on the same handle go on working. */
static void ShowFailover(void* agent, Visit* visit) {
  const QxRealmContext before = visit->realm;

  puts("\nStop the first policy server, then press Enter.");
  (void)getchar();
  Expect(IsProtected(agent, visit, kProtectedPage) == QX_PROTECTED, "the next answer still comes");
  Expect(strcmp(visit->realm.attr220, before.attr220) != 0, "it comes from the second server");
  printf("       %s\n", visit->realm.attr220);
  Expect(Authorize(agent, visit) == QX_ACCEPTED, "her session holds there too");
}

static void ShowLogout(void* agent, Visit* visit) {
  puts("\nAlice logs out.");
  Expect(Qx_AgentApi_Logout(agent, kClientAddress, &visit->session) == QX_ACCEPTED, "her session ends");
  Expect(Authorize(agent, visit) == QX_REJECTED, "she may no longer have the page");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s HOST_REGISTRATION_FILE\n", argv[0]);
    return EXIT_FAILURE;
  }
  setvbuf(stdout, NULL, _IONBF, 0);
#ifdef _WIN32
  WSADATA winsock;
  Expect(WSAStartup(MAKEWORD(2, 2), &winsock) == 0, "WinSock starts");
#endif

  puts("A web server comes up.");
  void* agent = StartAgent(argv[1], "web-agent");
  Visit visit = {0};

  ShowProtection(agent, &visit);
  ShowLogin(agent, &visit);
  ShowSingleSignOn(agent, &visit, argv[1]);
  ShowFailover(agent, &visit);
  ShowLogout(agent, &visit);

  Qx_AgentApi_FreeAttributes(visit.userCount, visit.user);
  Expect(Qx_AgentApi_UnInit(&agent) == QX_SUCCESS, "the agent stops");
  return EXIT_SUCCESS;
}
