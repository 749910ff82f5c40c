// Trace lines of the JSON command interface on standard error. They name the
// interface and a fixed place number rather than this build's source file and
// line, so that logs read the same whatever build wrote them.
#pragma once

#include "trace.h"

namespace kv {

constexpr const char* kExternalTraceSource = "libKvExternal";

// Places of the interface's trace lines.
enum ExternalTracePlace : int {
    kTraceSerialized = 854,
    kTraceParseError = 876,
    kTraceReturn = 882,
    kTraceGetMessageEntry = 920,
    kTraceGetMessageRequest = 922,
    kTraceSetCallBack = 953,
    kTraceRegistration = 1001,
    kTraceDeviceList = 1002,
};

}  // namespace kv

#define KV_EXTERNAL_TRACE(place, function, ...) ::kv::Trace(::kv::kExternalTraceSource, place, function, __VA_ARGS__)
