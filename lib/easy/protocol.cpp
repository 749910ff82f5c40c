// Service start, the send wrapper and the state of a terminal.
#include "protocol.h"

#include <mutex>
#include <string>
#include <vector>

#include "checked_json.h"
#include "easy_context.h"
#include "easy_guard.h"
#include "easy_log.h"

namespace kv::easy {
namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;
// The state the service gives a terminal it does not hold.
constexpr int kUnknownToTheService = -1;

// Commands this thread has sent: a plain counter, so that its first use on a
// thread allocates nothing.
thread_local unsigned commandsSent = 0;

std::string JsonText(std::string_view text)
{
    JsonStringBuffer out;
    JsonWriter writer(out);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return {out.GetString(), out.GetSize()};
}

// "a", "b": the elements as JSON texts, a comma and a blank between them.
template <typename Items, typename Text>
std::string QuotedList(const Items& items, Text text)
{
    std::string list;
    for (const auto& item : items) {
        if (!list.empty())
            list.append(", ");
        list.append(JsonText(text(item)));
    }
    return list;
}

// The terminals the service does not hold.
std::vector<std::string> Unregistered(EasyEnvironment& environment, std::vector<std::string> terminals)
{
    std::erase_if(terminals, [&](const std::string& terminal) {
        return environment.GetDeviceStatus(terminal.c_str()) != kUnknownToTheService;
    });
    return terminals;
}

}  // namespace

std::string SingleItemRegistration(const char* member, std::string_view item)
{
    return std::string("{\"").append(member).append("\":[").append(JsonText(item)).append("]}");
}

unsigned CommandsSentByThisThread()
{
    return commandsSent;
}

int send_command(const char* terminal, CommandType commandType, const void* record, char* reply, int replySize,
                 uint32_t waitMs)
{
    easy_context& context = Context();
    if (context.started.load() == 0)
        return KV_ERROR_SERVICE_NOT_READY;
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    const int result =
        context.environment->SendCommand(terminal, ToUnderlying(commandType), record, reply, replySize, waitMs);
    ++commandsSent;
    return result;
}

uint32_t CommandWaitMs()
{
    return static_cast<uint32_t>(Context().commandTimeout) * kMillisecondsPerSecond;
}

uint32_t PaymentWaitMs()
{
    return static_cast<uint32_t>(Context().paymentTimeout.load()) * kMillisecondsPerSecond;
}

}  // namespace kv::easy

extern "C" {

KV_EXPORT int KV_start_service(void)
{
    using namespace kv::easy;
    return Guarded([] {
        easy_context& context = Context();
        std::string terminals, ports;
        std::vector<std::string> configured;
        {
            const std::lock_guard<kv::FairMutex> lock(context.mutex);
            if (context.devices.empty()) {
                EASY_LOG(Info, "KV_start_service", "There are no configured devices yet");
                return -1;
            }
            for (const auto& entry : context.devices)
                configured.emplace_back(entry->terminal);
            ports = QuotedList(context.ports, [](const std::string& port) { return std::string_view(port); });
        }
        terminals = QuotedList(configured, [](const std::string& terminal) { return std::string_view(terminal); });
        if (ports.empty()) {
            EASY_LOG(Error, "KV_start_service", "Couldn't create serial interface");
            return -1;
        }
        std::string registration = "{\"terminals\":[" + terminals + "], \"ports\": [" + ports + "]}";
        {
            const std::lock_guard<kv::FairMutex> lock(context.mutex);
            context.registration = registration;
        }
        EasyEnvironment& environment = *context.environment;
        environment.OpenConnection();
        // The configuration lets through only what the service registers, but
        // the service may still leave terminals out (its room taken by another
        // client's, memory running out). The ones it holds must work all the
        // same; only when it holds none does nothing run as if it had started.
        if (environment.RegisterDevices(registration.c_str()) != 0) {
            const std::vector<std::string> left = Unregistered(environment, configured);
            if (left.size() == configured.size()) {
                EASY_LOG(Error, "KV_start_service", "The service refused the registration");
                return static_cast<int>(KV_ERROR_SERVICE_NOT_READY);
            }
            for (const std::string& terminal : left)
                EASY_LOG(Error, "KV_start_service", "The service did not register %s", terminal.c_str());
        }
        environment.SetCallBack(KV_progress_callback, KV_onready_callback);
        context.started.store(1);
        return 0;
    });
}

KV_EXPORT int KV_service_ready(void)
{
    return kv::easy::Context().started.load() == 1 ? 1 : 0;
}

KV_EXPORT int KV_get_device_status(const char* terminal)
{
    kv::easy::easy_context& context = kv::easy::Context();
    if (context.started.load() == 0)
        return KV_ERROR_SERVICE_NOT_READY;
    return context.environment->GetDeviceStatus(terminal);
}

KV_EXPORT int KV_is_device_paired(const char* terminal)
{
    kv::easy::easy_context& context = kv::easy::Context();
    if (context.started.load() == 0)
        return KV_ERROR_SERVICE_NOT_READY;
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    return context.environment->GetDeviceStatus(terminal) == kv::easy::kDevicePaired ? 1 : 0;
}

KV_EXPORT int KV_disable_section_vat_cache(void)
{
    kv::easy::Context().cacheDisabled.store(1);
    return 0;
}

KV_EXPORT int KV_set_device_status_changed_cb(const char* terminal, device_status_changed_callback callback)
{
    kv::easy::easy_context& context = kv::easy::Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    kv::easy::device_entry* entry = context.FindDevice(kv::easy::TerminalKey(terminal));
    if (entry == nullptr)
        return KV_DEVICE_NOT_REGISTERED;
    entry->on_status_changed = callback;
    return 0;
}

}  // extern "C"
