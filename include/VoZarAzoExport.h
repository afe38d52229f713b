// Marks what the logging library, vozarazo, exports. It may have a C++ runtime of its own, so its calls let
// no exception out, and what it allocates goes back to it to be released.
#ifndef VOZARAZO_EXPORT_H
#define VOZARAZO_EXPORT_H

#include "QxExport.h"

#ifdef QX_BUILDING_VOZARAZO
#define VOZARAZO_API QX_EXPORT
#else
#define VOZARAZO_API QX_IMPORT
#endif

// An inline member of the logging classes. The agent library exports these: one of its sources emits them
// all.
#if defined(QX_EMIT_VOZARAZO_INLINES)
#define VOZARAZO_INLINE QX_EXPORT __attribute__((used))
#elif defined(QX_BUILDING_LIBRARY) && !defined(QX_BUILDING_VOZARAZO) && !defined(_WIN32)
#define VOZARAZO_INLINE QX_EXPORT  // a single hidden copy would hide the emitted one
#else
#define VOZARAZO_INLINE
#endif

#endif
