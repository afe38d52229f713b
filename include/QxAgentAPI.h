/*
 * The Qx agent API: what a web-server plug-in or an application calls to consult a policy server.
 *
 * Threads.  Any number of threads may use one handle at once, each with output records of its own. The
 * exceptions are Qx_AgentApi_UnInit and Qx_AgentApi_SetDefaultAgentId, which must not overlap any other call
 * on the same handle. A thread must not be cancelled while it is inside a call. A handle does not survive a
 * fork: initialize it in the child.
 *
 * Memory.  The caller owns every record it passes. Attribute arrays and server arrays that a call hands out
 * belong to the caller, who releases them with Qx_AgentApi_FreeAttributes and Qx_AgentApi_FreeServers.
 *
 * Arguments.  A pointer is required unless its call says that it may be null; a missing one gives the call's
 * failure result. Texts end in a NUL, and a fixed field without one is read to its end.
 *
 * Windows.  The process must have started WinSock (WSAStartup) before it initializes a handle.
 */
#ifndef QX_AGENT_API_H
#define QX_AGENT_API_H

#include <stdbool.h>
#include <stdint.h>

#include "QxExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ------------------------------------------------------------------------------------------ */

/*
 * A call that asks the policy server returns QX_ACCEPTED, QX_REJECTED or one of the three negative results,
 * unless it names others. Only QX_ACCEPTED grants anything: compare with it, never with 0.
 */
enum {
  QX_SUCCESS = 0,    /* of the calls that do not report a server's answer */
  QX_FAILURE = -1,   /* a bad argument, no server to be reached, an unreadable reply, or no memory */
  QX_TIMED_OUT = -2, /* the last server tried did not answer in time */
  QX_NO_HANDLE = -3, /* the handle is null */

  QX_ACCEPTED = 1,
  QX_REJECTED = 2,
  QX_LOGIN_PENDING = 3, /* a login that the server neither accepted nor rejected */
  QX_DEFERRED = 4,      /* an authorization or a variable request that it neither accepted nor rejected */

  QX_PROTECTED = QX_ACCEPTED,
  QX_NOT_PROTECTED = QX_REJECTED
};

/* Results of Qx_AgentApi_GetHostConfig, besides QX_FAILURE for an object without a usable configuration. */
enum {
  QX_HOST_CONFIG_FROM_FILE = 0,
  QX_HOST_CONFIG_FROM_SERVER = 1,
  QX_HOST_CONFIG_REJECTED = 2,
  QX_HOST_CONFIG_FILE_NOT_READ = 5,
  QX_HOST_CONFIG_INIT_FAILED = 6,
  QX_HOST_CONFIG_REQUEST_FAILED = 7
};

/* ---- Records ------------------------------------------------------------------------------------------ */

/* Values of QxInitDef.version. From QX_API_VERSION_6 on, servers name their cluster. */
enum { QX_API_VERSION_4 = 0x400, QX_API_VERSION_5 = 0x500, QX_API_VERSION_6 = 0x600 };

enum { QX_MAX_CLUSTERS = 4096 };

/*
 * One policy server. A definition without an address, or with a count, a time-out or a port out of range, is
 * left out; a clusterSeq out of range fails Qx_AgentApi_Init.
 */
typedef struct QxServerDef {
  char address[256];         /* host name or dotted IPv4 address */
  int32_t minSocketsPerPort; /* connections opened at the start; 1 or more */
  int32_t maxSocketsPerPort; /* most connections kept; 1 or more */
  int32_t newSocketStep;     /* connections added when a request finds none free; 1 or more */
  int32_t requestTimeout;    /* seconds; 0 waits for a reply without limit, and not at all for a connection */
  int32_t port;
  int32_t altPort1; /* before version 6: used when port is 0 */
  int32_t altPort2; /* before version 6: used when both are 0 */
  void* reserved[3];
  int32_t clusterSeq; /* from version 6: the server's cluster, 1 (first choice) to QX_MAX_CLUSTERS */
} QxServerDef;

typedef struct QxInitDef {
  int32_t version;
  char hostName[256]; /* the name under which the servers know this agent's host */
  /* Plain text, "{RC2}" or "{DES3}" and the encrypted secret, or "{HF}" and the path of a host registration
   * file. Only with the last can a server roll the secret over. */
  char sharedSecret[256];
  /* From version 6: the percentage of a cluster's servers that must be up for it to be used. Before: non-zero
   * fails over from server to server, 0 spreads the requests over all of them. */
  uint32_t failover;
  int32_t serverCount;
  QxServerDef* servers;
} QxInitDef;

/* The resource that a call is about. The server alone gives meaning to the numbered texts. */
typedef struct QxResourceContext {
  char agentName[256]; /* empty: the name given to Qx_AgentApi_SetDefaultAgentId */
  char attr217[256];
  char attr202[256];
  char attr201[256];
} QxResourceContext;

/* The realm that protects a resource: filled by Qx_AgentApi_IsProtected, then passed on unchanged. */
typedef struct QxRealmContext {
  char attr150[64];
  char attr204[64];
  char attr203[256];
  int32_t attr219;
  char attr220[8192];
} QxRealmContext;

/* Empty texts are not sent. */
typedef struct QxUserCredentials {
  int32_t method;
  char userName[256];
  char password[4096];
  char attr207[1024];
  char attr222[1024];
  int32_t binaryLength; /* binaryData is sent only when this is above 0 */
  const void* binaryData;
} QxUserCredentials;

/*
 * A user's session as the server describes it; all zeros before a first login. A call that takes it without
 * const sends it, zeroes it and fills it from the reply, so keep a copy if it must outlive a failed call.
 */
typedef struct QxSession {
  int32_t method;
  int32_t idleTimeout;
  int32_t maxTimeout;
  int32_t attr153;
  int32_t authTime;
  int32_t lastAccessTime;
  char sessionId[64];
  char sessionSpec[2048];
} QxSession;

/*
 * One attribute of a reply. Unless it says otherwise, a call that returns an array of them first sets
 * *outCount to 0 and *outAttributes to null. It may hand out an array with the count 0, so always pass both
 * to Qx_AgentApi_FreeAttributes.
 */
typedef struct QxAttribute {
  int32_t id;
  int32_t word1;
  int32_t word2;
  char name[64];
  int32_t length; /* of the value, without the NUL that follows it */
  char* value;
} QxAttribute;

/* Ids that a caller meets in attribute arrays. A server may send any other. */
enum {
  QX_ATTR_CONFIG_DATA = 144,
  QX_ATTR_AUTH_TIME = 154,
  QX_ATTR_LAST_ACCESS_TIME = 155,
  QX_ATTR_AGENT_KEY_190 = 190,
  QX_ATTR_AGENT_KEY_191 = 191,
  QX_ATTR_AGENT_KEY_192 = 192,
  QX_ATTR_AGENT_KEY_193 = 193,
  QX_ATTR_AGENT_NAME = 200,
  QX_ATTR_SESSION_ID = 205,
  QX_ATTR_CLIENT_ADDRESS = 208,
  QX_ATTR_SESSION_SPEC = 209,
  QX_ATTR_USER_NAME = 210,
  QX_ATTR_USER_DN = 218,
  QX_ATTR_IDLE_TIMEOUT = 225,
  QX_ATTR_MAX_TIMEOUT = 226
};

/* The command with which the library itself polls for agent keys. */
enum { QX_MANAGEMENT_POLL = 1 };

typedef struct QxManagementContext {
  uint32_t command;
  char data[256]; /* sent with the command, and replaced when the reply carries a data text */
} QxManagementContext;

/* A request to a service on the policy server, which alone gives meaning to the texts. */
typedef struct QxTunnelRequest {
  char firstText[256];
  char secondText[256];
  char thirdText[512];
  int32_t payloadLength;
  const void* payload;
} QxTunnelRequest;

/* ---- Starting and stopping ---------------------------------------------------------------------------- */

/*
 * Makes a handle from a copy of `init` and connects to the first cluster that answers. Servers that are
 * merely unreachable do not fail the call: requests fail until one of them is back. QX_SUCCESS, or QX_FAILURE
 * with *handle null.
 */
QX_API int Qx_AgentApi_Init(const QxInitDef* init, void** handle);

/* Releases a handle and sets *handle to null, within about five seconds. QX_SUCCESS or QX_NO_HANDLE. */
QX_API int Qx_AgentApi_UnInit(void** handle);

/*
 * Sets the agent name that is sent for a resource that names none.
 * QX_SUCCESS, QX_NO_HANDLE, or QX_FAILURE for a name above 255 characters.
 */
QX_API int Qx_AgentApi_SetDefaultAgentId(const char* agentName, void* handle);

/* The update level of this API. */
QX_API int Qx_AgentApi_GetAgentApiUpdateVersion(void);

/* Both accept a null array. */
QX_API void Qx_AgentApi_FreeAttributes(int count, QxAttribute* attributes);
QX_API void Qx_AgentApi_FreeServers(QxServerDef* servers);

/* ---- Configuration ------------------------------------------------------------------------------------ */

/*
 * Fills `init`, which should start zeroed, from the file at `path`: a host registration file, a file that
 * names one, or an agent configuration file. A null or empty path reads the web agent's registry key.
 * `agentName` picks the agent in the last two cases; null or empty takes the default agent. QX_SUCCESS, after
 * which the caller frees init->servers, or QX_FAILURE.
 */
QX_API int Qx_AgentApi_GetConfig(QxInitDef* init, const char* agentName, const char* path);

/*
 * Reads a host registration file (null or empty: the one that the registry names). When that names a host
 * configuration object, fetches it from the file's servers, builds `init` from it and hands out its records.
 * One of the QX_HOST_CONFIG results or QX_FAILURE; after the first two the caller frees init->servers. The
 * last two arguments are written only when a server is asked: start with 0 and null, and always free them.
 */
QX_API int Qx_AgentApi_GetHostConfig(QxInitDef* init, const char* hostFile, int* outCount,
                                     QxAttribute** outAttributes);

/*
 * Fetches an agent configuration object as QX_ATTR_CONFIG_DATA records, one "name=value" for each value.
 * A null or empty name gives QX_NO_HANDLE.
 */
QX_API int Qx_AgentApi_GetAgentConfig(void* handle, const char* agentName, int* outCount,
                                      QxAttribute** outAttributes);

/* ---- Authentication and authorization ------------------------------------------------------------------
 * `clientAddress` and `transactionId` may be null in every call, and are then not sent. No call reads
 * `reserved`.
 */

/* Asks whether a resource is protected, and fills `realm`. QX_PROTECTED or QX_NOT_PROTECTED. */
QX_API int Qx_AgentApi_IsProtected(void* handle, const char* clientAddress, const QxResourceContext* resource,
                                   QxRealmContext* realm);
QX_API int Qx_AgentApi_IsProtectedEx(void* handle, const char* clientAddress,
                                     const QxResourceContext* resource, QxRealmContext* realm,
                                     const char* transactionId, void* reserved);

/* Presents a user's credentials, and receives the session and their attributes. Also QX_LOGIN_PENDING. */
QX_API int Qx_AgentApi_Login(void* handle, const char* clientAddress, const QxResourceContext* resource,
                             const QxRealmContext* realm, const QxUserCredentials* credentials,
                             QxSession* session, int* outCount, QxAttribute** outAttributes);
QX_API int Qx_AgentApi_LoginEx(void* handle, const char* clientAddress, const QxResourceContext* resource,
                               const QxRealmContext* realm, const QxUserCredentials* credentials,
                               QxSession* session, int* outCount, QxAttribute** outAttributes,
                               const char* transactionId, void* reserved);

/* Presents an existing session, and receives it as the server now describes it. Also QX_LOGIN_PENDING. */
QX_API int Qx_AgentApi_Validate(void* handle, const char* clientAddress, const QxResourceContext* resource,
                                const QxRealmContext* realm, const QxUserCredentials* credentials,
                                QxSession* session, int32_t validateMethod, int* outCount,
                                QxAttribute** outAttributes);
QX_API int Qx_AgentApi_ValidateEx(void* handle, const char* clientAddress, const QxResourceContext* resource,
                                  const QxRealmContext* realm, const QxUserCredentials* credentials,
                                  QxSession* session, int32_t validateMethod, int* outCount,
                                  QxAttribute** outAttributes, const char* transactionId, void* reserved);

/*
 * A login that also changes the password from that of `credentials` to `newPassword`. That and
 * `additionalText` may be null. When the three texts are too long for one message, nothing is sent and the
 * result is QX_FAILURE.
 */
QX_API int Qx_AgentApi_ChangePassword(void* handle, const char* clientAddress, const char* newPassword,
                                      const char* additionalText, const QxResourceContext* resource,
                                      const QxRealmContext* realm, const QxUserCredentials* credentials,
                                      QxSession* session, int* outCount, QxAttribute** outAttributes);
QX_API int Qx_AgentApi_ChangePasswordEx(void* handle, const char* clientAddress, const char* newPassword,
                                        const char* additionalText, const QxResourceContext* resource,
                                        const QxRealmContext* realm, const QxUserCredentials* credentials,
                                        QxSession* session, int* outCount, QxAttribute** outAttributes,
                                        const char* transactionId, void* reserved);

/* Ends a session. */
QX_API int Qx_AgentApi_Logout(void* handle, const char* clientAddress, const QxSession* session);
QX_API int Qx_AgentApi_LogoutEx(void* handle, const char* clientAddress, const QxSession* session,
                                const char* transactionId, void* reserved);

/*
 * Asks whether the session's user may have the resource. Also QX_DEFERRED, without an array; where the server
 * defers to a posted form, which this form of the call cannot pass on, the result is QX_REJECTED.
 */
QX_API int Qx_AgentApi_Authorize(void* handle, const char* clientAddress, const char* transactionId,
                                 const QxResourceContext* resource, const QxRealmContext* realm,
                                 QxSession* session, int* outCount, QxAttribute** outAttributes);

/*
 * The same with two texts that travel both ways, and no result turned into another. *firstText and
 * *secondText are null or come from `new char[]`; the call sends and releases them, unless it fails before it
 * gets to them. After QX_DEFERRED they may hold the server's texts. *flag becomes 0 after QX_DEFERRED or when
 * the second text came in non-empty, else 1.
 *
 * Whatever the two hold on return, the caller releases with `delete[]`, which must use the library's heap: on
 * Windows, that of the same C runtime DLL. Other callers, and those written in C, use Qx_AgentApi_Authorize.
 */
QX_API int Qx_AgentApi_AuthorizeEx(void* handle, const char* clientAddress, const char* transactionId,
                                   const QxResourceContext* resource, const QxRealmContext* realm,
                                   QxSession* session, int* outCount, QxAttribute** outAttributes,
                                   char** firstText, char** secondText, uint8_t* flag);

/* Reports an access that the agent granted without asking, and receives the session again. */
QX_API int Qx_AgentApi_Audit(void* handle, const char* clientAddress, const char* transactionId,
                             const QxResourceContext* resource, const QxRealmContext* realm,
                             QxSession* session);
QX_API int Qx_AgentApi_AuditEx(void* handle, const char* clientAddress, const char* transactionId,
                               const QxResourceContext* resource, const QxRealmContext* realm,
                               QxSession* session, void* reserved);

/* Fetches a user's attributes by the `name` of each `requested` record. A count below 1 names none. */
QX_API int Qx_AgentApi_UpdateAttributes(void* handle, const char* clientAddress, const char* transactionId,
                                        const QxResourceContext* resource, const QxRealmContext* realm,
                                        const QxSession* session, int requestedCount,
                                        const QxAttribute* requested, int* outCount,
                                        QxAttribute** outAttributes);
QX_API int Qx_AgentApi_UpdateAttributesEx(void* handle, const char* clientAddress, const char* transactionId,
                                          const QxResourceContext* resource, const QxRealmContext* realm,
                                          const QxSession* session, int requestedCount,
                                          const QxAttribute* requested, int* outCount,
                                          QxAttribute** outAttributes, void* reserved);

/* ---- Session variables ---------------------------------------------------------------------------------
 * Each of `variables` gives a `name`, a `word2` and, for Set, a `value` text (null: empty). A count below 1
 * names none. `resource` may be null; only its agent name is sent. Also QX_DEFERRED, with an array.
 */

QX_API int Qx_AgentApi_GetSessionVariables(void* handle, const QxResourceContext* resource,
                                           const char* sessionId, int variableCount,
                                           const QxAttribute* variables, int* outCount,
                                           QxAttribute** outAttributes);
QX_API int Qx_AgentApi_GetSessionVariablesEx(void* handle, const QxResourceContext* resource,
                                             const char* sessionId, int variableCount,
                                             const QxAttribute* variables, int* outCount,
                                             QxAttribute** outAttributes, const char* transactionId,
                                             void* reserved);
QX_API int Qx_AgentApi_SetSessionVariables(void* handle, const QxResourceContext* resource,
                                           const char* sessionId, int variableCount,
                                           const QxAttribute* variables, int* outCount,
                                           QxAttribute** outAttributes);
QX_API int Qx_AgentApi_SetSessionVariablesEx(void* handle, const QxResourceContext* resource,
                                             const char* sessionId, int variableCount,
                                             const QxAttribute* variables, int* outCount,
                                             QxAttribute** outAttributes, const char* transactionId,
                                             void* reserved);
QX_API int Qx_AgentApi_DelSessionVariables(void* handle, const QxResourceContext* resource,
                                           const char* sessionId, int variableCount,
                                           const QxAttribute* variables, int* outCount,
                                           QxAttribute** outAttributes);
QX_API int Qx_AgentApi_DelSessionVariablesEx(void* handle, const QxResourceContext* resource,
                                             const char* sessionId, int variableCount,
                                             const QxAttribute* variables, int* outCount,
                                             QxAttribute** outAttributes, const char* transactionId,
                                             void* reserved);

/* ---- Management and single-sign-on tokens ------------------------------------------------------------- */

/*
 * Polls for management commands. The array may hold the agent keys: treat it as a secret. The token calls
 * poll by themselves when their keys are older than 30 seconds.
 */
QX_API int Qx_AgentApi_DoManagement(void* handle, QxManagementContext* context, int* outCount,
                                    QxAttribute** outAttributes);

/* A token buffer of this size is never too small. */
enum { QX_MAX_SSO_TOKEN_SIZE = 5501 };

/* Which field of a token held the session. This library writes the second. */
enum { QX_TOKEN_FORMAT_SRVSESSIONSPEC = 0, QX_TOKEN_FORMAT_SPC3 = 1 };

/*
 * Seals a session, with the QX_ATTR_USER_NAME, QX_ATTR_USER_DN and QX_ATTR_CLIENT_ADDRESS among `attributes`,
 * into a token for other agents. *tokenLength is the buffer's size, and becomes the token's with its NUL.
 * QX_SUCCESS, QX_NO_HANDLE, or QX_FAILURE with the length 0: no agent key, a buffer too small, a value with a
 * TAB in it, a null value, or more than 4095 characters in all.
 */
QX_API int Qx_AgentApi_CreateSSOToken(void* handle, const QxSession* session, int attributeCount,
                                      const QxAttribute* attributes, int* tokenLength, char* token);

/*
 * Opens a token into ten records: QX_ATTR_AGENT_NAME (this handle's host name), _USER_DN, _SESSION_SPEC,
 * _SESSION_ID, _USER_NAME, _CLIENT_ADDRESS, _IDLE_TIMEOUT, _MAX_TIMEOUT, _AUTH_TIME and _LAST_ACCESS_TIME.
 * All are texts, and here `length` counts the NUL. EXPIRY IS NOT CHECKED: judge the times, or validate the
 * session.
 *
 * With `update` non-zero the token is also issued again, with the present as its last access, into
 * `newToken`; otherwise the last two arguments may be null. *newTokenLength is the buffer's size, and becomes
 * the token's with its NUL or, when the call fails because the buffer is too small, a size that is enough.
 *
 * QX_SUCCESS, QX_NO_HANDLE or QX_FAILURE. A token that does not open leaves the outputs untouched, while a
 * failed re-issue has handed out the records: start with *outAttributes null and always free it.
 */
QX_API int Qx_AgentApi_DecodeSSOToken(void* handle, const char* token, int* version, int* format,
                                      int* outCount, QxAttribute** outAttributes, int update,
                                      int* newTokenLength, char* newToken);

enum { QX_CERTIFICATE_HASH_SIZE = 20 };

/* Writes the SHA-1 digest of some bytes. QX_SUCCESS, or QX_FAILURE with `hash` unchanged. */
QX_API int Qx_AgentApi_MakeCertificateHash(const void* certificate, uint32_t length, void* hash,
                                           int hashSize);

/* ---- Services on the policy server -------------------------------------------------------------------- */

/*
 * The tunnel payload size that every server takes, and the one that all of this handle's clusters take. The
 * second is the same as the first for a null handle, and while a cluster stands by unconnected. Both leave
 * 512 bytes for the rest of the request, which long texts can exceed: the call then fails unsent.
 */
QX_API int Qx_AgentApi_GetMaxTunnelBufSize(void);
QX_API int Qx_AgentApi_GetAllowedTunnelBufSize(void* handle, uint32_t unused);

/* Sends a payload of at most the allowed size, and returns the reply's attributes. `resource` may be null. */
QX_API int Qx_AgentApi_Tunnel(void* handle, uint32_t unused, const char* clientAddress,
                              const char* transactionId, const QxResourceContext* resource,
                              const QxTunnelRequest* tunnel, int* outCount, QxAttribute** outAttributes);

QX_API int Qx_AgentApi_GetMaxTransactBufSize(void);

/*
 * Sends *length bytes of `buffer` and overwrites both with the answer. The answer's size is the server's
 * choice, so the buffer must hold Qx_AgentApi_GetMaxTransactBufSize() bytes. That is also the most that can
 * be sent, provided that the server's buffer limit leaves room for the frame around it. After QX_FAILURE the
 * buffer is unchanged, but *length may not be.
 */
QX_API int Qx_AgentApi_Transact(void* handle, void* reserved, int* length, void* buffer);

/* ---- Logs and traces -----------------------------------------------------------------------------------
 * There is one logger in the process, for all handles, and any thread may redirect it at any time. It writes
 * nothing until it is given an output.
 */

enum {
  QX_TRACE_FORMAT_DEFAULT = 0,
  QX_TRACE_FORMAT_FIXED = 1,
  QX_TRACE_FORMAT_DELIM = 2,
  QX_TRACE_FORMAT_XML = 3
};

typedef struct QxLoggerInit {
  uint8_t append;         /* non-zero keeps what the file holds */
  uint8_t localTime;      /* non-zero stamps lines in local time instead of UTC */
  int32_t rolloverCount;  /* 1 or more rolls over through that many files */
  int32_t traceFormat;    /* a QX_TRACE_FORMAT */
  char traceParam1[10];   /* the delimiter of QX_TRACE_FORMAT_DELIM; may be empty */
  char traceParam2[2048]; /* the components and fields to trace; "*" is all of them */
  char traceFile[1024];
} QxLoggerInit;

enum { QX_SEVERITY_ERROR = 1, QX_SEVERITY_INFO = 2, QX_SEVERITY_TRACE = 3 };

/*
 * Receives one line, without a line end and valid during the call, and its QX_SEVERITY. It runs on whichever
 * thread wrote the line, on several at once, and lines already begun still reach it after it was replaced.
 * It may make the three calls below. It must not use a handle, whose locks its thread may hold; whatever the
 * library would log from inside it is dropped.
 */
typedef void (*QxLogCallback)(const char* text, int severity);

/* Sends traces to a file. QX_SUCCESS, or QX_FAILURE for a file or a setting that cannot be used. */
QX_API int Qx_AgentApi_InitLogger(const QxLoggerInit* init);

/* Sends error and information messages to a callback. False when that fails. */
QX_API bool Qx_AgentApi_SetLogCallback(QxLogCallback callback);

/*
 * Sends traces to a callback. `format` is "fixed", "delim", "xml", or anything else for the default; the two
 * texts are those of QxLoggerInit. False when that fails.
 */
QX_API bool Qx_AgentApi_EnableTrace(QxLogCallback callback, const char* format, const char* traceParam1,
                                    const char* traceParam2);

#ifdef __cplusplus
}
#endif

#endif
