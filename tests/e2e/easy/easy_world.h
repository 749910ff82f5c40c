// The easy API of this process started against virtual registers: each test
// takes a fresh register (its own terminal number, port and model), which
// the running service registers and pairs; the service is started once for
// the first and again for each further register (a start registers what is
// new). Registers live as long as the process, like the daemon's threads.
//
//   kv::RegisterModel& model = EasyWorld::Get().FreshRegister(terminal);
//   KV_login_cashier(terminal.c_str(), 1, "1234");
//
// Waits are for conditions (a status callback, a payment callback), never
// for fixed times.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KvExternalEasy.h"
#include "register_model.h"
#include "virtual_register.h"

namespace kvtest {

// Long enough for anything that should happen, so only a fault waits it out.
constexpr std::chrono::seconds kEndToEndWait{60};

class EasyWorld {
public:
    static EasyWorld& Get()
    {
        static EasyWorld* world = new EasyWorld();  // never destroyed: the daemon's threads use it to the end
        return *world;
    }

    // Starts a register with the standard model and waits until the service
    // has paired it; false (with the test failed) when it does not. The
    // register itself, when asked for, lives as long as the process.
    // beforeStart runs once the register is configured, before the start.
    bool FreshRegister(std::string& terminal, std::shared_ptr<kv::RegisterModel>* model = nullptr,
                       kv::VirtualRegister** started = nullptr, const std::function<void()>& beforeStart = {})
    {
        std::lock_guard<std::mutex> serial(startMutex_);
        // Terminal numbers differ before their last character, so that each
        // has its own checksum in the event words.
        char number[16];
        std::snprintf(number, sizeof number, "QR%09d1", ++count_);
        terminal = number;
        kv::RegisterOptions options;
        options.terminal = terminal;
        auto reg = std::make_unique<kv::VirtualRegister>(options);
        std::string error;
        if (!reg->Start(&error)) {
            ADD_FAILURE() << "the register did not start: " << error;
            return false;
        }
        auto installed = kv::InstallStandardModel(*reg);
        if (model != nullptr)
            *model = installed;
        EXPECT_EQ(KV_config_add_device(terminal.c_str()), 0);
        EXPECT_EQ(KV_config_add_serial_interface(reg->portPath().c_str()), 0);
        EXPECT_EQ(KV_set_device_status_changed_cb(terminal.c_str(), OnStatus), 0);
        if (started != nullptr)
            *started = reg.get();
        registers_.push_back(std::move(reg));
        if (beforeStart)
            beforeStart();
        EXPECT_EQ(KV_start_service(), 0);
        std::unique_lock<std::mutex> lock(mutex_);
        const bool paired = changed_.wait_for(lock, kEndToEndWait, [&] { return paired_.count(terminal) != 0; });
        EXPECT_TRUE(paired) << terminal << " was not paired";
        return paired && KV_is_device_paired(terminal.c_str()) == 1;
    }

private:
    EasyWorld() = default;

    static void OnStatus(device_status_info info)
    {
        EasyWorld& world = Get();
        std::lock_guard<std::mutex> lock(world.mutex_);
        if (info.state == 4)
            world.paired_.insert(std::string(info.terminal, strnlen(info.terminal, sizeof info.terminal)));
        world.changed_.notify_all();
    }

    std::mutex startMutex_;
    int count_ = 0;
    std::vector<std::unique_ptr<kv::VirtualRegister>> registers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> paired_;
};

}  // namespace kvtest
