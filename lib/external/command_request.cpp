// Commands, fetched messages and the version asked through the router, and the replies handed back.
#include "command_request.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "charset.h"
#include "checked_json.h"
#include "command_data.h"
#include "command_layouts.h"
#include "command_table.h"
#include "external_trace.h"
#include "message_router.h"
#include "password_hiding.h"
#include "request_dispatcher.h"
#include "request_lock.h"

namespace kv {
namespace {

// Floor of the effective wait in milliseconds; any smaller wait, zero included, is raised to it.
constexpr uint32_t kShortestWait = 10000;
// Taken off the effective wait to give the daemon's timeout; because of the floor, it never
// underflows.
constexpr uint32_t kDaemonWaitMargin = 1000;
// Room for at most 31 bytes of the version reply plus its terminator.
constexpr std::size_t kVersionBufferSize = 32;

// Copies at most `room` bytes of the reply, cut where a UTF-8 character
// begins rather than inside one; the number copied.
std::size_t CopyReply(const std::string& text, int32_t length, char* out, std::size_t room)
{
    // The router's count and the string's size may differ, so the smaller one is used and memcpy
    // never reads past the string. Callers pass only counts above zero.
    const std::size_t available = std::min(static_cast<std::size_t>(length), text.size());
    std::size_t n = std::min(available, room);
    // Trimming is needed only when the room cuts the reply short; a reply that fits is copied
    // whole.
    if (n < available)
        n = Utf8CompletePrefix(text.data(), n);
    // No terminator is written here. Callers keep one byte of room back for it.
    std::memcpy(out, text.data(), n);
    return n;
}

// The reply's status when it is a negative integer: the daemon's own failure.
std::optional<int> NegativeStatus(const char* text, std::size_t length, bool& parsed)
{
    JsonDocument doc;
    doc.Parse(text, length);
    // Whether the text parsed at all is reported apart from the status, so that callers can trace
    // a broken reply that carries no status.
    parsed = !doc.HasParseError();
    if (!parsed || !doc.IsObject())
        return std::nullopt;
    const auto it = doc.FindMember("status");
    // A missing, non-integer, zero or positive status gives nothing; the caller then keeps its
    // byte count.
    if (it == doc.MemberEnd() || !it->value.IsInt() || it->value.GetInt() >= 0)
        return std::nullopt;
    return it->value.GetInt();
}

}  // namespace

CommandWait CommandWaitFor(uint32_t wait)
{
    // For example, a wait of 3000 becomes 10000, giving timeout 9000 and 10 tries. A wait of 25500
    // gives timeout 24500 and 25 tries, since the division truncates.
    const uint32_t effective = std::max(wait, kShortestWait);
    return {effective - kDaemonWaitMargin, static_cast<int32_t>(effective / 1000)};
}

std::optional<std::string> CommandRequestText(const char* terminal, int commandType, const void* record,
                                              uint32_t timeout, bool hideData)
{
    // A negative type turns into a huge unsigned value and is refused by the same bound check.
    const auto type = static_cast<uint32_t>(commandType);
    if (terminal == nullptr || type >= kCommandTypeCount)
        return std::nullopt;
    JsonDocument doc;
    JsonValue data;
    if (record != nullptr) {
        if (WriteCommandData(type, record, data, doc.GetAllocator()) != CommandDataResult::Written)
            return std::nullopt;
    } else if (CommandHasMembers(type)) {
        return std::nullopt;
    }
    return JsonObjectText([&](JsonWriter& out) {
        out.Key("operation");
        out.Int(kOperationDeviceCommand);
        out.Key("terminal");
        out.String(terminal, static_cast<rapidjson::SizeType>(std::strlen(terminal)));
        out.Key("type");
        out.Uint(type);
        out.Key("timeout");
        out.Uint(timeout);
        if (record != nullptr) {
            out.Key("data");
            if (hideData)
                out.String(kHiddenValue);
            else
                data.Accept(out);
        }
    });
}

const RouterPort& LiveRouter()
{
    // Built on the first call and shared afterwards; each member only forwards to the router
    // function it names.
    static const RouterPort router{
        [](const char* from, const char* text, std::string& reply, int32_t tries) {
            return KvIPC_Request(from, text, reply, tries);
        },
        [](const char* target, const char* text) { return KvIPC_PostMessage(target, text); },
    };
    return router;
}

int SendCommand(const RouterPort& router, const char* terminal, int commandType, const void* record, char* reply,
                int replySize, uint32_t wait)
{
    static constexpr const char* kFunction = "KV_External_SendCommand";
    // The size is checked only when a reply buffer is given; a null buffer means the command is
    // posted instead.
    if (reply != nullptr && replySize <= 0)
        return kCommandRefused;
    const CommandWait commandWait = CommandWaitFor(wait);
    const std::optional<std::string> text = CommandRequestText(terminal, commandType, record, commandWait.timeout);
    if (!text)
        return kCommandRefused;
    // Taken only after the text has been built, so a malformed request returns before trying to
    // get the guard.
    const RequestGuard guard;
    if (!guard)
        return kCommandRefused;

    // A password goes to the daemon, never into the trace.
    const bool hide = RequestCarriesPassword(static_cast<uint32_t>(commandType)) && record != nullptr;
    // The hidden text is built from the same arguments that have already produced `text`.
    KV_EXTERNAL_TRACE(kTraceSerialized, kFunction, "Serialized data : %s \n",
                      TracedText(hide ? *CommandRequestText(terminal, commandType, record, commandWait.timeout, true)
                                      : *text)
                          .c_str());
    int result = 0;
    if (reply == nullptr) {
        // The daemon runs the command before this returns; its reply reaches
        // the message callback, since no request waits for it.
        result = router.post(kDaemonEndpoint, text->c_str());
    } else {
        std::string answer;
        const int32_t n = router.request(kDaemonEndpoint, text->c_str(), answer, commandWait.tries);
        // The whole buffer is zeroed so that the copy, which is at most replySize - 1 bytes,
        // always ends in a terminator.
        std::memset(reply, 0, static_cast<std::size_t>(replySize));
        result = n;
        if (n > 0) {
            std::printf("COUNT %d\n", n);
            const std::size_t whole = std::min(static_cast<std::size_t>(n), answer.size());
            const std::size_t copied = CopyReply(answer, n, reply, static_cast<std::size_t>(replySize) - 1);
            result = static_cast<int>(copied);
            // A failure stays a failure however little of its text fits the buffer.
            bool parsed = false;
            // The status is read from the full answer, so that a failure is still found when the
            // copy is cut.
            const std::optional<int> status = NegativeStatus(answer.data(), whole, parsed);
            // Parsing the cut copy only updates `parsed`. For example, a 40-byte {"status":-3,...}
            // answer copied into a 16-byte buffer keeps 15 bytes, is traced as a parse error and
            // returns -3.
            if (parsed && copied < whole)
                NegativeStatus(reply, copied, parsed);  // what the caller got
            if (!parsed)
                KV_EXTERNAL_TRACE(kTraceParseError, kFunction, "json string has parse error \n");
            if (status)
                result = *status;
        }
    }
    KV_EXTERNAL_TRACE(kTraceReturn, kFunction, "Return %d\n", result);
    return result;
}

int GetMessage(const RouterPort& router, const char* terminal, char* buffer, int size)
{
    static constexpr const char* kFunction = "KV_External_GetMessage";
    KV_EXTERNAL_TRACE(kTraceGetMessageEntry, kFunction, "\n");
    KV_EXTERNAL_TRACE(kTraceGetMessageRequest, kFunction, "\n");
    // Without room for the answer, asking would take it out of the queue for nothing.
    if (terminal == nullptr || buffer == nullptr || size <= 0)
        return 0;
    const RequestGuard guard;
    if (!guard)
        return 0;
    const std::string text = JsonObjectText([&](JsonWriter& out) {
        out.Key("operation");
        out.Int(kOperationFetchMessage);
        out.Key("terminal");
        out.String(terminal, static_cast<rapidjson::SizeType>(std::strlen(terminal)));
    });
    std::string answer;
    const int32_t n = router.request(kDaemonEndpoint, text.c_str(), answer, kFetchTries);
    // When no reply comes back, the buffer is left as it was and is not emptied.
    if (n > 0) {
        const std::size_t copied = CopyReply(answer, n, buffer, static_cast<std::size_t>(size) - 1);
        buffer[copied] = '\0';
    }
    // The result is 0 on every path; only the buffer shows whether a message came.
    return 0;
}

const char* GetApiVersion(const RouterPort& router)
{
    // Per thread, so that one caller's text never changes under another's feet.
    thread_local char version[kVersionBufferSize];
    // Cleared on every call, so a refused or failed request returns an empty text instead of this
    // thread's previous version.
    version[0] = '\0';
    const RequestGuard guard;
    if (!guard)
        return version;
    std::string answer;
    const std::string text = JsonObjectText([](JsonWriter& out) {
        out.Key("operation");
        out.Int(kOperationDaemonVersion);
    });
    const int32_t n = router.request(kDaemonEndpoint, text.c_str(), answer, kFetchTries);
    if (n > 0)
        version[CopyReply(answer, n, version, sizeof version - 1)] = '\0';
    return version;
}

}  // namespace kv
