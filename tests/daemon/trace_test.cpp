// The daemon's trace lines: one write each.
#include "trace.h"

#include <gtest/gtest.h>
#include <string>

#include "hex.h"

namespace {

TEST(TraceLine, IsFormattedWholeAndWrittenInOneCall)
{
    const std::string request(3000, 'r');
    const kvtest::Writes w = kvtest::CaptureWrites([&](std::FILE* out) {
        kv::TraceTo(out, "KvDaemon.cpp", 301, "OnStrMessage", "from %s , str : %s\n", "libKvExternal", request.c_str());
    });
    EXPECT_EQ(w.calls, 1);
    EXPECT_EQ(w.text, "DEBUG: KvDaemon.cpp:301:OnStrMessage(): from libKvExternal , str : " + request + "\n");
    EXPECT_EQ(kvtest::CaptureWrites([](std::FILE* out) { kv::TraceTo(out, "f", 1, "g", "%s", ""); }).text,
              "DEBUG: f:1:g(): ");
}

}  // namespace
