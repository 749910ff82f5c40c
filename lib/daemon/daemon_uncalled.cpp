// UNCALLED: what the daemon defines but nothing running calls (see
// daemon_uncalled.h). Linux-specific: the port list comes from /sys/class/tty,
// the port queries from ioctl and termios.
#include "daemon_uncalled.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include "checksum.h"
#include "command_table.h"
#include "communication.h"
#include "device_list.h"
#include "digest.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "request_dispatcher.h"
#include "serial_frame.h"

namespace kv {
namespace {

constexpr std::size_t kPortSlotSize = 256;
constexpr std::size_t kMaxPorts = 256;
constexpr std::size_t kDeviceListBufferSize = 4096;
// The reader's pause is slept in kReaderStep pieces, 40 of them, so a stop request ends it within
// about 50 ms.
constexpr Milliseconds kReaderPause{2000};
constexpr Milliseconds kReaderStep{50};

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
        // Only entries whose device link can be stat'ed are kept; the rest are skipped.
        if (::stat(("/sys/class/tty/" + name + "/device").c_str(), &st) == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    // Sorting gives plain byte order, for example ttyACM0, ttyS0, ttyS10, ttyS2, ttyUSB0.
    std::sort(names.begin(), names.end());
    return names;
}

// The message callback of registerIpcHandler: the daemon's request entry.
int DaemonEntry(const char* endpoint, const char* text)
{
    // Routes every message to the process's routed daemon and always reports 0, whatever came of
    // it.
    OnStrMessage(KvIPC_RoutedDaemon(), endpoint, text);
    return 0;
}

}  // namespace

// Daemon utilities.

void sleepMs(const DaemonEnvironment& env, int milliseconds)
{
    // Negative durations clamp to zero: -5 sleeps 0 ms.
    env.Sleep(Milliseconds{std::max(milliseconds, 0)});
}

const char* daemonVersionText()
{
    return kDaemonVersion;
}

int computeSha256(const uint8_t* data, std::size_t length, uint8_t out[32])
{
    return Sha256(data, length, out) ? 1 : 0;
}

int enumerateSerialPorts(char* buffer, std::size_t slotSize, std::size_t slots, int& count)
{
    // count is zeroed before the checks, so a null buffer or a zero slotSize leaves it 0 and
    // returns 0.
    count = 0;
    if (!buffer || slotSize == 0)
        return 0;
    for (const std::string& name : HardwareTtyNames()) {
        if (static_cast<std::size_t>(count) >= slots)
            break;
        // Slot i starts at i*slotSize (slot 2 of 256 bytes at offset 512); snprintf cuts a long
        // path to slotSize-1 bytes and always terminates it.
        std::snprintf(buffer + static_cast<std::size_t>(count) * slotSize, slotSize, "/dev/%s", name.c_str());
        ++count;
    }
    return count > 0 ? 1 : 0;
}

std::vector<std::string> getSerialPortList()
{
    std::vector<char> buffer(kPortSlotSize * kMaxPorts);
    int count = 0;
    // The return value is not needed: count alone says how many slots hold paths, each
    // NUL-terminated by snprintf.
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

int32_t KvDaemon::getEchoInterval() const
{
    return echoInterval.load();
}

void KvDaemon::clearInitExtraBytes()
{
    initExtraBytes.fill(0);
}

// Serial port.

int serialBytesInQueue(int handle)
{
    int waiting = 0;
    // FIONREAD reports the bytes readable now without reading them.
    if (handle < 0 || ::ioctl(handle, FIONREAD, &waiting) != 0)
        return -1;
    return waiting;
}

int serialWriteOverlapped(const uint8_t* buffer, std::size_t n, int handle)
{
    // The -1 ms budget is the unbounded wait the declaration describes.
    return WritePortBytes(buffer, n, handle, [] { return Milliseconds{-1}; }) ? 1 : 0;
}

int setSerialTimeouts(int handle, int readTotalTimeoutMs)
{
    termios tio{};
    if (handle < 0 || ::tcgetattr(handle, &tio) != 0)
        return -1;
    tio.c_cc[VMIN] = 0;
    // VTIME counts tenths: 5000 ms gives 50, 30000 gives 300, clamped to 255; with VMIN 0 and a
    // nonzero VTIME a read returns on the first byte or when that time runs out.
    tio.c_cc[VTIME] = static_cast<cc_t>(std::clamp(readTotalTimeoutMs / 100, 0, 255));
    return ::tcsetattr(handle, TCSANOW, &tio) == 0 ? 0 : -1;
}

// Frames.

uint8_t computeXor(const uint8_t* message, int n)
{
    // Skips the two LEN bytes; n is cut to 8 bits, so 300 becomes 44.
    return XorBytes(message + 2, static_cast<uint8_t>(n));
}

uint32_t requestTagToResponseTag(uint32_t requestGroupTag)
{
    return ReplyTagOf(requestGroupTag);
}

PortOpenResult KvDevice::openPort()
{
    return SerialCommunication(portName, kLineBaudRate, port);
}

void KvDevice::sendAck()
{
    serialWrite(&kAckByte, 1, port, daemon_.environment());
}

void KvDevice::sendNack()
{
    serialWrite(&kNackByte, 1, port, daemon_.environment());
}

ExchangeResult KvDevice::sendDataMessage(uint32_t groupTag, uint32_t dataTag, const uint8_t* ciphertext,
                                         std::size_t length)
{
    const EventHold events;  // raised by the frame reader, delivered once lock is released
    std::lock_guard guard(lock);
    std::array<uint8_t, kGmp3BufferSize> message{};
    // A null ciphertext becomes an empty span whatever length says.
    const std::size_t len =
        buildDataMessage(takePacketOrderNumber(), daemon_.environment().Now(), groupTag, dataTag,
                         std::span<const uint8_t>(ciphertext, ciphertext ? length : 0), message);
    // A message that cannot be built is refused before anything reaches the port.
    if (len == 0)
        return kExchangeRefused;
    return trysendingPackage(message.data(), len);
}

int KvDevice::startReaderThread()
{
    // A second call while the reader runs starts nothing and still returns 1.
    if (!reader_.joinable())
        reader_ = std::jthread([this](std::stop_token stop) { readerThread(stop); });
    return 1;
}

void KvDevice::readerThread(std::stop_token stop)
{
    const DaemonEnvironment& env = daemon_.environment();
    while (!stop.stop_requested()) {
        // An exchange on the port has it to itself: the reader reads between them.
        {
            const EventHold events;
            // try_to_lock lets the reader skip a pass rather than wait behind an exchange; the
            // queue lock is taken only while the device lock is held and only after a
            // kExchangeDone result.
            std::unique_lock guard(lock, std::try_to_lock);
            std::array<uint8_t, kGmp3BufferSize> buffer{};
            if (guard && tryReceivingPackage(buffer, 0) == kExchangeDone) {
                std::lock_guard<std::mutex> queueGuard(daemon_.queueLock);
                daemon_.packetList.push_back(buffer);
            }
        }
        for (Milliseconds slept{0}; slept < kReaderPause && !stop.stop_requested(); slept += kReaderStep)
            env.Sleep(kReaderStep);
    }
}

// Message router.

int KvIPC_Stub1()
{
    return 0;
}

int KvIPC_Stub2()
{
    return 0;
}

int registerIpcHandler()
{
    KvDaemon& daemon = KvIPC_RoutedDaemon();
    // KvIPC_Stub1 runs first only in mode 1; the callback is installed and the notify sent in
    // every mode.
    if (daemon.ipcMode == 1)
        KvIPC_Stub1();
    KvIPC_SetMessageCallback(&DaemonEntry);
    KvIPC_Notify(nullptr, 0);
    return 0;
}

int setIpcMode(int32_t mode)
{
    KvDaemon& daemon = KvIPC_RoutedDaemon();
    // The store happens under listLock, the recursive lock of the daemon's lists.
    std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
    daemon.ipcMode = mode;
    return 0;
}

void DebugPrintf(const char* format, ...)
{
    va_list args;
    // va_start and va_end bracket the one vprintf that consumes the arguments.
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

// Device lists.

const char* getDeviceListJson(int32_t statusType)
{
    // One buffer per thread: a list another thread asks for never overwrites
    // the text this thread is still copying.
    thread_local char buffer[kDeviceListBufferSize];
    const std::string json = DeviceListJson(KvDaemon::getInstance(), statusType);
    // Never cut into broken JSON: a list that does not fit is the empty text.
    const std::size_t n = json.size() < kDeviceListBufferSize ? json.size() : 0;
    std::memcpy(buffer, json.data(), n);
    buffer[n] = '\0';
    return buffer;
}

}  // namespace kv
