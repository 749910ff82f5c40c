// The register's journal: JSON lines for people, waiting for tests.
#include <gtest/gtest.h>
#include <thread>

#include "register_journal.h"

namespace {

using kv::JournalEntry;
using kv::JournalEvent;
using kv::RegisterJournal;
using namespace std::chrono_literals;

TEST(JournalTest, WritesEachEntryAsOneLineOfJson)
{
    JournalEntry e;
    e.sequence = 4;
    e.event = JournalEvent::Answer;
    e.message = "command";
    e.groupTag = 0xFF8E0A;
    e.commandType = 8;
    e.pon = 12;
    e.responseCode = "00";
    e.fields = {{"text", "Fi\xFE \"1\"\n"}};
    e.data = {0x00, 0xAB};
    EXPECT_EQ(kv::JournalEntryJson(e, "QR0000000001"),
              "{\"terminal\":\"QR0000000001\",\"seq\":4,\"event\":\"answer\",\"message\":\"command\","
              "\"tag\":\"FF8E0A\",\"type\":8,\"pon\":12,\"code\":\"00\","
              "\"fields\":{\"text\":\"Fi\\u00fe \\\"1\\\"\\u000a\"},\"data\":\"00AB\"}");

    JournalEntry line;
    line.event = JournalEvent::HostAckMissing;
    EXPECT_EQ(kv::JournalEntryJson(line), "{\"seq\":0,\"event\":\"host-ack-missing\"}");
}

TEST(JournalTest, WaitsForTheNthMatchFromAPosition)
{
    RegisterJournal journal;
    const auto echo = RegisterJournal::Is(JournalEvent::Answer, "echo");
    JournalEntry e;
    e.event = JournalEvent::Answer;
    e.message = "echo";
    journal.Add(e);
    EXPECT_TRUE(journal.WaitFor(echo, 0ms));
    EXPECT_FALSE(journal.WaitFor(echo, 0ms, journal.Size())) << "nothing after the mark";
    EXPECT_FALSE(journal.WaitForNth(echo, 2, 0ms));

    // An entry added by another thread wakes the waiter.
    std::thread writer([&] { journal.Add(e); });
    const auto second = journal.WaitForNth(echo, 2, 5s);
    writer.join();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->sequence, 2u);
}

}  // namespace
