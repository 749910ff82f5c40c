// The bridge's core over the real library (linked as the program links it)
// and the real clock, on a program folder, for a virtual register: what the
// end-to-end tests and the bench drive. A second one over the same folder is
// the program started again.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include "bridge_harness.h"
#include "fiscal_library_factory.h"
#include "virtual_register.h"

namespace vrktest {

// The program's clock: waits are real waits.
class RealClock : public vrk::BridgeClock {
public:
    void ProcessEvents() override {}
    void Pause(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
    vrk::LocalTime Now() const override
    {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    }
    std::chrono::nanoseconds SinceEpoch() const override
    {
        return std::chrono::system_clock::now().time_since_epoch();
    }
};

struct RealLibraryAndClock {
    std::unique_ptr<vrk::FiscalLibrary> library = vrkapp::CreateFiscalLibrary();
    RealClock clock;
};

struct Bridge : RealLibraryAndClock, BridgeCore {
    // Long enough for anything that should happen, so only a fault waits it out.
    static constexpr std::chrono::seconds kEndToEnd{90};

    Bridge(const std::string& folder, const kv::VirtualRegister& reg) : BridgeCore(folder, *library, clock)
    {
        view.terminal = reg.terminal();
        view.port = reg.portPath();
    }

    // Ticks as the program's timer does until done() holds; false when it
    // does not within the wait.
    bool TickUntil(const std::function<bool()>& done, std::chrono::seconds wait = kEndToEnd)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            watcher.Pass();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            clock.Pause(watcher.NextTick());
        }
    }
};

}  // namespace vrktest
