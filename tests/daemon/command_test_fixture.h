// A PAIRED terminal with known session keys on a pseudo-terminal, bound to the
// router; the test plays the register on the master side.
#pragma once

#include <gtest/gtest.h>

#include "answer_messages.h"
#include "command_table.h"
#include "communication.h"
#include "event_recorder.h"
#include "fake_environment.h"
#include "frames.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "pty_pair.h"
#include "reply_recorder.h"

namespace kvtest {

constexpr uint8_t kAck = 0x06, kNack = 0x15, kBusyByte = 0x16;

class CommandTest : public ::testing::Test {
protected:
    static constexpr const char* kTerminal = "QR0000000001";

    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        daemon.addDevice(kTerminal);
        device = &daemon.devices.front();
        ASSERT_EQ(kv::SerialCommunication(pty.path(), kv::kLineBaudRate, device->port), 0);
        device->session = TestSession();
        daemon.saveSession(*device);  // the exchange loads the session from its slot
        device->status = kv::kDevicePaired;
        kv::KvIPC_BindDaemon(&daemon);
    }
    void TearDown() override
    {
        kv::KvIPC_BindDaemon(nullptr);
        if (!daemon.devices.empty())  // a test may have removed the terminal
            kv::CloseSerialCommunication(device->port);
    }

    // One command of `type` with `payload` zero-filled to the table's length,
    // as the dispatcher runs it.
    int Send(uint32_t type, std::vector<uint8_t> payload = {}, uint32_t timeoutMs = 1000)
    {
        const kv::CommandInfo* command = kv::FindCommand(type);
        payload.resize(command->payloadLength);
        std::lock_guard<std::recursive_mutex> guard(daemon.listLock);
        return device->KV_EX_SendEX(command->groupTag, command->dataTag, payload.empty() ? nullptr : payload.data(),
                                    payload.size(), timeoutMs);
    }

    // The frame the daemon wrote, as its message (LEN field through XOR byte),
    // and the answer bytes it wrote after it.
    struct Written {
        std::vector<uint8_t> message;
        std::vector<uint8_t> after;
    };
    Written TakeWritten(std::size_t answerBytes = 0)
    {
        std::vector<uint8_t> bytes = pty.Receive(3);
        Written w;
        if (bytes.size() < 3 || bytes[0] != 0x02)
            return {{}, bytes};
        const std::size_t frame = static_cast<std::size_t>(bytes[1] << 8 | bytes[2]) + 5;
        while (bytes.size() < frame + answerBytes) {
            const auto more = pty.Receive(frame + answerBytes - bytes.size());
            if (more.empty())
                break;
            bytes.insert(bytes.end(), more.begin(), more.end());
        }
        const auto more = pty.ReceiveNow();
        bytes.insert(bytes.end(), more.begin(), more.end());
        if (bytes.size() < frame)
            return {{}, bytes};
        w.message.assign(bytes.begin() + 1, bytes.begin() + static_cast<std::ptrdiff_t>(frame) - 1);
        w.after.assign(bytes.begin() + static_cast<std::ptrdiff_t>(frame), bytes.end());
        return w;
    }

    std::vector<int32_t> QueuedPons()
    {
        std::lock_guard<std::mutex> guard(daemon.queueLock);
        std::vector<int32_t> pons;
        for (const kv::QueuedPacket& p : device->queue.responses)
            pons.push_back(p.pon);
        return pons;
    }

    uint32_t MessageEvent(uint32_t type) const { return kv::DeviceEventWord(kTerminal, kv::kEventMessage, type); }

    PtyPair pty;
    std::shared_ptr<FakeEnvironment> env = std::make_shared<FakeEnvironment>();
    kv::KvDaemon daemon{env};
    kv::KvDevice* device = nullptr;
    EventRecorder events;
    ReplyRecorder replies;
};

}  // namespace kvtest
