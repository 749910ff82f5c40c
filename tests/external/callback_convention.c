/*
 * Compiled, not run, for other targets than the build's (32-bit x86 Windows
 * and Linux among them): the records keep their layout there, the callbacks
 * take the standard calling convention on 32-bit x86 and the platform's own
 * elsewhere, and an application's function declared with KV_STDCALL fits
 * them. With KV_TEST_PLAIN_CALLBACK a function without KV_STDCALL is offered
 * instead, which a 32-bit x86 compiler must refuse.
 */
#include "easy_record_layout.h"
#include "family_record_layout.h"
#include "record_layout.h"

#define KV_TEXT_OF(x) #x
#define KV_EXPANDED_TEXT_OF(x) KV_TEXT_OF(x)
#if defined(__i386__) || defined(_M_IX86)
_Static_assert(sizeof(KV_EXPANDED_TEXT_OF(KV_STDCALL)) > 1, "KV_STDCALL names a convention on 32-bit x86");
#else
_Static_assert(sizeof(KV_EXPANDED_TEXT_OF(KV_STDCALL)) == 1, "KV_STDCALL is empty elsewhere");
#endif

#ifdef KV_TEST_PLAIN_CALLBACK
#  define KV_TEST_CALLBACK
#else
#  define KV_TEST_CALLBACK KV_STDCALL
#endif

static int KV_TEST_CALLBACK OnMessage(const char* sender, const char* message)
{
    return sender != message;
}

static int KV_TEST_CALLBACK OnReady(const char* sender, uint32_t event_code)
{
    return sender != 0 && event_code != 0;
}

message_callback kvTestMessageCallback = OnMessage;
ready_callback kvTestReadyCallback = OnReady;
