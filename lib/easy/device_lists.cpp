// The daemon's lists of terminals by state, copied into device_list records.
#include <cstring>
#include <memory>
#include <mutex>

#include "common.h"
#include "easy_context.h"
#include "easy_guard.h"
#include "easy_log.h"

namespace kv::easy {
namespace {

// A reply is kept to 2047 bytes plus the zero forced after GetDeviceList, whatever the daemon
// sends.
constexpr int kDeviceListBufferSize = 2048;
constexpr const char* kListLabel = "KV_get_device_list";
constexpr const char* kCsListLabel = "__CS_KV_get_device_list";

// The reply member that lists the terminals of a state.
const char* MemberOfState(int state)
{
    // Indexed by state: 0 lists every terminal, 1 to 5 one state each. For example, state 2 reads
    // "CONNECTED", while 6 or -1 give nullptr and the caller returns -1.
    static constexpr const char* kMembers[] = {"devices", "DISCONNECTED", "CONNECTED",
                                               "UNKNOWN", "PAIRED",       "NOTREGISTERED"};
    return state >= 0 && state < static_cast<int>(std::size(kMembers)) ? kMembers[state] : nullptr;
}

// Clears the list and fills it with the terminals of the state: 0,
// KV_ERROR_SERVICE_NOT_READY, or -1 for an empty or unreadable reply.
int get_device_list_by_state(int state, device_list& list, const char* label)
{
    // Zeroing first means every early return hands back an empty list, and next_index starts at 0
    // for KV_get_next_terminal_no.
    std::memset(&list, 0, sizeof list);
    easy_context& context = Context();
    if (context.started.load() == 0)
        return KV_ERROR_SERVICE_NOT_READY;
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    char reply[kDeviceListBufferSize] = {};
    context.environment->GetDeviceList(reply, state);
    // The last byte is forced to zero whatever GetDeviceList wrote, so the reply is always a
    // string of at most 2047 bytes.
    reply[sizeof reply - 1] = '\0';
    PrintRawReply(stdout, label, reply);
    if (reply[0] == '\0')
        return -1;
    const char* member = MemberOfState(state);
    const std::unique_ptr<JsonDocument> document = load_json(reply);
    const JsonValue* terminals = document ? FindMember(document.get(), member) : nullptr;
    if (member == nullptr || terminals == nullptr || !terminals->IsArray())
        return -1;
    // The record holds KV_DEVICE_LIST_CAPACITY numbers; the count never
    // promises more than it holds.
    for (const JsonValue& terminal : terminals->GetArray()) {
        // Numbers past KV_DEVICE_LIST_CAPACITY are dropped without any error; the result is still
        // 0.
        if (list.count == KV_DEVICE_LIST_CAPACITY)
            break;
        // A slot is taken even for an element that is no string. It stays all zero from the
        // memset, so positions follow the reply's array.
        char* slot = list.terminals[list.count++];
        if (terminal.IsString())
            CopyTerminated(slot, KV_TERMINAL_NO_SIZE, terminal.GetString());
    }
    return 0;
}

}  // namespace
}  // namespace kv::easy

using namespace kv::easy;

extern "C" {

KV_EXPORT int KV_get_device_list(int state, device_list** list)
{
    return Guarded([&]() -> int {
        // *list is cleared before anything can fail, so on error the caller never keeps a pointer
        // from an earlier call.
        if (list == nullptr)
            return -1;
        *list = nullptr;
        easy_context& context = Context();
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        const int result = get_device_list_by_state(state, context.handedOut.list, kListLabel);
        // The record handed out lives in the context and is refilled by the next
        // KV_get_device_list, so the pointer holds this result only until then.
        if (result == 0)
            *list = &context.handedOut.list;
        return result;
    });
}

KV_EXPORT int __CS_KV_get_device_list(int state, device_list* list)
{
    return Guarded([&]() -> int {
        if (list == nullptr)
            return -1;
        easy_context& context = Context();
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        const int result = get_device_list_by_state(state, context.handedOut.csList, kCsListLabel);
        // Copied out under the lock, so the caller's record is its own and does not change when
        // another thread reads again.
        if (result == 0)
            std::memcpy(list, &context.handedOut.csList, sizeof *list);
        return result;
    });
}

KV_EXPORT int CS_KV_get_device_list(int state, device_list* list)
{
    return __CS_KV_get_device_list(state, list);
}

KV_EXPORT const char* KV_get_next_terminal_no(device_list* list)
{
    // Each call returns the next number and advances next_index. It returns nullptr once count or
    // the capacity is reached, or for a null or negative index. It takes no mutex.
    if (list == nullptr || list->next_index < 0 || list->next_index >= list->count ||
        list->next_index >= KV_DEVICE_LIST_CAPACITY)
        return nullptr;
    return list->terminals[list->next_index++];
}

// Returns 0 when the number is among the daemon's terminals and -1 otherwise, including when the
// list can't be read, so callers test != 0 for absent.
KV_EXPORT int KV_is_device_registered(const char* terminal)
{
    return Guarded([&]() -> int {
        // A list of its own: the library's record may be in a caller's hands.
        const auto all = std::make_unique<device_list>();
        // State 0 reads the reply member "devices", every terminal the daemon knows whatever its
        // state.
        if (terminal == nullptr || get_device_list_by_state(0, *all, kListLabel) != 0)
            return -1;
        for (int32_t i = 0; i < all->count; ++i) {
            if (std::strncmp(all->terminals[i], terminal, KV_TERMINAL_NO_SIZE) == 0)
                return 0;
        }
        return -1;
    });
}

}  // extern "C"
