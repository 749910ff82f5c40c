// Command sending and message fetching of the JSON command interface.
#include "KvExternalEasy.h"
#include "command_request.h"

extern "C" {

KV_EXPORT int KV_External_SendCommand(const char* terminal, int command_type, const void* record, char* reply,
                                      int reply_size, uint32_t wait)
{
    return kv::SendCommand(kv::LiveRouter(), terminal, command_type, record, reply, reply_size, wait);
}

KV_EXPORT int KV_External_GetMessage(const char* terminal, char* buffer, int size)
{
    return kv::GetMessage(kv::LiveRouter(), terminal, buffer, size);
}

KV_EXPORT const char* KV_External_getAPIversion(void)
{
    return kv::GetApiVersion(kv::LiveRouter());
}

}  // extern "C"
