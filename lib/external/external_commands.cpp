// Command sending and message fetching of the JSON command interface.
#include "KvExternalEasy.h"
#include "command_request.h"
#include "export_guard.h"

extern "C" {

KV_EXPORT int KV_External_SendCommand(const char* terminal, int command_type, const void* record, char* reply,
                                      int reply_size, uint32_t wait)
{
    return kv::GuardExport(kv::kCommandRefused, kv::kCommandRefused, [&] {
        return kv::SendCommand(kv::LiveRouter(), terminal, command_type, record, reply, reply_size, wait);
    });
}

KV_EXPORT int KV_External_GetMessage(const char* terminal, char* buffer, int size)
{
    // Its one result: the buffer keeps what was copied before the failure.
    return kv::GuardExport(0, 0, [&] { return kv::GetMessage(kv::LiveRouter(), terminal, buffer, size); });
}

KV_EXPORT const char* KV_External_getAPIversion(void)
{
    static constexpr const char* kNoVersion = "";
    return kv::GuardExport(kNoVersion, kNoVersion, [] { return kv::GetApiVersion(kv::LiveRouter()); });
}

}  // extern "C"
