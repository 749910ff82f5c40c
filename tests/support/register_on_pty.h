// One registered terminal and a register that the test plays on a pty, with
// clocks that stand still but for the daemon's own waits: the set-up of the
// pairing tests and of the thread-pass tests.
#pragma once

#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "event_recorder.h"
#include "fake_environment.h"
#include "handshake_peer.h"
#include "kv_daemon.h"
#include "pty_pair.h"
#include "scripted_register.h"
#include "trust_anchors.h"

namespace kvtest {

// The terminal number of the registered device and of its register.
constexpr const char* kRegisterTerminal = "QR0000000001";

class RegisterOnPtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kv::TrustAnchorsAreTestAuthority())
            GTEST_SKIP() << "built with a production authority";
        ASSERT_TRUE(pty.ok());
        daemon.addDevice(kRegisterTerminal);
        device = daemon.devices.front().get();
    }
    void TearDown() override
    {
        if (device) {
            kv::CloseSerialCommunication(device->port);
            device->port = kv::kNoPort;
        }
    }

    // The register of every test: making certificates and keys is slow.
    static const HandshakePeer& Peer()
    {
        static const HandshakePeer peer(kRegisterTerminal);
        return peer;
    }

    uint32_t StatusEvent(uint32_t value) const { return kv::DeviceEventWord(kRegisterTerminal, kv::kEventStatus, value); }

    EventRecorder events;  // outlives the daemon
    PtyPair pty;
    const std::time_t start = std::time(nullptr);
    std::shared_ptr<FakeEnvironment> env = std::make_shared<FakeEnvironment>(FastTimings(), start, ClockMode::Manual);
    kv::KvDaemon daemon{env};
    kv::KvDevice* device = nullptr;
    ScriptedRegister reg{pty, *env};
};

}  // namespace kvtest
