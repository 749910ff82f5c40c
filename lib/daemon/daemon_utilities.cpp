/*
 * Finds the machine's hardware serial ports and offers a few standalone helpers around the
 * daemon's environment, version text and SHA-256 digest. The port scan reads /sys/class/tty, keeps
 * names whose device link exists and sorts them. enumerateSerialPorts writes them as /dev paths
 * into fixed-size slots of a caller's buffer, and getSerialPortList reads those slots back into
 * strings. No state is kept between calls.
 */
#include "daemon_utilities.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

#include "digest.h"
#include "kv_daemon.h"

namespace kv {
namespace {

constexpr std::size_t kPortSlotSize = 256;
constexpr std::size_t kMaxPorts = 256;

// Names under /sys/class/tty that stand for real hardware (a device link):
// ttyS*, ttyUSB*, ttyACM* and the like, but not the virtual consoles.
std::vector<std::string> HardwareTtyNames()
{
    std::vector<std::string> names;
    DIR* dir = ::opendir("/sys/class/tty");
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::stat(("/sys/class/tty/" + name + "/device").c_str(), &st) == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void sleepMs(const DaemonEnvironment& env, int milliseconds)
{
    // A negative duration sleeps zero.
    env.Sleep(Milliseconds{std::max(milliseconds, 0)});
}

const char* daemonVersionText()
{
    return kDaemonVersion;
}

int computeSha256(const uint8_t* data, std::size_t length, uint8_t out[32])
{
    // Maps the digest's success to 1 and its failure to 0.
    return Sha256(data, length, out) ? 1 : 0;
}

int enumerateSerialPorts(char* buffer, std::size_t slotSize, std::size_t slots, int& count)
{
    count = 0;
    // count is zeroed first, so it reads 0 on this early return.
    if (!buffer || slotSize == 0)
        return 0;
    for (const std::string& name : HardwareTtyNames()) {
        if (static_cast<std::size_t>(count) >= slots)
            break;
        std::snprintf(buffer + static_cast<std::size_t>(count) * slotSize, slotSize, "/dev/%s", name.c_str());
        ++count;
    }
    return count > 0 ? 1 : 0;
}

std::vector<std::string> getSerialPortList()
{
    // 256 slots of 256 bytes, 65536 bytes in all; paths longer than 255 bytes come back cut.
    std::vector<char> buffer(kPortSlotSize * kMaxPorts);
    int count = 0;
    enumerateSerialPorts(buffer.data(), kPortSlotSize, kMaxPorts, count);
    std::vector<std::string> ports;
    for (int i = 0; i < count; ++i)
        ports.emplace_back(buffer.data() + static_cast<std::size_t>(i) * kPortSlotSize);
    return ports;
}

int daemonStub1()
{
    return 0;
}

void daemonStub2()
{
}

}  // namespace kv
