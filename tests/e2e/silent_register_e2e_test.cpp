// One silent register holds up no other: while a daemon thread waits on the
// silent line (identifying whoever is on it, echoing it, pairing it), commands
// to a healthy register go through, and the silent terminal can be removed.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "daemon_with_registers.h"
#include "message_router.h"
#include "pty_pair.h"
#include "trust_anchors.h"

namespace kvtest {
namespace {

const std::string kHealthy = "QR0000000001";
const std::string kSilent = "QR0000000020";  // differs from kHealthy before the twelfth character
constexpr int kCommands = 20;
// Only a daemon that makes commands wait for the silent line ever waits this out.
constexpr std::chrono::seconds kCommandsWait{20};

// Wherever the daemon waits on one line and nothing comes within a poll step,
// the waiting thread is held there until the test lets go: no real seconds
// pass, however long the daemon would have waited. Let go, waits on that
// line end at once.
class GateEnvironment : public LiveEnvironment {
public:
    explicit GateEnvironment(const kv::DaemonTimings& timings) : LiveEnvironment(timings) {}

    void HoldLine(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
    }
    bool WaitUntilHolding()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kEventWait, [&] { return holding_ > 0; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    void SleepUntilReadable(int fd, kv::Milliseconds duration) const override
    {
        if (!OnHeldLine(fd))
            return LiveEnvironment::SleepUntilReadable(fd, duration);
        if (Released())
            return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(duration.count())) != 0)
            return;  // the line spoke
        std::unique_lock<std::mutex> lock(mutex_);
        ++holding_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        --holding_;
    }

private:
    bool Released() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }
    bool OnHeldLine(int fd) const
    {
        char target[256] = {};
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        std::lock_guard<std::mutex> lock(mutex_);
        return n > 0 && !path_.empty() && path_ == std::string(target, static_cast<std::size_t>(n));
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int holding_ = 0;
    std::string path_;
    bool released_ = false;
};

// Work on a thread of its own, so that a test whose daemon blocks it fails
// rather than hangs.
class Worker {
public:
    explicit Worker(std::function<void(Worker&)> work) : thread_([this, work] { work(*this); }) {}
    ~Worker() { thread_.join(); }
    void Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        changed_.notify_all();
    }
    bool WaitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kCommandsWait, [&] { return done_ >= n; });
    }
    int done()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return done_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int done_ = 0;
    std::thread thread_;
};

class SilentRegisterEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kv::TrustAnchorsAreTestAuthority())
            GTEST_SKIP() << "the virtual register is certified by the test authority";
        healthy = &world.AddRegister(kHealthy);
        kv::KvIPC_BindDaemon(world.daemon.get());
    }
    void TearDown() override
    {
        env->Release();
        kv::KvIPC_BindDaemon(nullptr);
    }

    // Sends kCommands commands to the healthy register while a daemon thread
    // is held on the silent line; all of them must be answered.
    void CommandsToTheHealthyRegisterGoThrough()
    {
        ASSERT_TRUE(env->WaitUntilHolding()) << "a daemon thread waits on the silent line";
        Worker commands([](Worker& w) {
            const std::string request =
                "{\"operation\":3,\"terminal\":\"" + kHealthy + "\",\"type\":26,\"timeout\":9000,\"data\":{\"lineno\":1}}";
            for (int i = 0; i < kCommands; ++i) {
                std::string reply;
                if (kv::KvIPC_Request(kv::kDaemonEndpoint, request.c_str(), reply, 10) > 0 &&
                    reply.find("\"status\":0,") != std::string::npos)
                    w.Count();
            }
        });
        EXPECT_TRUE(commands.WaitFor(kCommands)) << commands.done() << " of " << kCommands << " answered";
        env->Release();
    }

    PtyPair silentLine;  // outlives the daemon
    std::shared_ptr<GateEnvironment> env = std::make_shared<GateEnvironment>(EndToEndTimings());
    DaemonWithRegisters world{env};
    kv::VirtualRegister* healthy = nullptr;
};

TEST_F(SilentRegisterEndToEnd, IdentifyingASilentPortHoldsUpNoCommand)
{
    {
        std::lock_guard<std::recursive_mutex> guard(world.daemon->listLock);
        world.daemon->portNames.push_back(silentLine.path());
    }
    env->HoldLine(silentLine.path());
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kHealthy));
    CommandsToTheHealthyRegisterGoThrough();
}

TEST_F(SilentRegisterEndToEnd, EchoingASilentRegisterHoldsUpNoCommand)
{
    kv::VirtualRegister& silent = world.AddRegister(kSilent);
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kHealthy));
    ASSERT_TRUE(world.WaitForPaired(kSilent));
    silent.faults().Silence();
    env->HoldLine(silent.portPath());
    world.env->Advance(6s);  // both are due for their keep-alive
    CommandsToTheHealthyRegisterGoThrough();
    EXPECT_TRUE(world.WaitForDisconnected(kSilent)) << "the silent one is still found out";
}

TEST_F(SilentRegisterEndToEnd, PairingASilentRegisterHoldsUpNoCommand)
{
    kv::VirtualRegister& silent = world.AddRegister(kSilent);
    silent.faults().SilenceAfter(2);  // it answers both echoes, then nothing
    env->HoldLine(silent.portPath());
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kHealthy));
    CommandsToTheHealthyRegisterGoThrough();
    EXPECT_TRUE(silent.journal().WaitFor(kv::RegisterJournal::Is(kv::JournalEvent::Ignored, "init"), kEventWait))
        << "held while it was being paired";
}

// Removed while the connection thread pairs it, the terminal goes at once
// for the application and its device once the pairing lets go of it: no
// event for it, and its port is free again.
TEST_F(SilentRegisterEndToEnd, TerminalRemovedWhileItIsPairedGoesWhenThePairingEnds)
{
    kv::VirtualRegister& silent = world.AddRegister(kSilent);
    silent.faults().SilenceAfter(2);
    env->HoldLine(silent.portPath());
    world.Start();
    ASSERT_TRUE(env->WaitUntilHolding());
    {
        Worker removal([&](Worker& w) {
            world.daemon->removeDevices({kSilent});
            w.Count();
        });
        EXPECT_TRUE(removal.WaitFor(1)) << "removal waits for no line";
    }
    EXPECT_EQ(world.Status(kSilent), 0) << "no longer listed";

    const std::size_t mark = silent.journal().Size();
    silent.faults().Speak();
    env->Release();
    // The port is scanned again, so it was let go: whoever answers there now
    // is a stranger to the daemon.
    ASSERT_TRUE(silent.journal().WaitFor(kv::RegisterJournal::Is(kv::JournalEvent::Request, "echo"), kEventWait, mark));
    ASSERT_TRUE(world.WaitForPaired(kHealthy));
    EXPECT_EQ(world.events.count(DaemonWithRegisters::StatusWord(kSilent, kv::kDevicePaired)), 0u);
    EXPECT_EQ(world.events.count(DaemonWithRegisters::StatusWord(kSilent, kv::kDeviceDisconnected)), 0u);
}

}  // namespace
}  // namespace kvtest
