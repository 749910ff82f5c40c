// The register's journal: JSON lines for people, waiting for tests.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "command_table.h"
#include "hex.h"
#include "register_fixture.h"
#include "register_journal.h"

namespace {

using kv::CodeDigits;
using kv::CommandType;
using kv::JournalEntry;
using kv::JournalEvent;
using kv::RegisterJournal;
using kv::ResponseCode;
using namespace std::chrono_literals;

TEST(JournalTest, WritesEachEntryAsOneLineOfJson)
{
    JournalEntry e;
    e.sequence = 4;
    e.event = JournalEvent::Answer;
    e.message = "command";
    e.groupTag = 0xFF8E0A;
    e.commandType = kv::ToUnderlying(CommandType::OpenReceipt);
    e.pon = 12;
    e.responseCode = CodeDigits(ResponseCode::Ok);
    e.fields = {{"text", "Fi\xFE \"1\"\n"}};
    e.data = {0x00, 0xAB};
    // The terminal comes first only when one is passed. The tag is six hex digits and the data is
    // upper-case hex. In fields, the byte 0xFE, quotes and newline are escaped as JSON.
    EXPECT_EQ(kv::JournalEntryJson(e, "QR0000000001"),
              "{\"terminal\":\"QR0000000001\",\"seq\":4,\"event\":\"answer\",\"message\":\"command\","
              "\"tag\":\"FF8E0A\",\"type\":8,\"pon\":12,\"code\":\"00\","
              "\"fields\":{\"text\":\"Fi\\u00fe \\\"1\\\"\\u000a\"},\"data\":\"00AB\"}");

    JournalEntry line;
    line.event = JournalEvent::HostAckMissing;
    // Unset members are left out. Only seq and event remain.
    EXPECT_EQ(kv::JournalEntryJson(line), "{\"seq\":0,\"event\":\"host-ack-missing\"}");

    e.fields.clear();
    // A secret entry shows its data as "***". The emptied fields leave no "fields" key at all.
    e.secret = true;
    EXPECT_EQ(kv::JournalEntryJson(e),
              "{\"seq\":4,\"event\":\"answer\",\"message\":\"command\",\"tag\":\"FF8E0A\",\"type\":8,"
              "\"pon\":12,\"code\":\"00\",\"data\":\"***\"}");
}

// The program's journal: written out with running sequence numbers, kept nowhere.
TEST(JournalTest, WithoutMemoryEntriesAreOnlyWrittenOut)
{
    RegisterJournal journal;
    std::string error;
    // The name "-" sends the lines to standard output, which CaptureStdout collects.
    ASSERT_TRUE(journal.WriteTo("-", "QR0000000001", error)) << error;
    journal.KeepInMemory(false);
    JournalEntry e;
    e.event = JournalEvent::Stray;
    const std::string written = kvtest::CaptureStdout([&] {
        journal.Add(e);
        journal.Add(e);
    });
    // The entry's own sequence is 0, yet the lines show 1 and 2, so Add numbers the entries
    // itself.
    EXPECT_EQ(written, "{\"terminal\":\"QR0000000001\",\"seq\":1,\"event\":\"stray\"}\n"
                       "{\"terminal\":\"QR0000000001\",\"seq\":2,\"event\":\"stray\"}\n");
    EXPECT_EQ(journal.Size(), 0u);
    EXPECT_TRUE(journal.Entries().empty());
}

class JournalFileTest : public kvtest::RegisterTest {
protected:
    void TearDown() override
    {
        // The file is removed only after the fixture's own teardown.
        RegisterTest::TearDown();
        ::unlink(path.c_str());
    }

    // The process id keeps concurrent runs from sharing a journal file.
    const std::string path = ::testing::TempDir() + "kv_vr_journal_" + std::to_string(::getpid()) + ".jsonl";
};

// Passwords reach the tests through the journal in memory, never a journal
// file: the cashier login (request) and a cashier read back (answer) show
// "***" there, while other payloads stay readable.
TEST_F(JournalFileTest, PasswordsStayOutOfTheFile)
{
    ::unlink(path.c_str());
    // The file is removed first, so a file left by an earlier run cannot satisfy the searches.
    kv::RegisterOptions options;
    options.journalPath = path;
    StartRegister(options);
    ASSERT_TRUE(host->Pair());

    const kvtest::Bytes login = {0x01, '6', '5', '4', '3', '2', '1'};
    // The login payload must have exactly the command table's length, or the register would not
    // take it as a login.
    ASSERT_EQ(login.size(), kv::FindCommand(kv::ToUnderlying(CommandType::CashierLogin))->payloadLength);
    kvtest::Bytes cashier = {0x01, 'K', 'A', 'S', 'I', 'Y', 'E', 'R'};
    // The name field is zero-padded to 17 bytes, then the password digits and one more byte
    // follow.
    cashier.resize(17, 0);
    cashier.insert(cashier.end(), {'9', '8', '7', '6', 0x01});
    reg->SetAnswerHook(CommandType::ReadCashier, [&](const kv::RegisterCommand&) {
        return kv::RegisterAnswer{ResponseCode::Ok, 0xDFE131, cashier, true, {}};
    });
    const kvtest::Bytes item(kv::FindCommand(kv::ToUnderlying(CommandType::SellItem))->payloadLength, 0x31);

    EXPECT_EQ(kvtest::ReadAnswer(host->Exchange(host->CommandMessage(CommandType::CashierLogin, 10, login))).code,
              CodeDigits(ResponseCode::Ok));
    EXPECT_EQ(kvtest::ReadAnswer(host->Exchange(host->CommandMessage(CommandType::ReadCashier, 11, {0x01}))).code,
              CodeDigits(ResponseCode::Ok));
    EXPECT_EQ(kvtest::ReadAnswer(host->Exchange(host->CommandMessage(CommandType::SellItem, 12, item))).code,
              CodeDigits(ResponseCode::Ok));
    // The first command request is the login. The second command answer belongs to ReadCashier.
    const auto request = Wait(JournalEvent::Request, "command");
    const auto answer = Wait(JournalEvent::Answer, "command", 2);
    ASSERT_TRUE(request && answer);
    EXPECT_EQ(request->data, login) << "tests still see what the register received";
    EXPECT_EQ(answer->data, cashier);
    // Stopping first means the file is read only after the register has finished with it.
    reg->Stop();

    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string written = text.str();
    // Neither password may appear in the file as hex.
    EXPECT_EQ(written.find(kv::HexText(kvtest::Bytes{'6', '5', '4', '3', '2', '1'})), std::string::npos) << written;
    EXPECT_EQ(written.find(kv::HexText(kvtest::Bytes{'9', '8', '7', '6'})), std::string::npos) << written;
    // The login entry, found by its PON 10, keeps its data tag but masks its data.
    EXPECT_NE(written.find("\"type\":35,\"pon\":10,\"fields\":{\"dataTag\":\"DFE134\"},\"data\":\"***\""),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("\"code\":\"00\",\"fields\":{\"dataTag\":\"DFE131\"},\"data\":\"***\""), std::string::npos)
        << written;
    // The masking is not blanket: the item's payload appears in full.
    EXPECT_NE(written.find(kv::HexText(item)), std::string::npos) << "other payloads stay readable";
}

TEST(JournalTest, WaitsForTheNthMatchFromAPosition)
{
    RegisterJournal journal;
    // A predicate matching answer entries whose message is "echo".
    const auto echo = RegisterJournal::Is(JournalEvent::Answer, "echo");
    JournalEntry e;
    e.event = JournalEvent::Answer;
    e.message = "echo";
    journal.Add(e);
    EXPECT_TRUE(journal.WaitFor(echo, 0ms));
    // The third argument is the position to search from, so Size() looks only at entries yet to
    // come.
    EXPECT_FALSE(journal.WaitFor(echo, 0ms, journal.Size())) << "nothing after the mark";
    EXPECT_FALSE(journal.WaitForNth(echo, 2, 0ms));

    // An entry added by another thread wakes the waiter.
    std::thread writer([&] { journal.Add(e); });
    // The waiter wakes when the writer's entry arrives, long before 5 s. That second entry gets
    // sequence 2.
    const auto second = journal.WaitForNth(echo, 2, 5s);
    writer.join();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->sequence, 2u);
}

}  // namespace
