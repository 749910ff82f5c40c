// Device events: the ready callback hands status changes and late payment
// answers to workers, which find the terminal by its checksum and call the
// application's callbacks.
#include <cstring>
#include <string>
#include <vector>

#include "easy_fixture.h"
#include "protocol.h"
#include "scaled_numbers.h"

namespace {

using kvtest::Capture;
using kvtest::kTerminal;
using kvtest::kTerminalChecksum;

// Checksum 0x1452, printed as 5202, in the high 16 bits, type 1 in the next byte and status 4 in
// the low byte: a status change to state 4.
constexpr uint32_t kPairedWord = 0x14520104;
// Same checksum with type 2 and status 1: a payment message, which starts a worker to fetch the
// answer.
constexpr uint32_t kPaymentMessageWord = 0x14520201;
// change is in hundredths (1250 for 12.50), date is yymmdd and time is hhmm.
constexpr const char* kPaymentAnswer = R"({"receipt status":1,"change":1250,"date":260131,"time":2359,)"
                                       R"("terminal Seri no":"QR0000000001","status":0,"response":"OK"})";

// What the application's callbacks received (one test at a time).
struct Received {
    std::vector<device_status_info> statuses;
    std::vector<int> results;
    payment_result detailed{};
    // Where the detailed callback's record lay; stays null if that callback never ran.
    const payment_result* detailedAt = nullptr;
    cs_payment_result cs{};
};
// Global because the callbacks are plain function pointers with no user data; cleared by each
// test.
Received received;

void OnStatus(device_status_info info)
{
    received.statuses.push_back(info);
}
void OnPayment(int result)
{
    received.results.push_back(result);
}
void OnDetailed(int result, const payment_result* answer)
{
    received.results.push_back(result);
    // Copied because the test reads it after the callback has returned.
    received.detailed = *answer;
    received.detailedAt = answer;
}
void OnCs(int result, const cs_payment_result* answer)
{
    received.results.push_back(result);
    received.cs = *answer;
}

class EventTest : public kvtest::EasyTest {
protected:
    EventTest()
    {
        // Cleared before StartWith so nothing from an earlier test remains.
        received = Received{};
        StartWith();
    }
    // Dereferences the lookup unchecked: meant only for kTerminal, which StartWith configured.
    kv::easy::device_entry& Entry() { return *context().FindDevice(kTerminal); }
};

TEST_F(EventTest, PairedWordReachesTheTerminalsStatusCallback)
{
    ASSERT_EQ(KV_set_device_status_changed_cb(kTerminal, OnStatus), 0);
    kvtest::Printed printed;
    // Raise runs the ready callback at once; it only prints the decoded word and queues a worker,
    // and the status callback runs when RunWorkers does, one worker here.
    EXPECT_EQ(Raise(kPairedWord, &printed), 0);
    EXPECT_EQ(printed.out, "KV_onready_callback\n");
    EXPECT_EQ(printed.err, "crc: 5202\ntype: 1\nStatus: 4\n");
    EXPECT_TRUE(received.statuses.empty());  // the worker has not run yet
    EXPECT_EQ(transport->RunWorkers(), 1);
    ASSERT_EQ(received.statuses.size(), 1u);
    // The terminal field holds 13 bytes: the 12-character number and its terminating NUL.
    EXPECT_EQ(std::string(received.statuses[0].terminal, 13), std::string(kTerminal) + '\0');
    EXPECT_EQ(kvtest::Read(received.statuses[0].state), 4);
}

TEST_F(EventTest, AnUnknownChecksumReachesNoCallback)
{
    ASSERT_EQ(KV_set_device_status_changed_cb(kTerminal, OnStatus), 0);
    // The ready callback starts a worker whatever the checksum; the worker's lookup finds no
    // terminal and prints its notice instead of calling back.
    Raise(0x77770101);
    const kvtest::Printed printed = Capture([&] { transport->RunWorkers(); });
    EXPECT_EQ(printed.out, "Kayıtlı OKC bulunamadı\n");
    EXPECT_TRUE(received.statuses.empty());
}

TEST_F(EventTest, ATerminalInsertedAtRunTimeGetsItsEvents)
{
    constexpr const char* kInserted = "QZ0000000001";
    ASSERT_EQ(KV_config_insert_device(kInserted), 0);
    ASSERT_EQ(KV_set_device_status_changed_cb(kInserted, OnStatus), 0);
    // The word is built as the daemon builds it: the terminal's checksum in the high half, type 1
    // and status 1 below, so state 1 is delivered.
    const auto checksum = static_cast<uint32_t>(KV_External_calculateCRCofTerminalSeriNo(kInserted));
    Raise(checksum << 16 | 0x0101);
    transport->RunWorkers();
    ASSERT_EQ(received.statuses.size(), 1u);
    EXPECT_STREQ(received.statuses[0].terminal, kInserted);
    EXPECT_EQ(kvtest::Read(received.statuses[0].state), 1);
}

TEST_F(EventTest, ATerminalRemovedBeforeItsWorkerRunsIsNotCalled)
{
    ASSERT_EQ(KV_set_device_status_changed_cb(kTerminal, OnStatus), 0);
    Raise(kPairedWord);
    // The worker looks the terminal up when it runs, not when the word arrives, so removing it in
    // between leaves nothing to call.
    Capture([] { ASSERT_EQ(KV_config_remove_device(kTerminal), 0); });
    const kvtest::Printed printed = Capture([&] { transport->RunWorkers(); });
    EXPECT_EQ(printed.out, "Kayıtlı OKC bulunamadı\n");
    EXPECT_TRUE(received.statuses.empty());
}

TEST_F(EventTest, OtherMessagesStartNoWorker)
{
    kvtest::Printed printed;
    // Type 2 with status 7 is logged like any word but starts no worker.
    EXPECT_EQ(Raise(0x14520207, &printed), 0);
    EXPECT_EQ(printed.err, "crc: 5202\ntype: 2\nStatus: 7\n");
    EXPECT_TRUE(transport->workers.empty());
}

TEST_F(EventTest, AWorkerThatCannotStartIsReported)
{
    // Both the status and the payment word report a failed worker start as -1 from the ready
    // callback.
    transport->failWorkerStart = true;
    EXPECT_EQ(Raise(kPairedWord), -1);
    EXPECT_EQ(Raise(kPaymentMessageWord), -1);
}

TEST_F(EventTest, LatePaymentAnswerReachesTheDetailedCallbackWithItsTime)
{
    // The date and time conversion uses the local zone; fixing it makes the expected instant
    // exact.
    kvtest::ScopedTimeZone zone("Europe/Istanbul");
    Entry().on_payment_detailed = OnDetailed;
    transport->queuedMessage = kPaymentAnswer;
    kvtest::Printed printed;
    Raise(kPaymentMessageWord, &printed);
    EXPECT_EQ(printed.out, "KV_onready_callback\n############### PAYMENT MESSAGE RECEIVED ###############\n");
    printed = Capture([&] { transport->RunWorkers(); });
    // rfind at position 0 tests only that the output starts with the raw answer.
    EXPECT_EQ(printed.out.rfind(std::string("KV_onready_callback JSON Response: ") + kPaymentAnswer + "\n", 0), 0u);
    // The worker fetched the queued message for kTerminal and no other terminal.
    EXPECT_EQ(transport->fetchedFor, std::vector<std::string>{kTerminal});
    EXPECT_EQ(received.results, std::vector<int>{0});
    EXPECT_EQ(received.detailed.receipt_state, 1);
    // 1250 hundredths become 12.5 in the double record, while the integer variant below keeps
    // 1250.
    EXPECT_DOUBLE_EQ(kvtest::Read(received.detailed.change), 12.5);
    EXPECT_EQ(received.detailed.time_value, kv::easy::yymmdd_hhmm_to_time_t(260131, 2359));
    EXPECT_EQ(received.detailed.time_value, 1769893140);  // 2026-01-31 23:59 at UTC+3
}

TEST_F(EventTest, LatePaymentAnswerInIntegersForTheCopyVariant)
{
    Entry().on_cs_payment_detailed = OnCs;
    transport->queuedMessage = kPaymentAnswer;
    Raise(kPaymentMessageWord);
    Capture([&] { transport->RunWorkers(); });
    EXPECT_EQ(received.results, std::vector<int>{0});
    EXPECT_EQ(received.cs.change, 1250);
    EXPECT_EQ(received.cs.receipt_state, 1);
    EXPECT_EQ(received.cs.date, 260131);
}

TEST_F(EventTest, ThePlainPaymentCallbackComesFirstAndGetsTheRecordersResult)
{
    Entry().on_payment = OnPayment;
    Entry().on_payment_detailed = OnDetailed;
    transport->queuedMessage = R"({"terminal Seri no":"QR0000000001","status":45,"response":"Fazla ödeme"})";
    Raise(kPaymentMessageWord);
    Capture([&] { transport->RunWorkers(); });
    // With both callbacks installed only the plain one is called; status 45 arrives as -45, and
    // the response text becomes the terminal's last error.
    EXPECT_EQ(received.results, std::vector<int>{-45});
    EXPECT_EQ(received.detailedAt, nullptr);
    EXPECT_STREQ(KV_get_last_error(kTerminal), "Fazla ödeme");
}

// The answer was taken before its worker came for it (a command of the
// terminal collected it): no success, which a positive result would say to
// the application, nor the register's BUSY (-9), on which an application
// tries again and charges the card twice; nothing of any answer in the record.
TEST_F(EventTest, AnAnswerNoLongerQueuedReachesEachCallbackAsAFailureWithAZeroRecord)
{
    // Each pass installs one kind of callback; no message is queued, so the worker's fetch finds
    // none.
    struct Kind {
        const char* name;
        void (*install)(kv::easy::device_entry&);
    };
    const Kind kKinds[] = {
        {"Plain", [](kv::easy::device_entry& e) { e.on_payment = OnPayment; }},
        {"Detailed", [](kv::easy::device_entry& e) { e.on_payment_detailed = OnDetailed; }},
        {"Integers", [](kv::easy::device_entry& e) { e.on_cs_payment_detailed = OnCs; }},
    };
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        received = Received{};
        // A non-zero pattern, so AllZero passes only if the callback copied in a record of zeros.
        std::memset(&received.detailed, 0x5A, sizeof received.detailed);
        std::memset(&received.cs, 0x5A, sizeof received.cs);
        // All three cleared so only the kind under test is installed.
        Entry().on_payment = nullptr;
        Entry().on_payment_detailed = nullptr;
        Entry().on_cs_payment_detailed = nullptr;
        kind.install(Entry());
        Raise(kPaymentMessageWord);
        Capture([&] { transport->RunWorkers(); });
        // KV_PAYMENT_IN_PROGRESS carries the same text as -1103 in the error table.
        ASSERT_EQ(received.results, std::vector<int>{KV_PAYMENT_IN_PROGRESS});
        EXPECT_STREQ(KV_strerror(received.results[0]), "Ödeme sürecine başlanıldı");
        // Only the installed kind's record is checked; for the plain kind neither check runs.
        if (Entry().on_payment_detailed != nullptr) {
            EXPECT_TRUE(kvtest::AllZero(received.detailed));
        }
        if (Entry().on_cs_payment_detailed != nullptr) {
            EXPECT_TRUE(kvtest::AllZero(received.cs));
        }
    }
}

TEST_F(EventTest, MessageCallbackOnlyLogs)
{
    // The message callback returns 0 and only logs the source and the text at info level.
    const kvtest::Printed printed = Capture([&] { EXPECT_EQ(transport->onMessage("libKvExternal", "{}"), 0); });
    EXPECT_EQ(kvtest::LogMessages(printed.err, "info :"), std::vector<std::string>{"FROM: libKvExternal => {}"});
}

}  // namespace
