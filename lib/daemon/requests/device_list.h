// DeviceListReply: the registered terminals in one DeviceStatus, or all of them,
// as compact JSON.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

class KvDaemon;

// {"statusType":n} followed, for n = 0, 4, 1 or 2, by "devices", "PAIRED",
// "DISCONNECTED" or "CONNECTED" with the matching terminal numbers in
// registration order. Walks the list under listLock.
std::string DeviceListJson(KvDaemon& daemon, int32_t statusType);

}  // namespace kv
