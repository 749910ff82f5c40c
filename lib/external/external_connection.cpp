// Connection, registration and device calls of the JSON command interface.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "KvExternalEasy.h"
#include "checksum.h"
#include "device_list.h"
#include "export_guard.h"
#include "external_trace.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "registration.h"
#include "request_lock.h"

namespace kv {
namespace {

constexpr std::size_t kDeviceListBufferSize = 2048;
// KV_External_GetDeviceStatus for a terminal nobody registered, and the
// checksum of a text that is no terminal number.
constexpr int kUnknownTerminal = -1;
constexpr int kNotATerminalNumber = -1;
// KV_External_GetDeviceList that hands out no list: one that would not fit,
// or none for lack of memory.
constexpr int kNoDeviceList = -1;
// KV_External_OpenConnection when the daemon could not be made.
constexpr int kConnectionFailed = -1;

// Written by KV_External_SetCallBack and read by the trampolines on any
// thread; each delivery calls the pointer it read once.
std::atomic<message_callback> messageSlot{nullptr};
std::atomic<ready_callback> readySlot{nullptr};

// The daemon this layer drives: the process-wide one unless a test bound its own.
KvDaemon& Daemon()
{
    return KvIPC_RoutedDaemon();
}

// A text refused whole, traced for the function that was given it.
int Refused(const char* function)
{
    KV_EXTERNAL_TRACE(kTraceRegistration, function, "Registration refused: not a registration text\n");
    return kRegistrationRefused;
}

// Registration as KV_External_RegisterDevices and KV_ExternalStart do it (the
// latter adds the ports first), and KV_External_InsertDevices without starting
// threads. 0, or kRegistrationRefused when a terminal could not be registered.
int Register(const char* text, const char* function, bool portsFirst, bool startThreads)
{
    KvDaemon& daemon = Daemon();
    SetClientApiVersion(daemon);
    const std::optional<Registration> registration = ParseRegistration(text);
    if (!registration)
        return Refused(function);
    if (portsFirst)
        AddPorts(daemon, registration->ports);
    const bool allListed = daemon.addDevices(registration->terminals);
    if (!portsFirst)
        AddPorts(daemon, registration->ports);
    // Once per process: a later registration starts nothing.
    if (startThreads)
        daemon.createThreads();
    if (allListed)
        return 0;
    KV_EXTERNAL_TRACE(kTraceRegistration, function, "Registration incomplete: a terminal was not registered\n");
    return kRegistrationRefused;
}

}  // namespace
}  // namespace kv

extern "C" {

KV_EXPORT int KV_External_OpenConnection(void)
{
    return kv::GuardExport(kv::kConnectionFailed, kv::kConnectionFailed, [] {
        kv::Daemon();
        kv::KvIPC_SetMessageCallback(&KV_External_OnStrMessage);
        kv::KvIPC_SetStatusCallback(&KV_External_OnReady);
        return 0;
    });
}

KV_EXPORT void KV_ExternalStart(const char* registration)
{
    kv::GuardExport([&] {
        kv::Daemon();
        kv::KvIPC_SetMessageCallback(&KV_External_OnStrMessage);
        kv::Register(registration, "KV_ExternalStart", true, true);
    });
}

KV_EXPORT int KV_External_RegisterDevices(const char* registration)
{
    return kv::GuardExport(kv::kRegistrationRefused, kv::kRegistrationRefused, [&] {
        return kv::Register(registration, "KV_External_RegisterDevices", false, true);
    });
}

KV_EXPORT int KV_External_InsertDevices(const char* registration)
{
    return kv::GuardExport(kv::kRegistrationRefused, kv::kRegistrationRefused, [&] {
        return kv::Register(registration, "KV_External_InsertDevices", false, false);
    });
}

KV_EXPORT int KV_External_RemoveDevices(const char* registration)
{
    return kv::GuardExport(kv::kRegistrationRefused, kv::kRegistrationRefused, [&] {
        kv::KvDaemon& daemon = kv::Daemon();
        kv::SetClientApiVersion(daemon);
        const std::optional<kv::Registration> r = kv::ParseRegistration(registration);
        if (!r)
            return kv::Refused("KV_External_RemoveDevices");
        daemon.removeDevices(r->terminals);
        return 0;
    });
}

KV_EXPORT int KV_External_GetDeviceStatus(const char* terminal)
{
    if (terminal == nullptr)
        return kv::kUnknownTerminal;
    // Read no further than one character past a terminal number: anything
    // longer names no terminal.
    const std::string_view number(terminal, strnlen(terminal, kv::kTerminalNumberLength + 1));
    return kv::GuardExport(kv::kUnknownTerminal, kv::kUnknownTerminal, [&] {
        kv::KvDaemon& daemon = kv::Daemon();
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        const kv::KvDevice* device = daemon.findDevice(number);
        return device != nullptr ? device->status : kv::kUnknownTerminal;
    });
}

KV_EXPORT int KV_External_GetDeviceList(char* buffer, int status)
{
    if (buffer == nullptr)
        return 0;
    std::memset(buffer, 0, kv::kDeviceListBufferSize);
    return kv::GuardExport(kv::kNoDeviceList, kv::kNoDeviceList, [&] {
        const std::string list = kv::DeviceListJson(kv::Daemon(), status);
        // Cut, the text would be broken JSON: the caller gets all of it or none.
        if (list.size() > kv::kDeviceListBufferSize - 1) {
            KV_EXTERNAL_TRACE(kv::kTraceDeviceList, "KV_External_GetDeviceList",
                              "Device list of %zu bytes does not fit\n", list.size());
            return kv::kNoDeviceList;
        }
        std::memcpy(buffer, list.data(), list.size());
        return 0;
    });
}

KV_EXPORT void KV_External_SetCallBack(message_callback on_message, ready_callback on_ready)
{
    KV_EXTERNAL_TRACE(kv::kTraceSetCallBack, "KV_External_SetCallBack", "\n");
    kv::messageSlot.store(on_message);
    kv::readySlot.store(on_ready);
}

KV_EXPORT int KV_External_OnStrMessage(const char* sender, const char* message)
{
    const message_callback callback = kv::messageSlot.load();
    if (callback == nullptr)
        return 0;
    const kv::CallbackScope scope;
    return callback(sender, message);
}

KV_EXPORT int KV_External_OnReady(const char* sender, uint32_t event_code)
{
    const ready_callback callback = kv::readySlot.load();
    if (callback == nullptr)
        return 0;
    const kv::CallbackScope scope;
    return callback(sender, event_code);
}

KV_EXPORT int KV_External_calculateCRCofTerminalSeriNo(const char* terminal)
{
    if (terminal == nullptr || strnlen(terminal, kv::kTerminalNumberLength) < kv::kTerminalNumberLength)
        return kv::kNotATerminalNumber;
    char number[kv::kTerminalNumberLength];
    std::memcpy(number, terminal, sizeof number);
    return static_cast<int>(kv::Checksum16(number, number + kv::kTerminalNumberLength - 1) & 0xFFFF);
}

}  // extern "C"
