#ifndef QORZELT_EXPORT_H
#define QORZELT_EXPORT_H

/* Marks the public API of libqorzelt. The library is built with hidden visibility, so only what
 * carries this macro is exported. */
#if defined(_WIN32)
#  if defined(QORZELT_BUILDING_LIBRARY)
#    define QORZELT_API __declspec(dllexport)
#  else
#    define QORZELT_API __declspec(dllimport)
#  endif
#else
#  define QORZELT_API __attribute__((visibility("default")))
#endif

#endif
