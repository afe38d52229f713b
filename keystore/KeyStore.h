// The key-store library: one pointer and one lock that all modules of a process share. It is loaded by name
// at run time and knows nothing of what the pointer leads to.
#pragma once

#include "QxExport.h"

extern "C" {

// The stored pointer, or null. It may be out of date by the time it is returned.
QX_API void* QxGdapGet();

// Takes the lock and returns the stored pointer. A thread that holds the lock may take it again.
QX_API void* QxGdapBeginSet();

// Stores the pointer and answers one QxGdapBeginSet of the calling thread.
QX_API void QxGdapEndSet(void* block);
}
