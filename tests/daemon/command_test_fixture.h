// A PAIRED terminal with known session keys on a pseudo-terminal, bound to the
// router; the test plays the register on the master side.
#pragma once

#include <gtest/gtest.h>

#include "answer_messages.h"
#include "command_table.h"
#include "communication.h"
#include "device_on_pty.h"
#include "event_recorder.h"
#include "fake_environment.h"
#include "frames.h"
#include "kv_daemon.h"
#include "message_router.h"
#include "pty_pair.h"
#include "reply_recorder.h"

namespace kvtest {

constexpr uint8_t kAck = 0x06, kNack = 0x15, kBusyByte = 0x16;

class CommandTest : public DeviceOnPtyTest {
protected:
    static constexpr const char* kTerminal = kDeviceTerminal;

    void SetUp() override
    {
        DeviceOnPtyTest::SetUp();
        if (HasFatalFailure())
            return;
        device->session = TestSession();
        daemon.saveSession(*device);  // the exchange loads the session from its slot
        device->status = kv::kDevicePaired;
        kv::KvIPC_BindDaemon(&daemon);
    }
    void TearDown() override
    {
        kv::KvIPC_BindDaemon(nullptr);
        DeviceOnPtyTest::TearDown();
    }

    // One command of `type` with `payload` zero-filled to the table's length,
    // as the dispatcher runs it.
    int Send(kv::CommandType type, std::vector<uint8_t> payload = {}, uint32_t timeoutMs = 1000)
    {
        const kv::CommandInfo* command = kv::FindCommand(kv::ToUnderlying(type));
        payload.resize(command->payloadLength);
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

    uint32_t MessageEvent(kv::CommandType type) const
    {
        return kv::DeviceEventWord(kTerminal, kv::kEventMessage, kv::ToUnderlying(type));
    }

    EventRecorder events;
    ReplyRecorder replies;
};

}  // namespace kvtest
