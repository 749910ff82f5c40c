// The requests of the JSON command interface: a device command built from its
// argument record (operation 3), fetching a queued device message (7) and the
// daemon's version (4), each run through the message router, and what their
// callers receive of the replies.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kv {

// How long a command may take, from the caller's wait W in milliseconds: the
// daemon waits `timeout` for the register's answer, then the caller polls the
// router's reply slot up to `tries` times, 100 ms apart. The effective wait is
// 10000 ms for any W below it, else W; the daemon gets one second less.
struct CommandWait {
    uint32_t timeout;
    int32_t tries;
};
CommandWait CommandWaitFor(uint32_t wait);

// Polls of the requests that fetch a message or ask for the version: one second.
constexpr int32_t kFetchTries = 10;

// The request text of a device command, or nothing for a type above 48 (a
// negative one too), a null terminal, a missing record of a type with members
// and an item count outside 0-30. A type without members gets "data": {} when
// a record is given and no "data" when none is. With hideData, "data" is
// "***" (for trace lines of commands that carry a password).
std::optional<std::string> CommandRequestText(const char* terminal, int commandType, const void* record,
                                              uint32_t timeout, bool hideData = false);

// The router as the requests use it; tests put their own in its place.
struct RouterPort {
    // Runs a request and waits for its reply (KvIPC_Request).
    std::function<int32_t(const char* from, const char* text, std::string& reply, int32_t tries)> request;
    // Delivers a text without waiting (KvIPC_PostMessage).
    std::function<int(const char* target, const char* text)> post;
};
const RouterPort& LiveRouter();

// The bodies of KV_External_SendCommand, KV_External_GetMessage and
// KV_External_getAPIversion (KvExternalEasy.h) over the given router.
// SendCommand gives kCommandRefused, with nothing sent, for what it refuses.
constexpr int kCommandRefused = -1;
int SendCommand(const RouterPort& router, const char* terminal, int commandType, const void* record, char* reply,
                int replySize, uint32_t wait);
int GetMessage(const RouterPort& router, const char* terminal, char* buffer, int size);
const char* GetApiVersion(const RouterPort& router);

}  // namespace kv
