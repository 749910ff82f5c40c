// A daemon whose connection and device threads run against virtual registers
// on pseudo-terminals: the set-up that end-to-end tests share.
//
//   kvtest::DaemonWithRegisters world;
//   kv::VirtualRegister& reg = world.AddRegister("QR0000000001");  // started; port scanned, terminal registered
//   world.Start();                                                  // createThreads
//   ASSERT_TRUE(world.WaitForPaired("QR0000000001"));
//   world.env->Advance(6s);                                         // idle time passes at once
//   reg.journal().WaitFor(kv::RegisterJournal::Is(kv::JournalEvent::Request, "echo"), 20s, from);
//
// Tests wait for status events and journal entries (condition variables),
// never for fixed times. The daemon's waits for a silent line are short; the
// handshake waits keep their production values. The daemon (and its threads)
// goes first, then the registers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "event_recorder.h"
#include "fake_environment.h"
#include "kv_daemon.h"
#include "virtual_register.h"

namespace kvtest {

using namespace std::chrono_literals;

// Long enough for anything that should happen, so only a fault ever waits it out.
constexpr std::chrono::milliseconds kEventWait = 60s;

inline kv::DaemonTimings EndToEndTimings()
{
    kv::DaemonTimings t;
    t.readTotalTimeout = 5ms;           // a pty delivers at once
    t.followUpReads = {20ms, 20ms, 5ms};
    t.echoReplyWait = 500ms;
    t.passPause = 5ms;
    return t;
}

class DaemonWithRegisters {
public:
    explicit DaemonWithRegisters(const kv::DaemonTimings& timings = EndToEndTimings())
        : DaemonWithRegisters(std::make_shared<LiveEnvironment>(timings))
    {
    }
    // A live environment of the test's own (one that holds certain waits, say).
    explicit DaemonWithRegisters(std::shared_ptr<LiveEnvironment> environment)
        : env(std::move(environment)), daemon(std::make_unique<kv::KvDaemon>(env))
    {
    }
    ~DaemonWithRegisters() { daemon.reset(); }
    DaemonWithRegisters(const DaemonWithRegisters&) = delete;
    DaemonWithRegisters& operator=(const DaemonWithRegisters&) = delete;

    // Starts a register; its port joins the scan, and its terminal number the
    // daemon's devices unless registered is false. Fails the test when the
    // register does not start.
    kv::VirtualRegister& AddRegister(const std::string& terminal, kv::RegisterOptions options = {},
                                     bool registered = true)
    {
        options.terminal = terminal;
        auto reg = std::make_unique<kv::VirtualRegister>(std::move(options));
        std::string error;
        EXPECT_TRUE(reg->Start(&error)) << error;
        {
            std::lock_guard<std::recursive_mutex> guard(daemon->listLock);
            daemon->portNames.push_back(reg->portPath());
        }
        if (registered)
            daemon->addDevice(terminal);
        registers.push_back(std::move(reg));
        return *registers.back();
    }

    void Start() { daemon->createThreads(); }

    static uint32_t StatusWord(const std::string& terminal, uint32_t value)
    {
        return kv::DeviceEventWord(terminal, kv::kEventStatus, value);
    }
    // The n-th PAIRED (or DISCONNECTED) event of the terminal since the start.
    // Event words carry the checksum of the first eleven characters only:
    // give registers of one test numbers that differ before the twelfth.
    bool WaitForPaired(const std::string& terminal, std::size_t n = 1)
    {
        return events.WaitFor(StatusWord(terminal, kv::kDevicePaired), n, kEventWait);
    }
    bool WaitForDisconnected(const std::string& terminal, std::size_t n = 1)
    {
        return events.WaitFor(StatusWord(terminal, kv::kDeviceDisconnected), n, kEventWait);
    }

    // The device's state, read under its lock: so never in the middle of an
    // exchange (an echo that the register's journal shows is over when this
    // returns).
    int32_t Status(const std::string& terminal)
    {
        const std::shared_ptr<kv::KvDevice> device = daemon->shareDevice(terminal);
        if (!device)
            return 0;
        std::lock_guard guard(device->lock);
        return device->status;
    }
    // The device's session, read under its lock (so never in the middle of a pairing).
    std::optional<kv::SessionKeys> Session(const std::string& terminal)
    {
        const std::shared_ptr<kv::KvDevice> device = daemon->shareDevice(terminal);
        if (!device)
            return std::nullopt;
        std::lock_guard guard(device->lock);
        return device->session;
    }

    EventRecorder events;  // outlives the daemon, whose threads raise the events
    std::vector<std::unique_ptr<kv::VirtualRegister>> registers;
    std::shared_ptr<LiveEnvironment> env;
    std::unique_ptr<kv::KvDaemon> daemon;
};

// The requests a register received, as (message kind, packet order number).
inline std::vector<std::pair<std::string, int64_t>> Requests(kv::VirtualRegister& reg, std::size_t from = 0)
{
    std::vector<std::pair<std::string, int64_t>> out;
    const std::vector<kv::JournalEntry> entries = reg.journal().Entries();
    for (std::size_t i = from; i < entries.size(); ++i) {
        if (entries[i].event == kv::JournalEvent::Request)
            out.emplace_back(entries[i].message, entries[i].pon);
    }
    return out;
}

}  // namespace kvtest
