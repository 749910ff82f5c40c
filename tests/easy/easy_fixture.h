// A fresh easy API context over a FakeTransport for each test, and what the
// code under test printed.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "KvExternalEasy.h"
#include "easy_context.h"
#include "fake_transport.h"
#include "hex.h"

namespace kvtest {

constexpr const char* kTerminal = "QR0000000001";
constexpr const char* kPort = "/dev/ttyS0";
// The checksum in the event words of kTerminal (and of every QR00000000x).
constexpr uint32_t kTerminalChecksum = 0x1452;

// A field of a packed record, by value: a reference to it (as the EXPECT
// macros take) could be misaligned.
template <typename T>
T Read(T value)
{
    return value;
}

// Whether every byte of a record is zero.
template <typename T>
bool AllZero(const T& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](unsigned char b) { return b == 0; });
}

struct Printed {
    std::string out;  // standard output
    std::string err;  // standard error
};

inline Printed Capture(const std::function<void()>& run)
{
    Printed p;
    p.out = CaptureStdout([&] {
        testing::internal::CaptureStderr();
        run();
        p.err = testing::internal::GetCapturedStderr();
    });
    return p;
}

// The lines of the easy log of that level in the text, without their place.
inline std::vector<std::string> LogMessages(const std::string& text, const char* level)
{
    std::vector<std::string> messages;
    const std::string prefix = std::string(level) + "\x1b[0m ";
    for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string::npos;) {
        at += prefix.size();
        const std::size_t end = text.find(" \x1b[1;30m(", at);
        messages.push_back(text.substr(at, end - at));
    }
    return messages;
}

class EasyTest : public ::testing::Test {
protected:
    EasyTest()
        : transport(std::make_shared<FakeTransport>()),
          context_(std::make_unique<kv::easy::easy_context>(transport)),
          previous_(kv::easy::ReplaceContext(context_.get()))
    {
    }
    ~EasyTest() override { kv::easy::ReplaceContext(previous_); }

    kv::easy::easy_context& context() { return *context_; }

    // Configures the terminal (paired at the daemon) and a port and starts.
    void StartWith(const char* terminal = kTerminal)
    {
        ASSERT_EQ(KV_config_add_device(terminal), 0);
        if (!context_->HasPort(kPort)) {
            ASSERT_EQ(KV_config_add_serial_interface(kPort), 0);
        }
        transport->Pair(terminal);
        Capture([] { ASSERT_EQ(KV_start_service(), 0); });
    }

    // The event word as the daemon raises it, through the installed callback.
    int Raise(uint32_t word, Printed* printed = nullptr)
    {
        int result = 0;
        const Printed p = Capture([&] { result = transport->onReady("KvDaemon.out", word); });
        if (printed != nullptr)
            *printed = p;
        return result;
    }

    // Runs the call with what it prints kept in printed; the call's result.
    template <typename Call>
    int Quietly(Call call)
    {
        int result = 0;
        printed = Capture([&] { result = call(); });
        return result;
    }

    std::shared_ptr<FakeTransport> transport;
    Printed printed;

private:
    std::unique_ptr<kv::easy::easy_context> context_;
    kv::easy::easy_context* previous_;
};

}  // namespace kvtest
