// The context's teardown when the library goes: only while nothing can still
// reach it; what the exports hand out goes with it.
#include "easy_fixture.h"

namespace {

class TeardownTest : public ::testing::Test {
protected:
    TeardownTest() : previous_(kv::easy::ReplaceContext(nullptr)) {}
    ~TeardownTest() override { kv::easy::ReplaceContext(previous_); }

    // A context with a configured terminal and port, current.
    kv::easy::easy_context* Install()
    {
        auto* context = new kv::easy::easy_context(std::make_shared<kvtest::FakeTransport>());
        kv::easy::ReplaceContext(context);
        EXPECT_EQ(KV_config_add_device(kvtest::kTerminal), 0);
        EXPECT_EQ(KV_config_add_serial_interface(kvtest::kPort), 0);
        return context;
    }

private:
    kv::easy::easy_context* previous_;
};

TEST_F(TeardownTest, AContextNothingRunsOnIsFreed)
{
    Install();
    easy_layer_cleanup();
    EXPECT_EQ(kv::easy::ReplaceContext(nullptr), nullptr);  // gone; the sanitizer sees no leak
    easy_layer_cleanup();  // and again, with none
}

TEST_F(TeardownTest, AStartedServiceKeepsItsContext)
{
    kv::easy::easy_context* context = Install();
    context->started = 1;  // the daemon's threads may call into it
    easy_layer_cleanup();
    EXPECT_EQ(kv::easy::ReplaceContext(nullptr), context);
    EXPECT_EQ(context->devices.size(), 1u);
    delete context;
}

TEST_F(TeardownTest, LoadCreatesTheContextOnce)
{
    easy_layer_init();
    kv::easy::easy_context* first = &kv::easy::Context();
    easy_layer_init();
    EXPECT_EQ(&kv::easy::Context(), first);
    EXPECT_EQ(first->commandTimeout, 10);
    EXPECT_EQ(first->paymentTimeout.load(), 120);
    delete kv::easy::ReplaceContext(nullptr);
}

TEST_F(TeardownTest, WhatTheExportsHandOutIsTheContexts)
{
    kv::easy::easy_context* context = Install();
    EXPECT_EQ(KV_get_bank_list(), &context->handedOut.banks);
    EXPECT_EQ(CS_KV_get_bank_list(), &context->handedOut.bankCopy);
    char* version = nullptr;
    EXPECT_EQ(KV_get_libAppExternal_version(&version), 0);
    EXPECT_EQ(version, context->handedOut.externalVersion);
    EXPECT_STREQ(version, LibAppExtGetVersion());
    delete kv::easy::ReplaceContext(nullptr);
}

}  // namespace
