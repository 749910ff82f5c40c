// A started virtual register with the host's end of its line.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "host_side.h"
#include "virtual_register.h"

namespace kvtest {

class RegisterTest : public ::testing::Test {
public:  // open to the lambdas of case tables
    void StartRegister(kv::RegisterOptions options = {})
    {
        reg = std::make_unique<kv::VirtualRegister>(std::move(options));
        std::string error;
        ASSERT_TRUE(reg->Start(&error)) << error;
        line = std::make_unique<HostLine>(reg->portPath());
        ASSERT_TRUE(line->ok());
        host = std::make_unique<HostSide>(*line, reg->terminal());
    }

    void TearDown() override
    {
        if (reg)
            reg->Stop();
    }

    kv::RegisterJournal& journal() { return reg->journal(); }

    // The n-th entry of the event (and message kind), waiting for it.
    std::optional<kv::JournalEntry> Wait(kv::JournalEvent event, const std::string& message = {}, std::size_t n = 1)
    {
        return journal().WaitForNth(kv::RegisterJournal::Is(event, message), n, 5s);
    }

    std::unique_ptr<kv::VirtualRegister> reg;
    std::unique_ptr<HostLine> line;
    std::unique_ptr<HostSide> host;
};

}  // namespace kvtest
