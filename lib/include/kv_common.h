/*
 * KvExternalEasy: what every family of the public interface shares: the export
 * and calling-convention markers and the fixed-width integers. Included by
 * KvExternalEasy.h; C and C++.
 */
#ifndef KV_COMMON_H
#define KV_COMMON_H

#if defined(_WIN32)
#  define KV_EXPORT __declspec(dllexport)
#else
#  define KV_EXPORT __attribute__((visibility("default")))
#endif

/* Callbacks use the standard calling convention on 32-bit x86, the platform's
   own convention elsewhere. */
#if defined(__i386__) || defined(_M_IX86)
#  if defined(_MSC_VER)
#    define KV_STDCALL __stdcall
#  else
#    define KV_STDCALL __attribute__((stdcall))
#  endif
#else
#  define KV_STDCALL
#endif

#include <stdint.h>

#endif /* KV_COMMON_H */
