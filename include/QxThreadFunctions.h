/* Helpers for programs that keep thread ids and thread keys as 32-bit numbers. */
#ifndef QX_THREAD_FUNCTIONS_H
#define QX_THREAD_FUNCTIONS_H

#include <stdint.h>

#include "QxExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Both store 0, which stands for none. A null pointer is ignored. */
QX_API void initializeThreadId(uint32_t* threadId);
QX_API void initializeThreadKey(uint32_t* threadKey);

/* The id as an int. */
QX_API int getThreadId(uint32_t threadId);

#ifdef __cplusplus
}
#endif

#endif
