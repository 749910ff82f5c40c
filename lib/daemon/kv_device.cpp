#include "kv_device.h"

#include <algorithm>

#include "checksum.h"
#include "kv_daemon.h"

namespace kv {

uint32_t DeviceEventWord(std::string_view terminal, uint32_t kind, uint32_t value)
{
    const std::size_t n = std::min<std::size_t>(terminal.size(), kTerminalNumberLength - 1);
    const uint32_t checksum = Checksum16(terminal.data(), terminal.data() + n) & 0xFFFF;
    return checksum << 16 | (kind & 0xFF) << 8 | (value & 0xFF);
}

KvDevice::KvDevice(KvDaemon& daemon) : KvDevice(daemon, std::string{})
{
}

KvDevice::KvDevice(KvDaemon& daemon, std::string terminalNumber)
    : serial(std::move(terminalNumber)), daemon_(daemon)
{
    daemon_.loadSession(*this);
    daemon_.CreateKCV(*this);
}

uint32_t KvDevice::takePacketOrderNumber()
{
    if (nextPon % kPonModulus == 0)
        ++nextPon;
    return nextPon++ % kPonModulus;
}

}  // namespace kv
