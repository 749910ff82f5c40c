// One registered terminal whose port is one end of a pty pair: the test plays
// the register on the other end. The set-up of the frame, command and port
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "communication.h"
#include "fake_environment.h"
#include "kv_daemon.h"
#include "pty_pair.h"

namespace kvtest {

constexpr const char* kDeviceTerminal = "QR0000000001";

class DeviceOnPtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        daemon.addDevice(kDeviceTerminal);
        device = daemon.devices.front().get();
        ASSERT_EQ(OpenPort(), kv::kPortOpened);
    }
    void TearDown() override
    {
        if (!daemon.devices.empty()) {  // a test may have removed the terminal
            kv::CloseSerialCommunication(device->port);
            device->port = kv::kNoPort;
        }
    }

    // Binds the pty to the device; a test of another way of opening it overrides this.
    virtual kv::PortOpenResult OpenPort()
    {
        return kv::SerialCommunication(pty.path(), kv::kLineBaudRate, device->port);
    }

    // The packet order numbers of the device's queued answers, oldest first.
    std::vector<int32_t> QueuedPons()
    {
        std::lock_guard<std::mutex> guard(daemon.queueLock);
        std::vector<int32_t> pons;
        for (const kv::QueuedPacket& p : device->queue.responses)
            pons.push_back(p.pon);
        return pons;
    }

    PtyPair pty;
    std::shared_ptr<FakeEnvironment> env = std::make_shared<FakeEnvironment>();
    kv::KvDaemon daemon{env};
    kv::KvDevice* device = nullptr;
};

}  // namespace kvtest
