// A test on a fresh register of its own (EasyWorld), with the register and
// its model at hand, the library's raw replies and log lines dropped unless
// KV_E2E_VERBOSE is set in the environment.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "easy_world.h"
#include "hex.h"
#include "trust_anchors.h"

namespace kvtest {

class OwnRegisterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kv::TrustAnchorsAreTestAuthority())
            GTEST_SKIP() << "the virtual register is certified by the test authority";
        ASSERT_TRUE(EasyWorld::Get().FreshRegister(terminal_, &model, &reg));
    }
    const char* T() const { return terminal_.c_str(); }

    template <typename Call>
    int Quietly(Call call)
    {
        if (std::getenv("KV_E2E_VERBOSE") != nullptr)
            return call();
        int result = 0;
        CaptureStdout([&] {
            testing::internal::CaptureStderr();
            result = call();
            testing::internal::GetCapturedStderr();
        });
        return result;
    }

    std::shared_ptr<kv::RegisterModel> model;
    kv::VirtualRegister* reg = nullptr;

private:
    std::string terminal_;
};

}  // namespace kvtest
