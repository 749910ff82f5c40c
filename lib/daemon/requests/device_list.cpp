#include "device_list.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "kv_daemon.h"

namespace kv {
namespace {

constexpr std::size_t kReplyBufferSize = 4096;

// The member that lists the devices of a requested state; null for a value
// that lists nothing.
const char* MemberOf(int32_t statusType)
{
    switch (statusType) {
    case 0:
        return "devices";
    case kDevicePaired:
        return "PAIRED";
    case kDeviceDisconnected:
        return "DISCONNECTED";
    case kDeviceConnected:
        return "CONNECTED";
    default:
        return nullptr;
    }
}

}  // namespace

std::string DeviceListJson(KvDaemon& daemon, int32_t statusType)
{
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    writer.StartObject();
    writer.Key("statusType");
    writer.Int(statusType);
    if (const char* member = MemberOf(statusType)) {
        writer.Key(member);
        writer.StartArray();
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        for (const KvDevice& device : daemon.devices) {
            if (statusType == 0 || device.status == statusType)
                writer.String(device.serial.data(), static_cast<rapidjson::SizeType>(device.serial.size()));
        }
        writer.EndArray();
    }
    writer.EndObject();
    return {text.GetString(), text.GetSize()};
}

const char* getDeviceListJson(int32_t statusType)
{
    // One buffer per thread: a list another thread asks for never overwrites
    // the text this thread is still copying.
    thread_local char buffer[kReplyBufferSize];
    const std::string json = DeviceListJson(KvDaemon::getInstance(), statusType);
    const std::size_t n = std::min(json.size(), kReplyBufferSize - 1);
    std::memcpy(buffer, json.data(), n);
    buffer[n] = '\0';
    return buffer;
}

}  // namespace kv
