/*
 * The Qx monitoring API: one component of the agent's process publishes its operational data, which every
 * management poll (Qx_AgentApi_DoManagement) then carries to the policy server as small XML documents.
 *
 * Any thread may make any of these calls at any time, whether or not the API has been started. The exception
 * is a callback: those of the component, and the two that receive the trace, may run under the API's lock.
 */
#ifndef QX_MON_API_H
#define QX_MON_API_H

#include <stdbool.h>
#include <stdint.h>

#include "QxConApi.h"
#include "QxExport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QxMonComponentHandle QxMonComponentHandle;

/*
 * The callbacks run on whichever thread polls or unregisters, one at a time. They must not call the
 * monitoring API, nor anything that polls. A null getData publishes no data; a null freeData releases none.
 */
typedef struct QxMonComponentCallbacks {
  void (*reserved)(void);
  char* (*getData)(void* unused); /* the content of the component's element, or null for none */
  void (*freeData)(char* data);   /* takes back a text of getData */
} QxMonComponentCallbacks;

/* The texts, and those of getData, go into the documents as they are: the component escapes them for XML. */
typedef struct QxMonComponentDescriptor {
  const char* componentPath;
  const char* attributes; /* ready-made attributes of the component's element; may be null */
  const QxMonComponentCallbacks* callbacks;
} QxMonComponentDescriptor;

/*
 * Starts the API: loads trace.conf, adopts the callbacks of `config` and sets both fields of `version` to
 * QX_CONAPI_VERSION. False for a null argument or an older version. While the API is started, a further call
 * succeeds without looking at either.
 */
QX_API bool Qx_MonApi_Init(const QxConApiConfig* config, QxConApiVersion* version);

/* Lets the next start load trace.conf again. A registered component stays registered. */
QX_API void Qx_MonApi_UnInit(void);

/*
 * Registers a copy of `descriptor`, in place of any earlier component, whose handle becomes invalid. False
 * for a missing argument, path or callbacks record, a path too long for a registration document of 1023
 * characters, or when this machine's address cannot be found.
 */
QX_API bool Qx_MonApi_RegisterComponent(QxMonComponentHandle** handle,
                                        const QxMonComponentDescriptor* descriptor);

/*
 * Takes the component's data a last time; no callback runs after this has returned. The handle stays valid
 * until the next Qx_MonApi_GetOperationalData has collected that data and the notice of the removal.
 */
QX_API void Qx_MonApi_UnRegisterComponent(QxMonComponentHandle* handle);

/* The API provides neither: both always return false. */
QX_API bool Qx_MonApi_SendEvent(QxMonComponentHandle* handle, const void* event);
QX_API bool Qx_MonApi_SendOperationalData(QxMonComponentHandle* handle, const void* data);

/*
 * Stores in *text the component's registration document, followed by its present data or by what its
 * unregistration left. Release it with Qx_MonApi_FreeBuffer. False for an invalid handle.
 */
QX_API bool Qx_MonApi_GetOperationalData(QxMonComponentHandle* handle, char** text);

/*
 * When a handle is valid, stores an array that holds it and the count 1; otherwise leaves both outputs as
 * they are. Release the array with Qx_MonApi_FreeBuffer. False only for a null argument or without memory.
 */
QX_API bool Qx_MonApi_GetRegisteredComponents(QxMonComponentHandle*** handles, int32_t* count);

/* Releases a text or an array of the two calls above, which come from malloc. `unused` may be null. */
QX_API void Qx_MonApi_FreeBuffer(QxMonComponentHandle* unused, void* buffer);

#ifdef __cplusplus
}
#endif

#endif
