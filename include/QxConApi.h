/*
 * The Qx connection API: channels to local services, found by name in conapi.conf. A channel carries one-way
 * messages, and transactions that wait for a response. Channels to the same service share one connection.
 *
 * Results: a call returns true, or a record, when it succeeded. It also stores QX_CONAPI_SUCCESS or the
 * reason for its failure in `*code`, unless `code` is null.
 *
 * Threads: any number of threads may send and execute transactions on one channel at once. Once the program
 * has called Qx_ConApi_CloseChannel, in a callback or elsewhere, only the channel's running callbacks may use
 * the handle: no other thread may be in a call on it, or start one. A channel does not survive a fork.
 *
 * Memory: what the program passes stays the program's and is not used after the call. What the library hands
 * out, as a result or to a callback, belongs to the program, which releases it with Qx_ConApi_FreeBuffer or
 * Qx_ConApi_FreeTransactionResult.
 */
#ifndef QX_CON_API_H
#define QX_CON_API_H

#include <stdbool.h>
#include <stdint.h>

#include "QxExport.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  QX_CONAPI_SUCCESS = 0,
  QX_CONAPI_UNKNOWN_SERVICE = -1, /* no service is configured under that name */
  QX_CONAPI_CONNECT_FAILED = -4,  /* the service cannot be reached */
  QX_CONAPI_CLOSED = -5,          /* the channel has lost its connection, or was closed while being opened */
  QX_CONAPI_TIMED_OUT = -6,       /* the response did not come in time */
  QX_CONAPI_FAILURE = -8,         /* a bad handle or record, a failed send, a cancellation, or no memory */
  QX_CONAPI_NOT_INITIALIZED = -9, /* the channel has not been opened */
  QX_CONAPI_NULL_ARGUMENT = -10,  /* of Qx_ConApi_Init */
  QX_CONAPI_BAD_VERSION = -11     /* of Qx_ConApi_Init */
};

/* ---- Start and release -------------------------------------------------------------------------------- */

enum { QX_CONAPI_VERSION = 256 };

/*
 * Takes one line, without a line end, that is valid during the call. It runs on whichever thread traces, on
 * several at once, and must not call into the library. It stays in use until the trace settings are loaded
 * again or the library is unloaded.
 */
typedef void (*QxConApiTraceCallback)(const char* text);

/* The callbacks get the lines that trace.conf enables, unless it sends them to a file. Both may be null. */
typedef struct QxConApiConfig {
  int32_t version;                     /* QX_CONAPI_VERSION or later */
  QxConApiTraceCallback traceCallback; /* information */
  QxConApiTraceCallback errorCallback; /* errors and warnings, and the reasons why trace.conf was not read */
} QxConApiConfig;

typedef struct QxConApiVersion {
  int32_t apiVersion;
  int32_t libraryVersion;
} QxConApiVersion;

/*
 * Starts the API. Starts are counted, those of agent handles among them; match each with Qx_ConApi_Release.
 * The first start loads trace.conf, adopts the callbacks of `config` and sets both fields of `version` to
 * QX_CONAPI_VERSION. A further start succeeds without looking at either.
 * Fails with QX_CONAPI_NULL_ARGUMENT or QX_CONAPI_BAD_VERSION.
 */
QX_API bool Qx_ConApi_Init(const QxConApiConfig* config, QxConApiVersion* version, int32_t* code);

/* Takes back one start, if there is one. Channels stay open. */
QX_API void Qx_ConApi_Release(void);

/* ---- Channels ----------------------------------------------------------------------------------------- */

typedef struct QxConApiChannelHandle QxConApiChannelHandle;

typedef struct QxConApiBuffer {
  void* data;     /* may be null when the length is 0, and is null then in a buffer from the library */
  int32_t length; /* 0 or more */
} QxConApiBuffer;

typedef struct QxConApiTransaction {
  QxConApiBuffer* buffer;
  uint32_t timeout; /* milliseconds to wait for the response; 0 for no limit */
} QxConApiTransaction;

typedef struct QxConApiTransactionResult {
  QxConApiBuffer* buffer;
  uint8_t flag; /* travels with the response as 0 or 1; its meaning is the service's */
} QxConApiTransactionResult;

/*
 * An event whose callback is null is dropped. Callbacks run on the thread that reads the channel's
 * connection, possibly before Qx_ConApi_CreateChannel has returned, and hold up all channels of that
 * connection while they do. They may create channels, send, respond, and close any channel, their own
 * included. They must not execute a transaction: its response may need their thread to be free.
 */
typedef struct QxConApiCallbacks {
  /* Release `message` with Qx_ConApi_FreeBuffer. */
  void (*fMessageReceived)(QxConApiChannelHandle* channel, QxConApiBuffer* message);

  /*
   * Answer, now or later, with Qx_ConApi_SendResponse. Release `transaction` with
   * Qx_ConApi_FreeTransactionResult.
   */
  void (*fTransactionReceived)(QxConApiChannelHandle* channel, uint32_t transactionId,
                               QxConApiTransaction* transaction);

  /*
   * The connection is lost; called once, with QX_CONAPI_CLOSED. The handle stays valid, and still has to be
   * closed. When it is a send that discovers the loss, this runs on the sender's thread, inside that send,
   * after the connection's running callback has returned: so do not send under a lock that callbacks take.
   */
  void (*fChannelClosed)(QxConApiChannelHandle* channel, int32_t code);
} QxConApiCallbacks;

/*
 * Opens a channel to the service of that name, in any letter case, and stores its handle in `*channel`:
 * before any callback runs, and null after a failure. `callbacks` is copied and may be null. Fails with
 * QX_CONAPI_UNKNOWN_SERVICE, QX_CONAPI_CONNECT_FAILED or QX_CONAPI_FAILURE. Fails with QX_CONAPI_CLOSED when
 * a callback has closed the channel with Qx_ConApi_CloseChannel while the call was opening it: that handle is
 * gone. A callback that closes it just as the call returns can be too late for that, and the call then
 * succeeds with the handle that the program has closed and must not use. A channel that has only lost its
 * connection meanwhile is returned, and has to be closed as any other.
 */
QX_API bool Qx_ConApi_CreateChannel(QxConApiChannelHandle** channel, const char* serviceName,
                                    const QxConApiCallbacks* callbacks, int32_t* code);

/*
 * Closes the channel and releases its handle; the last channel of a connection closes that too. Once this has
 * returned, no callback of the channel starts or is running on another thread, so do not hold a lock here
 * that they take. The one exception is callbacks that close each other's channels: as they cannot all wait
 * for one another, one of them does not wait.
 * On Windows a DLL closes its channels before FreeLibrary runs its DllMain and destructors, as no thread can
 * end during those. It may leave the closing to them when the process exits.
 */
QX_API void Qx_ConApi_CloseChannel(QxConApiChannelHandle* channel);

/*
 * Sends a one-way message. Every send waits while the service does not take its bytes; after 30 seconds
 * without progress the connection counts as lost.
 * Fails with QX_CONAPI_CLOSED or QX_CONAPI_FAILURE.
 */
QX_API bool Qx_ConApi_SendMessage(QxConApiChannelHandle* channel, const QxConApiBuffer* message,
                                  int32_t* code);

/*
 * Sends a request, whose data must not be null, and waits for its response. Release the result with
 * Qx_ConApi_FreeTransactionResult. Fails, returning null, with QX_CONAPI_CLOSED, QX_CONAPI_TIMED_OUT or
 * QX_CONAPI_FAILURE; the last is also the result when the connection is lost during the wait.
 */
QX_API QxConApiTransactionResult* Qx_ConApi_ExecuteTransaction(QxConApiChannelHandle* channel,
                                                               const QxConApiTransaction* transaction,
                                                               int32_t* code);

/*
 * Answers a transaction that came to fTransactionReceived.
 * Fails with QX_CONAPI_CLOSED or QX_CONAPI_FAILURE.
 */
QX_API bool Qx_ConApi_SendResponse(QxConApiChannelHandle* channel, uint32_t transactionId,
                                   const QxConApiTransactionResult* response, int32_t* code);

/*
 * Both only check the handle, and the first fails with QX_CONAPI_FAILURE for a null one. A channel keeps the
 * callbacks that it was created with.
 */
QX_API bool Qx_ConApi_RegisterReceiver(QxConApiChannelHandle* channel, const QxConApiCallbacks* callbacks,
                                       int32_t* code);
QX_API void Qx_ConApi_UnregisterReceiver(QxConApiChannelHandle* channel);

/*
 * Releases a QxConApiTransactionResult or a QxConApiTransaction that the library handed out, with its buffer
 * and data; null is ignored. `channel` is not used, and may be null or closed.
 */
QX_API void Qx_ConApi_FreeTransactionResult(QxConApiChannelHandle* channel, void* record);

/* The same for a buffer that came to fMessageReceived. */
QX_API void Qx_ConApi_FreeBuffer(QxConApiChannelHandle* channel, QxConApiBuffer* buffer);

#ifdef __cplusplus
}
#endif

#endif
