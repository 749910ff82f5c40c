// Terminals and serial ports: configured before the start, inserted into and
// removed from the running service.
#include "config.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "easy_context.h"
#include "easy_guard.h"
#include "easy_log.h"
#include "protocol.h"
#include "registration.h"

namespace kv::easy {
namespace {

constexpr const char* kModelOfQr = "M52EX";

bool HasPrefix(const char* terminal, const char* prefix)
{
    return std::strncmp(terminal, prefix, 2) == 0;
}

// False, with the error line, when the table already holds as many
// terminals as the service does: one more would be left unregistered there.
bool HasRoom(const easy_context& context, const char* function)
{
    if (context.devices.size() < kv::kMostRegisteredTerminals)
        return true;
    EASY_LOG(Error, function, "Couldn't create device: the service holds at most %d terminals",
             static_cast<int>(kv::kMostRegisteredTerminals));
    return false;
}

// Adds the terminal's entry and its checksum entry; false, with nothing
// added, when the table is full or memory runs out. Under the mutex.
bool AddDevice(easy_context& context, const char* terminal, const char* function)
{
    if (!HasRoom(context, function))
        return false;
    try {
        context.devices.reserve(context.devices.size() + 1);
        context.checksums.reserve(context.checksums.size() + 1);
        auto entry = std::make_unique<device_entry>();
        CopyTerminated(entry->terminal, sizeof entry->terminal, TerminalKey(terminal));
        context.devices.push_back(std::move(entry));
        context.AddChecksum(terminal);
        return true;
    } catch (const std::bad_alloc&) {
        EASY_LOG(Error, function, "Couldn't create device");
        return false;
    }
}

bool AddPort(easy_context& context, const char* port, const char* function)
{
    try {
        context.ports.emplace_back(port);
        return true;
    } catch (const std::bad_alloc&) {
        EASY_LOG(Error, function, "Couldn't create serial interface");
        return false;
    }
}

// 0 for a port name not configured yet. An empty name is refused like a NULL
// one, and so is one that is no UTF-8: the service would refuse the whole
// registration that held it, every terminal of it with it.
int CheckNewPort(easy_context& context, const char* port, const char* function)
{
    if (port == nullptr || port[0] == '\0') {
        EASY_LOG(Error, function, "Interface can't be NULL");
        return KV_ERROR_SERIAL_INTERFACE_NAME;
    }
    if (!IsRegistrablePort(port)) {
        EASY_LOG(Error, function, "Interface name is not UTF-8");
        return KV_ERROR_SERIAL_INTERFACE_NAME;
    }
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    if (context.HasPort(port)) {
        EASY_LOG(Error, function, "Serial interface %s already in list", port);
        return KV_ERROR_SERIAL_INTERFACE_ALREADY_ADDED;
    }
    return 0;
}

}  // namespace

int CheckTerminal(const char* terminal, const char* function, bool checkPrefix)
{
    if (terminal == nullptr) {
        EASY_LOG(Error, function, "Terminal No can't be NULL");
        return KV_ERROR_TERMINAL_NO_NULL;
    }
    const std::size_t length = std::strlen(terminal);
    if (length != kTerminalNoLength) {
        EASY_LOG(Error, function, "Terminal No length must be %d, current: %li", static_cast<int>(kTerminalNoLength),
                 static_cast<long>(length));
        return KV_ERROR_TERMINAL_NO_LENGTH;
    }
    // Characters the service could not register (quotes, control characters,
    // anything beyond ASCII) would have it refuse the whole registration.
    if ((checkPrefix && !HasPrefix(terminal, "QR") && !HasPrefix(terminal, "QZ")) ||
        !IsRegistrableTerminal(terminal)) {
        EASY_LOG(Error, function, "Terminal No format error");
        return KV_ERROR_TERMINAL_NO_FORMAT;
    }
    return 0;
}

}  // namespace kv::easy

using namespace kv::easy;

extern "C" {

KV_EXPORT int KV_config_add_device(const char* terminal)
{
    return Guarded([&] {
        if (const int check = CheckTerminal(terminal, "KV_config_add_device"))
            return check;
        easy_context& context = Context();
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        if (context.FindDevice(terminal) != nullptr)
            return 0;
        return AddDevice(context, terminal, "KV_config_add_device") ? 0 : -1;
    });
}

KV_EXPORT int KV_config_add_serial_interface(const char* port)
{
    return Guarded([&] {
        easy_context& context = Context();
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        if (const int check = CheckNewPort(context, port, "KV_config_add_serial_interface"))
            return check;
        return AddPort(context, port, "KV_config_add_serial_interface") ? 0 : -1;
    });
}

KV_EXPORT int KV_config_insert_device(const char* terminal)
{
    return Guarded([&] {
        if (const int check = CheckTerminal(terminal, "KV_config_insert_device"))
            return check;
        easy_context& context = Context();
        {
            const std::lock_guard<kv::FairMutex> lock(context.mutex);
            if (context.FindDevice(terminal) != nullptr)
                return static_cast<int>(KV_ERROR_TERMINAL_NO_ALREADY_ADDED);
            if (context.started.load() == 0)
                return static_cast<int>(KV_ERROR_SERVICE_NOT_READY);
            // Refused before the service hears of it, which would leave it unregistered.
            if (!HasRoom(context, "KV_config_insert_device"))
                return -1;
        }
        context.environment->InsertDevices(SingleItemRegistration("terminals", terminal).c_str());
        if (KV_is_device_registered(terminal) != 0)
            return -1;
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        if (context.FindDevice(terminal) != nullptr)
            return 0;
        // With its checksum entry, so that its events reach its callbacks.
        return AddDevice(context, terminal, "KV_config_insert_device") ? 0 : -1;
    });
}

KV_EXPORT int KV_config_insert_serial_interface(const char* port)
{
    return Guarded([&] {
        easy_context& context = Context();
        if (const int check = CheckNewPort(context, port, "KV_config_insert_serial_interface"))
            return check;
        if (context.started.load() == 0)
            return static_cast<int>(KV_ERROR_SERVICE_NOT_READY);
        context.environment->InsertDevices(SingleItemRegistration("ports", port).c_str());
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        if (context.HasPort(port))
            return 0;
        return AddPort(context, port, "KV_config_insert_serial_interface") ? 0 : -1;
    });
}

KV_EXPORT int KV_config_remove_device(const char* terminal)
{
    return Guarded([&] {
        if (const int check = CheckTerminal(terminal, "KV_config_remove_device"))
            return check;
        easy_context& context = Context();
        if (context.started.load() == 0)
            return static_cast<int>(KV_ERROR_SERVICE_NOT_READY);
        context.environment->RemoveDevices(SingleItemRegistration("terminals", terminal).c_str());
        if (KV_is_device_registered(terminal) == 0)
            return 1;
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        // Its checksum entry goes too: the number may come back on another terminal.
        context.RemoveDevice(terminal);
        return 0;
    });
}

KV_EXPORT int KV_get_okc_model(const char* terminal, char** model)
{
    return Guarded([&]() -> int {
        if (const int check = CheckTerminal(terminal, "KV_get_okc_model", false))
            return check;
        if (!HasPrefix(terminal, "QR") && !HasPrefix(terminal, "QZ")) {
            EASY_LOG(Error, "KV_get_okc_model", "Terminal No format error");
            return KV_ERROR_TERMINAL_NO_FORMAT;
        }
        if (model == nullptr)
            return -1;
        easy_context& context = Context();
        const std::lock_guard<kv::FairMutex> lock(context.mutex);
        if (HasPrefix(terminal, "QR"))
            CopyTerminated(context.handedOut.model, sizeof context.handedOut.model, kModelOfQr);
        *model = context.handedOut.model;
        return 0;
    });
}

}  // extern "C"
