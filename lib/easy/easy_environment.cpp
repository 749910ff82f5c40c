// The live environment: the JSON command interface's exports, real threads
// and sleeps.
#include "easy_environment.h"

#include <thread>

#include "worker_thread.h"

namespace kv::easy {

// The JSON command interface's exports are passed through unchanged, with their arguments and
// results as given, so a fake that overrides these methods sees what the easy API sends.
int EasyEnvironment::OpenConnection()
{
    return KV_External_OpenConnection();
}

int EasyEnvironment::RegisterDevices(const char* registration)
{
    return KV_External_RegisterDevices(registration);
}

int EasyEnvironment::InsertDevices(const char* registration)
{
    return KV_External_InsertDevices(registration);
}

int EasyEnvironment::RemoveDevices(const char* registration)
{
    return KV_External_RemoveDevices(registration);
}

int EasyEnvironment::GetDeviceStatus(const char* terminal)
{
    return KV_External_GetDeviceStatus(terminal);
}

int EasyEnvironment::GetDeviceList(char* buffer, int status)
{
    return KV_External_GetDeviceList(buffer, status);
}

void EasyEnvironment::SetCallBack(message_callback onMessage, ready_callback onReady)
{
    KV_External_SetCallBack(onMessage, onReady);
}

// The wait in milliseconds and the reply buffer's size go on as given, and the export's result
// comes back untouched.
int EasyEnvironment::SendCommand(const char* terminal, int commandType, const void* record, char* reply,
                                 int replySize, uint32_t waitMs)
{
    return KV_External_SendCommand(terminal, commandType, record, reply, replySize, waitMs);
}

int EasyEnvironment::GetMessage(const char* terminal, char* buffer, int size)
{
    return KV_External_GetMessage(terminal, buffer, size);
}

// Returns StartDetachedWorker's result, so whether the work runs or is dropped is decided there.
bool EasyEnvironment::StartWorker(std::function<void()> work)
{
    return StartDetachedWorker(std::move(work));
}

// Blocks only the calling thread; a fake can override it to return at once.
void EasyEnvironment::Sleep(std::chrono::microseconds duration)
{
    std::this_thread::sleep_for(duration);
}

std::shared_ptr<EasyEnvironment> LiveEnvironment()
{
    // Never destroyed: workers may still use it while the process exits.
    static const auto* live = new std::shared_ptr<EasyEnvironment>(std::make_shared<EasyEnvironment>());
    // Each call gives a new owner of the same one environment, so every context made from it
    // shares it.
    return *live;
}

}  // namespace kv::easy
