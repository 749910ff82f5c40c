// What the easy API reaches below itself: the JSON command interface, worker
// threads and sleeps. Production uses the live environment; tests put a fake
// in its place to script replies, record what is sent and run workers when
// they choose.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "KvExternalEasy.h"

namespace kv::easy {

class EasyEnvironment {
public:
    virtual ~EasyEnvironment() = default;

    // The JSON command interface, with the meaning of its exports.
    virtual int OpenConnection();
    virtual int RegisterDevices(const char* registration);
    virtual int InsertDevices(const char* registration);
    virtual int RemoveDevices(const char* registration);
    virtual int GetDeviceStatus(const char* terminal);
    virtual int GetDeviceList(char* buffer, int status);
    virtual void SetCallBack(message_callback onMessage, ready_callback onReady);
    virtual int SendCommand(const char* terminal, int commandType, const void* record, char* reply, int replySize,
                            uint32_t waitMs);
    virtual int GetMessage(const char* terminal, char* buffer, int size);

    // Runs work on a detached thread with a 1 MiB stack. False, with the work
    // dropped, when no thread could be started.
    virtual bool StartWorker(std::function<void()> work);
    virtual void Sleep(std::chrono::microseconds duration);
};

std::shared_ptr<EasyEnvironment> LiveEnvironment();

}  // namespace kv::easy
