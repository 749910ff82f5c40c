// The easy API's log line: colours, level words and place, byte for byte.
#include <string>

#include <gtest/gtest.h>

#include "easy_log.h"
#include "hex.h"

namespace {

std::string Logged(kv::easy::LogLevel level, const char* message)
{
    testing::internal::CaptureStderr();
    kv::easy::Log(level, "KV_fn", "unit.cpp", 42, "%s", message);
    return testing::internal::GetCapturedStderr();
}

TEST(EasyLog, EachLevelHasItsColourWordAndThePlace)
{
    // Each line is the coloured level word padded to five letters before its colon, as in "info
    // :", then a reset, the message, and the place in its own colour with a reset before the
    // newline.
    EXPECT_EQ(Logged(kv::easy::LogLevel::Error, "Terminal No format error"),
              "\x1b[1;31merror:\x1b[0m Terminal No format error \x1b[1;30m(KV_fn unit.cpp:42)\x1b[0m\n");
    EXPECT_EQ(Logged(kv::easy::LogLevel::Info, "x"), "\x1b[0;36minfo :\x1b[0m x \x1b[1;30m(KV_fn unit.cpp:42)\x1b[0m\n");
    EXPECT_EQ(Logged(kv::easy::LogLevel::Debug, "y"), "\x1b[0;35mdebug:\x1b[0m y \x1b[1;30m(KV_fn unit.cpp:42)\x1b[0m\n");
}

TEST(EasyLog, ASwitchedOffLevelWritesNothing)
{
    // logDebug is shared by the whole test process, so it is set back to true afterwards;
    // EXPECT_EQ does not end the test, so the reset always runs.
    kv::easy::logDebug = false;
    EXPECT_EQ(Logged(kv::easy::LogLevel::Debug, "y"), "");
    kv::easy::logDebug = true;
}

TEST(EasyLog, RawRepliesCarryTheirLabel)
{
    EXPECT_EQ(kvtest::Capture([](std::FILE* f) { kv::easy::PrintRawReply(f, "Cashier login", "{\"status\":0}"); }),
              "Cashier login JSON RESPONSE: {\"status\":0}\n");
    // With the last argument true the label reads " JSON: " instead of " JSON RESPONSE: ", and an
    // empty reply still ends the line.
    EXPECT_EQ(kvtest::Capture([](std::FILE* f) { kv::easy::PrintRawReply(f, "KV_begin_sale_receipt", "", true); }),
              "KV_begin_sale_receipt JSON: \n");
}

}  // namespace
