// The in-process message router: the part that carries device events
// (DeviceEventCode words) to the client's status callback.
#pragma once

#include <cstdint>

namespace kv {

constexpr const char* kDaemonEndpoint = "KvDaemon.out";
constexpr const char* kClientEndpoint = "libKvExternal";

// Receives the endpoint name and a DeviceEventCode; its result is not used.
using KvStatusCallback = int (*)(const char* endpoint, uint32_t word);

// Installs the status callback (null removes it). Always 0. Any thread may
// install while others notify: a notification calls the callback it read.
int KvIPC_SetStatusCallback(KvStatusCallback callback);

// Hands the word to the status callback on this thread; dropped while none is
// installed. Always 0.
int KvIPC_Notify(const char* endpoint, uint32_t word);

}  // namespace kv
