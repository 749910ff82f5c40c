/*
 * KvExternalEasy: device library for Turkish fiscal cash registers (ÖKC).
 * Public interface of the shared library libKvExternalEasy. C and C++.
 */
#ifndef KV_EXTERNAL_EASY_H
#define KV_EXTERNAL_EASY_H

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

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library's daemon side: "1.3". The text is library-owned. */
KV_EXPORT const char* LibAppExtGetVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* KV_EXTERNAL_EASY_H */
