// The in-process message router. It knows two endpoints: "KvDaemon.out", the
// daemon's request entry, and "libKvExternal", the client side. A text posted
// to the client side completes the one synchronous request that waits for it,
// or goes to the client's message callback when none waits. Device events
// (DeviceEventCode words) go to the client's status callback. Everything runs
// on the caller's thread; the router has no thread and no queue.
#pragma once

#include <cstdint>
#include <string>

#include "KvExternalEasy.h"

namespace kv {

class KvDaemon;

constexpr const char* kDaemonEndpoint = "KvDaemon.out";
constexpr const char* kClientEndpoint = "libKvExternal";

// Receives the endpoint name and a zero-terminated UTF-8 text; its result is not used.
using KvMessageCallback = int (*)(const char* endpoint, const char* text);
// Receives the endpoint name and a DeviceEventCode; its result is not used.
using KvStatusCallback = int (*)(const char* endpoint, uint32_t word);

// Install a callback (null removes it). Always 0. Any thread may install while
// others deliver: a delivery calls the callback it read.
int KvIPC_SetMessageCallback(KvMessageCallback callback);
int KvIPC_SetStatusCallback(KvStatusCallback callback);

// Delivers one text. "KvDaemon.out": the daemon runs it as a request on this
// thread before this returns. "libKvExternal": it becomes the reply of the
// waiting request, else goes to the message callback (dropped without one).
// Any other name, an empty one included, is traced and the text dropped.
// Always 0.
int KvIPC_PostMessage(const char* target, const char* text);

// Runs one request synchronously: the daemon handles `text` (sent by `from`)
// on this thread; a reply posted to "libKvExternal" meanwhile is taken at
// once. Without one, polls every 100 ms (the environment's replyPoll) up to
// `tries` times. Returns the reply's length with the whole reply in `reply`,
// or kNoReply (reply untouched) when none came or it was empty; a negative
// `tries` takes only what is there, 0 does not wait for a reply at all.
//
// Once it returns, nothing is pending: a reply that comes later goes to the
// message callback like any reply nobody waits for, rather than into a buffer
// no one reads. Requests must not overlap (callers serialise them).
constexpr int32_t kNoReply = -1;
int32_t KvIPC_Request(const char* from, const char* text, std::string& reply, int32_t tries);

// Hands the word to the status callback on this thread; dropped while none is
// installed. Always 0.
int KvIPC_Notify(const char* endpoint, uint32_t word);

// The daemon that "KvDaemon.out" names: the process-wide one unless a test or a
// tool bound its own (null returns to the process-wide daemon). The router's
// polling sleeps go through that daemon's environment.
void KvIPC_BindDaemon(KvDaemon* daemon);
KvDaemon& KvIPC_RoutedDaemon();

}  // namespace kv
