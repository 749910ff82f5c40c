// The daemon object: device events, the terminal list, the session table.
#include "kv_daemon.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include <openssl/crypto.h>

#include "message_router.h"
#include "trace.h"

namespace kv {
namespace {

// Each thread has its own nesting depth and its own held words. Only that thread's outermost hold
// releases them, on that thread.
thread_local int eventHolds = 0;
thread_local std::vector<uint32_t> heldEvents;

}  // namespace

void RaiseDeviceEvent(uint32_t word)
{
    if (eventHolds > 0)
        heldEvents.push_back(word);
    else
        KvIPC_Notify(kDaemonEndpoint, word);
}

EventHold::EventHold()
{
    ++eventHolds;
}

EventHold::~EventHold()
{
    if (--eventHolds > 0)
        return;
    // A callback may run requests with holds of their own: take the words out first.
    while (!heldEvents.empty()) {
        // The exchange empties heldEvents before any callback runs. A hold opened inside a
        // callback therefore adds to and flushes a fresh vector, not the one being iterated.
        const std::vector<uint32_t> words = std::exchange(heldEvents, {});
        for (uint32_t word : words)
            KvIPC_Notify(kDaemonEndpoint, word);
    }
}

KvDaemon& KvDaemon::getInstance()
{
    static KvDaemon* const instance = [] {
        // Its threads keep running while the process exits, pairing perhaps:
        // the cryptography library must not tear itself down under them.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        return new KvDaemon();
    }();
    return *instance;
}

// threads starts as ten default ids, matching threadCount. The echo interval is seeded from the
// environment's timings. init then clears the client name, initExtraBytes and every session slot.
KvDaemon::KvDaemon(std::shared_ptr<const DaemonEnvironment> environment)
    : threads(10), echoInterval(environment->timings().echoIntervalSeconds), environment_(std::move(environment))
{
    KV_TRACE(" KvDaemon Version %s , Release Date%s %s\n", kDaemonVersion, "Apr 14 2017", "12:28:15");
    init();
}

KvDaemon::~KvDaemon()
{
    stopThreads();  // they use everything else
}

void KvDaemon::init()
{
    ipcMode = 2;
    clientName.clear();
    initExtraBytes.fill(0);
    sessionTable.fill(SessionKeys{});
}

void KvDaemon::setEchoInterval(int32_t seconds)
{
    KV_TRACE("New echo interval is %d\n", seconds);
    echoInterval.store(seconds);
}

// Linear search with no lock of its own. Unlike shareDevice's result, the raw pointer does not
// keep the device alive once it is unlinked.
KvDevice* KvDaemon::findDevice(std::string_view terminalNumber)
{
    for (const std::shared_ptr<KvDevice>& device : devices) {
        if (device->serial == terminalNumber)
            return device.get();
    }
    return nullptr;
}

std::shared_ptr<KvDevice> KvDaemon::shareDevice(std::string_view terminalNumber)
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    for (const std::shared_ptr<KvDevice>& device : devices) {
        if (device->serial == terminalNumber)
            return device;
    }
    return nullptr;
}

KvDaemon::AddResult KvDaemon::addDevice(const std::string& terminalNumber)
{
    // Control characters or quotes would take a slot and break every device list.
    if (!IsTerminalNumber(terminalNumber)) {
        KV_TRACE("Not a terminal number, not registered\n");
        return AddResult::NotATerminalNumber;
    }
    std::lock_guard<std::recursive_mutex> guard(listLock);
    // Duplicates are checked before capacity, so re-adding a listed number while the list is full
    // still reports AlreadyListed.
    if (findDevice(terminalNumber))
        return AddResult::AlreadyListed;
    if (devices.size() >= kMaxDevices) {
        KV_TRACE("Device list is full, %s not registered\n", terminalNumber.c_str());
        return AddResult::ListFull;
    }
    // The new device is built before it is pushed, so its loadSession finds no match and reads the
    // slot equal to the current list length. That is the slot it is about to take, always below 64
    // after the size check.
    devices.push_back(std::make_shared<KvDevice>(*this, terminalNumber));
    return AddResult::Added;
}

bool KvDaemon::addDevices(const std::vector<std::string>& terminalNumbers)
{
    // The recursive listLock is held across the whole loop so no other thread sees a partial
    // batch; each addDevice re-locks it on this thread. An empty vector returns true.
    std::lock_guard<std::recursive_mutex> guard(listLock);
    bool all = true;
    for (const std::string& number : terminalNumbers) {
        const AddResult result = addDevice(number);
        all = all && (result == AddResult::Added || result == AddResult::AlreadyListed);
    }
    return all;
}

std::shared_ptr<KvDevice> KvDaemon::unlinkDevice(std::string_view terminalNumber)
{
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const std::shared_ptr<KvDevice>& d) { return d->serial == terminalNumber; });
    if (it == devices.end())
        return nullptr;
    // Each session behind it moves with its device, one slot up. The table
    // holds what every device saved, so nothing of a device another thread
    // may be pairing right now is read.
    const auto slot = static_cast<std::size_t>(it - devices.begin());
    // Example: with A, B, C listed, removing B copies C's saved session from slot 2 to slot 1.
    // Every later slot shifts up one, and slot 63 is zeroed.
    std::move(sessionTable.begin() + static_cast<std::ptrdiff_t>(slot) + 1, sessionTable.end(),
              sessionTable.begin() + static_cast<std::ptrdiff_t>(slot));
    sessionTable.back() = SessionKeys{};
    std::shared_ptr<KvDevice> device = std::move(*it);
    devices.erase(it);
    // Set after unlinking, so that while threads still hold the device, its saveSession and
    // loadSession do nothing and its status events are not raised.
    device->removed = true;
    return device;
}

void KvDaemon::removeDevice(const std::string& terminalNumber)
{
    std::shared_ptr<KvDevice> removed;
    std::lock_guard<std::recursive_mutex> guard(listLock);
    removed = unlinkDevice(terminalNumber);
    // Released before `removed`: a device that goes closes its port outside listLock.
}

void KvDaemon::removeDevices(const std::vector<std::string>& terminalNumbers)
{
    // Declared before the guard, so every unlinked device outlives the lock, and any that is
    // destroyed closes its port after listLock is released.
    std::vector<std::shared_ptr<KvDevice>> removed;
    std::lock_guard<std::recursive_mutex> guard(listLock);
    for (const std::string& number : terminalNumbers) {
        if (std::shared_ptr<KvDevice> device = unlinkDevice(number))
            removed.push_back(std::move(device));
    }
}

void KvDaemon::raiseStatusEvent(const KvDevice& device, uint32_t value)
{
    // The application took the terminal away: it hears no more of it.
    if (!device.removed)
        RaiseDeviceEvent(DeviceEventWord(device.serial, kEventStatus, value));
}

void KvDaemon::setStatus(KvDevice& device, int32_t status)
{
    std::unique_lock<std::recursive_mutex> guard(listLock);
    // The previous status decides the disconnect event: CONNECTED to DISCONNECTED raises nothing,
    // PAIRED to DISCONNECTED raises value 1.
    const int32_t old = device.status;
    device.status = status;
    if (status == kDeviceDisconnected) {
        KV_TRACE("Device Disconnected CloseHandle %lld\n", static_cast<long long>(device.port));
        ClosePort(device.port);
        device.port = kNoPort;
        device.portName.clear();
        // listLock is released before any event so the callback never runs under it. Setting
        // CONNECTED raises nothing and keeps the lock until the function returns.
        guard.unlock();
        if (old == kDevicePaired) {
            KV_TRACE("Device status changed send signal disconnected\n");
            raiseStatusEvent(device, kDeviceDisconnected);
        }
    } else if (status == kDevicePaired) {
        guard.unlock();
        KV_TRACE("Device status changed send signal paired\n");
        raiseStatusEvent(device, kDevicePaired);
    }
}

// Returns the index of the first device with this number, or the list length when none matches, as
// for a temporary device's empty number. With a full list that length is 64, which the callers
// treat as no slot.
std::size_t KvDaemon::sessionSlot(std::string_view terminalNumber)
{
    std::size_t slot = 0;
    for (const std::shared_ptr<KvDevice>& device : devices) {
        if (device->serial == terminalNumber)
            return slot;
        ++slot;
    }
    return slot;
}

void KvDaemon::saveSession(const KvDevice& device)
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    if (device.removed)
        return;
    const std::size_t slot = sessionSlot(device.serial);
    // A number not found in a full list gives slot 64, so nothing is stored.
    if (slot < sessionTable.size())
        sessionTable[slot] = device.session;
}

void KvDaemon::loadSession(KvDevice& device)
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    if (device.removed)
        return;
    const std::size_t slot = sessionSlot(device.serial);
    device.session = slot < sessionTable.size() ? sessionTable[slot] : SessionKeys{};
}

std::string KvDaemon::logTimestamp() const
{
    const std::time_t now = environment_->Now();
    std::tm local{};
    // Zero-filled so that a failed localtime_r yields an empty string. 28 bytes hold the
    // 21-character text and its terminator.
    char text[28] = {};
    if (::localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S--", &local);
    return text;
}

int findValueBytes(std::span<const uint8_t> bytes, int from, int to, uint32_t value, int n)
{
    if (n < 1 || n > 4 || from < 0)
        return -1;
    uint8_t pattern[4];
    // Example: value 0x515A with n 2 gives the pattern 51 5A. A match starting at index 3 returns
    // 4, the index of 5A.
    for (int k = 0; k < n; ++k)
        pattern[k] = static_cast<uint8_t>(value >> (8 * (n - 1 - k)));
    const auto size = static_cast<int>(bytes.size());
    for (int i = from; i < to && i + n <= size; ++i) {
        if (std::memcmp(bytes.data() + i, pattern, static_cast<std::size_t>(n)) == 0)
            return i + n - 1;
    }
    return -1;
}

}  // namespace kv
