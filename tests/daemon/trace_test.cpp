// The daemon's trace lines: one write each, and texts in them bounded.
#include "trace.h"

#include <gtest/gtest.h>
#include <string>

#include "hex.h"

namespace {

TEST(TraceLine, IsFormattedWholeAndWrittenInOneCall)
{
    // 3000 bytes is above kTracedTextLimit, and TraceTo keeps it whole; only TracedText cuts.
    const std::string request(3000, 'r');
    const kvtest::Writes w = kvtest::CaptureWrites([&](std::FILE* out) {
        kv::TraceTo(out, "KvDaemon.cpp", 301, "OnStrMessage", "from %s , str : %s\n", "libKvExternal", request.c_str());
    });
    // calls counts the writes made to the stream, so the prefix, text and newline arrive in a
    // single write.
    EXPECT_EQ(w.calls, 1);
    EXPECT_EQ(w.text, "DEBUG: KvDaemon.cpp:301:OnStrMessage(): from libKvExternal , str : " + request + "\n");
    // The prefix is written even when the formatted text is empty, and no newline is added.
    EXPECT_EQ(kvtest::CaptureWrites([](std::FILE* out) { kv::TraceTo(out, "f", 1, "g", "%s", ""); }).text,
              "DEBUG: f:1:g(): ");
}

TEST(TracedText, LongTextsAreCutAndMarked)
{
    const std::string limit(kv::kTracedTextLimit, 'a');
    EXPECT_EQ(kv::TracedText(""), "");
    EXPECT_EQ(kv::TracedText(limit), limit);
    // The count is the original length: limit + 1 = 1025 bytes.
    EXPECT_EQ(kv::TracedText(limit + "b"), limit + "... (cut, 1025 bytes)");
    // "Ş" (C5 9E) across the limit is not split.
    const std::string straddling = std::string(kv::kTracedTextLimit - 1, 'a') + "\xC5\x9E";
    // With 1023 'a' followed by a two-byte character, the cut falls at 1023 rather than
    // mid-character, and the count is still the full 1025.
    EXPECT_EQ(kv::TracedText(straddling), std::string(kv::kTracedTextLimit - 1, 'a') + "... (cut, 1025 bytes)");
}

}  // namespace
