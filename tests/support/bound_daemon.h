// A daemon of the test's own, on a fake environment, bound to the message
// router for the test's life: the fixture of the JSON interface's tests and of
// the layers above it. The callbacks a test installed are removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "KvExternalEasy.h"
#include "fake_environment.h"
#include "kv_daemon.h"
#include "message_router.h"

namespace kvtest {

class BoundDaemonTest : public ::testing::Test {
protected:
    void SetUp() override { kv::KvIPC_BindDaemon(&daemon); }
    void TearDown() override
    {
        kv::KvIPC_BindDaemon(nullptr);
        KV_External_SetCallBack(nullptr, nullptr);
        kv::KvIPC_SetMessageCallback(nullptr);
        kv::KvIPC_SetStatusCallback(nullptr);
    }

    std::shared_ptr<FakeEnvironment> env = std::make_shared<FakeEnvironment>();
    kv::KvDaemon daemon{env};
};

}  // namespace kvtest
