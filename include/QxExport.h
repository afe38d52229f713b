/* Marks what the Qx agent library exports. */
#ifndef QX_EXPORT_H
#define QX_EXPORT_H

#if defined(_WIN32)
#define QX_EXPORT __declspec(dllexport)
#define QX_IMPORT __declspec(dllimport)
#else
#define QX_EXPORT __attribute__((visibility("default")))
#define QX_IMPORT QX_EXPORT
#endif

#ifdef QX_BUILDING_LIBRARY
#define QX_API QX_EXPORT
#else
#define QX_API QX_IMPORT
#endif

#endif
