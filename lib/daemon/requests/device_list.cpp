// The terminals of one state, or all of them, written as the device list reply.
#include "device_list.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "checked_json.h"
#include "kv_daemon.h"

namespace kv {
namespace {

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
    JsonStringBuffer text;
    JsonWriter writer(text);
    writer.StartObject();
    writer.Key("statusType");
    writer.Int(statusType);
    if (const char* member = MemberOf(statusType)) {
        writer.Key(member);
        writer.StartArray();
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        for (const std::shared_ptr<KvDevice>& device : daemon.devices) {
            if (statusType == 0 || device->status == statusType)
                writer.String(device->serial.data(), static_cast<rapidjson::SizeType>(device->serial.size()));
        }
        writer.EndArray();
    }
    writer.EndObject();
    return {text.GetString(), text.GetSize()};
}

}  // namespace kv
