// Terminal number checks, device event words, and a device's setup, teardown and packet order numbers.
#include "kv_device.h"

#include <algorithm>

#include "checksum.h"
#include "kv_daemon.h"

namespace kv {

bool IsTerminalNumber(std::string_view text)
{
    return text.size() == kTerminalNumberLength && std::all_of(text.begin(), text.end(), [](char c) {
               return c >= 0x20 && c <= 0x7E && c != '"' && c != '\'' && c != '\\';
           });
}

uint32_t DeviceEventWord(std::string_view terminal, uint32_t kind, uint32_t value)
{
    // At most 11 characters feed the checksum, which is masked to 16 bits. Example: kind 1 with
    // value 4 fills the low half with 0x0104.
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
    // The session is loaded first so that CreateKCV computes the key-check value of the session
    // just taken from the slot.
    daemon_.loadSession(*this);
    daemon_.CreateKCV(*this);
}

KvDevice::~KvDevice()
{
    // The reader uses the port: it goes first.
    reader_.request_stop();
    if (reader_.joinable())
        reader_.join();
    if (port != kNoPort)
        CloseSerialCommunication(port);
}

uint32_t KvDevice::takePacketOrderNumber()
{
    // Example: nextPon 999999 returns 999999. The next call skips 1000000, returns 1 and leaves
    // nextPon at 1000002.
    if (nextPon % kPonModulus == 0)
        ++nextPon;
    return nextPon++ % kPonModulus;
}

}  // namespace kv
