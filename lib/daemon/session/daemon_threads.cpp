// The connection and device threads: their passes, and starting and stopping them.
#include "daemon_threads.h"

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "communication.h"
#include "digest.h"
#include "dump.h"
#include "pairing.h"
#include "trace.h"

namespace kv {
namespace {

using ListGuard = std::lock_guard<std::recursive_mutex>;

// The caller holds the device's lock.
bool EchoDue(const KvDaemon& daemon, const KvDevice& device)
{
    return !device.removed && device.status == kDevicePaired &&
           WholeSecondsBetween(device.lastActivity, daemon.environment().SteadyNow()) > daemon.echoInterval.load();
}

// The caller holds listLock.
bool PortHeld(const KvDaemon& daemon, const std::string& portName)
{
    for (const std::shared_ptr<KvDevice>& device : daemon.devices) {
        if (device->status != kDeviceDisconnected && device->portName == portName)
            return true;
    }
    return false;
}

// The registered device of this number when it waits for a port.
std::shared_ptr<KvDevice> DisconnectedDevice(KvDaemon& daemon, const std::string& number)
{
    ListGuard list(daemon.listLock);
    for (const std::shared_ptr<KvDevice>& device : daemon.devices) {
        if (device->serial == number)
            return device->status == kDeviceDisconnected ? device : nullptr;
    }
    return nullptr;
}

// Runs one pass of a thread: an exception would end the process from the
// thread, so it ends the pass instead, with a trace line. Locks and holds are
// let go on the way out (RAII, as everywhere in the daemon).
template <typename Pass>
void RunPass(const char* thread, const Pass& pass) noexcept
{
    try {
        pass();
    } catch (const std::exception& e) {
        KV_TRACE("%s pass ended: %s\n", thread, e.what());
    }
}

// The port goes to the device: under its lock and listLock, as status is.
void Bind(KvDaemon& daemon, KvDevice& device, KvDevice& probe, const std::string& portName)
{
    {
        ListGuard list(daemon.listLock);
        device.portName = portName;
        device.port = probe.port;
        probe.port = kNoPort;
    }
    daemon.setStatus(device, kDeviceConnected);
}

}  // namespace

int64_t WholeSecondsBetween(SteadyTime from, SteadyTime to)
{
    using std::chrono::floor;
    using std::chrono::seconds;
    return (floor<seconds>(to.time_since_epoch()) - floor<seconds>(from.time_since_epoch())).count();
}

void InitializeDevice(KvDaemon& daemon, const std::string& portName)
{
    const EventHold events;  // delivered once the device's lock is released
    {
        ListGuard list(daemon.listLock);
        if (daemon.devices.empty() || PortHeld(daemon, portName))
            return;
    }
    int handle = kNoPort;
    if (SerialCommunication(portName, kLineBaudRate, handle) != kPortOpened)
        return;

    // Whoever answers is asked for its number by a device of no number. Only
    // this thread knows it; its lock keeps the exchange like any other.
    KvDevice probe(daemon);
    probe.port = handle;
    std::optional<EchoResponse> hello;
    {
        std::lock_guard probing(probe.lock);
        hello = SayHelloToDevice(probe);
    }
    if (!hello) {
        KV_TRACE("echo fail \n");
        daemon.setStatus(probe, kDeviceDisconnected);
        return;
    }
    const std::string number(hello->head.terminal, sizeof hello->head.terminal);
    KV_TRACE("ECR SERIAL NUMBER = %s\n", number.c_str());

    // Identified, then resumed or paired, under the device's lock alone:
    // commands to other registers go on meanwhile.
    const std::shared_ptr<KvDevice> device = DisconnectedDevice(daemon, number);
    std::unique_lock<std::timed_mutex> guard;
    if (device)
        guard = std::unique_lock(device->lock);
    if (!device || device->removed || device->status != kDeviceDisconnected) {
        // Not registered, or already bound to another port.
        KV_TRACE("device not found \n");
        daemon.setStatus(probe, kDeviceDisconnected);
        return;
    }
    Bind(daemon, *device, probe, portName);
    try {
        if (const std::optional<EchoResponse> echo = SayHelloToDevice(*device)) {
            device->handshake.echoResponse = *echo;
            CheckDeviceKCV(*device);
            if (device->status != kDevicePaired)
                pairAndSetStatus(*device);
        } else {
            daemon.setStatus(*device, kDeviceDisconnected);
        }
    } catch (...) {
        // Left CONNECTED, it would hold the port and never be found again.
        if (device->status == kDeviceConnected)
            daemon.setStatus(*device, kDeviceDisconnected);
        throw;
    }
}

namespace {

void InitializePorts(KvDaemon& daemon, std::stop_token stop)
{
    std::vector<std::string> ports;
    {
        ListGuard list(daemon.listLock);
        ports = daemon.portNames;
    }
    if (ports.empty())
        ports.emplace_back(kDefaultPortName);
    for (const std::string& port : ports) {
        if (stop.stop_requested())
            return;
        InitializeDevice(daemon, port);
    }
}

}  // namespace

void ConnectionHandlerPass(KvDaemon& daemon, std::stop_token stop)
{
    RunPass("connection", [&] { InitializePorts(daemon, stop); });
}

std::optional<EchoResponse> SayHelloToDeviceAgain(KvDevice& device)
{
    std::array<uint8_t, kGmp3BufferSize> reply{};
    const EchoOutcome outcome = ExchangeEcho(device, true, reply);
    if (outcome == EchoOutcome::None)
        return std::nullopt;
    std::optional<EchoResponse> echo = ParseEchoReply(reply);
    if (!echo)
        return std::nullopt;
    KV_TRACE("%s", "");
    HexDump("ECho KCV \n", echo->kcv, sizeof echo->kcv);
    if (echo->errorCode != kHandshakeNoError) {
        KV_TRACE("again Error_Responce_Code %d\n", echo->errorCode);
        device.daemon().setStatus(device, kDeviceDisconnected);
        return echo;
    }
    // A register that answers with another key-check value than ours lost
    // the session (it restarted): as good as no answer, so it is found again
    // and paired anew. A busy one is taken to be as it was.
    if (outcome == EchoOutcome::Replied &&
        !ConstantTimeEqual(echo->kcv, device.kcv.data(), std::min(sizeof echo->kcv, device.kcv.size()))) {
        KV_TRACE("again KCV hatali, oturum kayboldu\n");
        return std::nullopt;
    }
    return echo;
}

namespace {

void EchoIdleDevices(KvDaemon& daemon, std::stop_token stop)
{
    const EventHold events;  // delivered after the pass, with no lock held
    std::vector<std::shared_ptr<KvDevice>> paired;
    {
        ListGuard list(daemon.listLock);
        for (const std::shared_ptr<KvDevice>& device : daemon.devices) {
            if (device->status == kDevicePaired)
                paired.push_back(device);
        }
    }
    for (const std::shared_ptr<KvDevice>& shared : paired) {
        if (stop.stop_requested())
            return;
        KvDevice& device = *shared;
        // A device whose lock is taken is in an exchange right now (a
        // command): it is not idle, and no other device waits for it.
        std::unique_lock guard(device.lock, std::try_to_lock);
        if (!guard || !EchoDue(daemon, device))
            continue;
        // An echo that fails with an exception leaves the device PAIRED and
        // still due: the next pass echoes it.
        if (const std::optional<EchoResponse> echo = SayHelloToDeviceAgain(device)) {
            device.handshake.echoResponse = *echo;
            device.lastActivity = daemon.environment().SteadyNow();
        } else {
            daemon.setStatus(device, kDeviceDisconnected);
            KV_TRACE("Device Disconnected\n");
        }
    }
}

}  // namespace

void DeviceHandlerPass(KvDaemon& daemon, std::stop_token stop)
{
    RunPass("device", [&] { EchoIdleDevices(daemon, stop); });
}

void ConnectionHandler(KvDaemon& daemon, std::stop_token stop)
{
    while (!stop.stop_requested()) {
        ConnectionHandlerPass(daemon, stop);
        daemon.environment().Sleep(daemon.environment().timings().passPause);
    }
}

void DeviceHandler(KvDaemon& daemon, std::stop_token stop)
{
    std::lock_guard<std::mutex> life(daemon.deviceThreadLock);
    while (!stop.stop_requested()) {
        DeviceHandlerPass(daemon, stop);
        daemon.environment().Sleep(daemon.environment().timings().passPause);
    }
}

void KvDaemon::createThreads()
{
    ListGuard list(listLock);
    KV_TRACE("START %s", logTimestamp().c_str());
    try {
        if (!connectionThread_.joinable())
            connectionThread_ = std::jthread([this](std::stop_token stop) { ConnectionHandler(*this, stop); });
        if (!deviceThread_.joinable())
            deviceThread_ = std::jthread([this](std::stop_token stop) { DeviceHandler(*this, stop); });
    } catch (const std::system_error& e) {
        // No thread to be had now: a later call tries again.
        KV_TRACE("thread not started: %s\n", e.what());
    }
    threads[0] = connectionThread_.get_id();
    threads[3] = deviceThread_.get_id();
    KV_TRACE("create threads finished\n");
}

void KvDaemon::stopThreads()
{
    connectionThread_.request_stop();
    deviceThread_.request_stop();
    if (connectionThread_.joinable())
        connectionThread_.join();
    if (deviceThread_.joinable())
        deviceThread_.join();
}

}  // namespace kv
