// What the easy API defines but nothing in the library calls.
#include <chrono>
#include <mutex>
#include <string>

#include "easy_context.h"
#include "protocol.h"

namespace kv::easy {

int register_devices_retry()
{
    constexpr int kTries = 120;
    constexpr std::chrono::microseconds kPause{500000};
    easy_context& context = Context();
    std::string registration;
    {
        const std::lock_guard<std::recursive_mutex> lock(context.mutex);
        registration = context.registration;
    }
    for (int i = 0; i < kTries; ++i) {
        if (context.environment->RegisterDevices(registration.c_str()) == 0)
            break;
        context.environment->Sleep(kPause);
    }
    return 0;
}

}  // namespace kv::easy
