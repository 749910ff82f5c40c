// The easy API as an application has it, end to end: the real easy API over
// the real JSON command interface and daemon, against one virtual register
// answering from its model on a pseudo-terminal. The service is started once
// per test process, by the first test that asks for it, and stays up until the
// process ends, as the daemon's threads do.
//
//   class SalesEndToEnd : public kvtest::EasyOnRegisterTest {};
//   TEST_F(SalesEndToEnd, ...) {
//       EXPECT_EQ(KV_print_daily_Xreport(kEasyTerminal), 0);
//       EXPECT_EQ(world().model->State().zReports.size(), 1u);
//   }
//
// Tests share the register for the life of the process: each reads the state
// it starts from rather than assume a fresh register. Local time is UTC, so
// that the library's and the register's local dates agree whatever the
// machine's zone. The test links kv_easy and kv_virtual_register.
#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "KvExternalEasy.h"
#include "register_model.h"
#include "trust_anchors.h"
#include "virtual_register.h"

namespace kvtest {

constexpr const char* kEasyTerminal = "QR0000000001";

class EasyOnRegister {
public:
    // The process's one register and service, started and paired on first use.
    static EasyOnRegister& Get()
    {
        // Never destroyed: the service's threads keep talking to the register
        // until the process ends.
        static EasyOnRegister* const world = new EasyOnRegister();
        return *world;
    }

    std::unique_ptr<kv::VirtualRegister> reg;
    std::shared_ptr<kv::RegisterModel> model;
    std::string failure;  // empty once paired

private:
    static constexpr std::chrono::seconds kPairingWait{60};

    EasyOnRegister()
    {
        setenv("TZ", "UTC", 1);
        tzset();
        kv::RegisterOptions options;
        options.terminal = kEasyTerminal;
        reg = std::make_unique<kv::VirtualRegister>(options);
        model = kv::InstallStandardModel(*reg);
        std::string error;
        if (!reg->Start(&error)) {
            failure = "the register did not start: " + error;
            return;
        }
        if (KV_config_add_device(kEasyTerminal) != 0 || KV_config_add_serial_interface(reg->portPath().c_str()) != 0 ||
            KV_set_device_status_changed_cb(kEasyTerminal, OnStatus) != 0 || KV_start_service() != 0) {
            failure = "the service did not start";
            return;
        }
        std::unique_lock<std::mutex> lock(Pairing().mutex);
        if (!Pairing().changed.wait_for(lock, kPairingWait, [] { return Pairing().paired; }))
            failure = "the register did not pair";
    }

    struct PairingState {
        std::mutex mutex;
        std::condition_variable changed;
        bool paired = false;
    };
    // Never destroyed either: the callback may run on a worker at exit.
    static PairingState& Pairing()
    {
        static PairingState* const state = new PairingState();
        return *state;
    }
    static void OnStatus(device_status_info info)
    {
        if (std::strncmp(info.terminal, kEasyTerminal, sizeof info.terminal) != 0 || info.state != 4)
            return;
        const std::lock_guard<std::mutex> lock(Pairing().mutex);
        Pairing().paired = true;
        Pairing().changed.notify_all();
    }
};

// A test against the process's register; skipped where the library does not
// trust the test authority that certifies the virtual register.
class EasyOnRegisterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kv::TrustAnchorsAreTestAuthority())
            GTEST_SKIP() << "the virtual register is certified by the test authority";
        const std::string& failure = EasyOnRegister::Get().failure;
        ASSERT_TRUE(failure.empty()) << failure;
    }

    static EasyOnRegister& world() { return EasyOnRegister::Get(); }
};

}  // namespace kvtest
