// Payments: the record sent, the checks before anything is sent, the answer
// read into the caller's records, and card payments on workers that report
// to the application's callback.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export_cases.h"
#include "scaled_numbers.h"

namespace {

using kvtest::Capture;
using kvtest::ExportTest;
using kvtest::kTerminal;
using kvtest::RefusalTest;

// The case lambdas capture nothing, so the detailed calls write into these file-scope records.
payment_result answer;
cs_payment_result csAnswer;

// NaN has to be refused just as a negative or too large amount is.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Exactly 25 bytes, long enough for every description check to refuse it.
constexpr const char* k25Bytes = "1234567890123456789012345";

const kvtest::ExportCase kPaymentExports[] = {
    // 16 bytes of the description reach the register, ending on a whole character.
    {"Payment", [](const char* t) { return KV_payment_item(t, "NAKİT ÖDEME TUTARI", PAYMENT_TYPE_CASH, 0.125, 0, 4097); },
     kv::CommandType::Payment, R"({"descr":"NAKİT ÖDEME TU","amount":13,"type":1,"index":0,"receipt id":4097})",
     120000},
    {"Detailed",
     [](const char* t) { return KV_payment_item_detailed(t, "DOLAR", PAYMENT_TYPE_CURRENCY, 10.0, 2, 0, &answer); },
     kv::CommandType::Payment, R"({"descr":"DOLAR","amount":1000,"type":5,"index":2,"receipt id":0})", 120000, 16384},
    {"CsDetailed",
     [](const char* t) { return CS_KV_payment_item_detailed(t, "", PAYMENT_TYPE_CASH, 1.0, 0, 4097, &csAnswer); },
     kv::CommandType::Payment, R"({"descr":"","amount":100,"type":1,"index":0,"receipt id":4097})", 120000, 16384},
};
KV_EXPORT_CASES(Payments, kPaymentExports);

// Card payments need a callback even in cases refused before it could be used.
void IgnoreResult(int) {}

// Each bad input is refused with its code; a description holding a byte that is not valid UTF-8 is
// refused as a JSON parse error, and 3e7 is out of the amount's range.
const kvtest::RefusalCase kPaymentRefusals[] = {
    {"Of25Bytes", [](const char* t) { return KV_payment_item(t, k25Bytes, 1, 1.0, 0, 1); },
     KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
    {"WithoutDescription", [](const char* t) { return KV_payment_item(t, nullptr, 1, 1.0, 0, 1); },
     KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
    {"NegativeAmount", [](const char* t) { return KV_payment_item(t, "A", 1, -1.0, 0, 1); }, -1},
    {"NaNAmount", [](const char* t) { return KV_payment_item(t, "A", 1, kNaN, 0, 1); }, -1},
    {"AmountOutOfRange", [](const char* t) { return KV_payment_item(t, "A", 1, 3e7, 0, 1); }, -1},
    {"NegativeReceiptId", [](const char* t) { return KV_payment_item(t, "A", 1, 1.0, 0, -1); }, -1},
    {"NoDetailedRecord", [](const char* t) { return KV_payment_item_detailed(t, "A", 1, 1.0, 0, 1, nullptr); }, -1},
    {"NoCsRecord", [](const char* t) { return CS_KV_payment_item_detailed(t, "A", 1, 1.0, 0, 1, nullptr); }, -1},
    {"CardOf25Bytes", [](const char* t) { return KV_payment_item_credit(t, k25Bytes, 1.0, 0, 1, IgnoreResult); },
     KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
    {"CardOfNaNAmount", [](const char* t) { return KV_payment_item_credit(t, "A", kNaN, 0, 1, IgnoreResult); }, -1},
    {"CardOfNegativeReceipt",
     [](const char* t) { return CS_KV_payment_item_credit_detailed(t, "A", 1.0, 0, -5, nullptr); }, -1},
    {"NotUtf8", [](const char* t) { return KV_payment_item(t, "NAK\xDDT", 1, 1.0, 0, 1); }, KV_ERROR_JSON_PARSE},
    {"CardNotUtf8", [](const char* t) { return KV_payment_item_credit(t, "KART\xFF", 1.0, 0, 1, IgnoreResult); },
     KV_ERROR_JSON_PARSE},
};
KV_REFUSAL_CASES(Payments, kPaymentRefusals);

// A successful answer in hundredths: change 1250 reads back as 12.5, paymentCash 11250 as 112.5,
// and date 260131 with time 2359 become one time value.
constexpr const char* kPaid = R"({"receipt status":1,"change":1250,"date":260131,"time":2359,"receiptNo":3,)"
                              R"("zNo":1,"netTotal":10000,"paymentCash":11250,"itemCount":2,)"
                              R"("terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
// The register's status 45 is returned negated, as -45.
constexpr const char* kRefused = R"({"terminal Seri no":"QR0000000001","status":45,"response":"Tutar fazla"})";
// Status -4 means no answer in time: a synchronous payment returns KV_OPERATION_IN_PROGRESS, and a
// worker reports nothing.
constexpr const char* kNoAnswer = R"({"terminal Seri no":"QR0000000001","status":-4,"response":"Cevap yok"})";
// The event word of a payment answer of kTerminal that no command took.
constexpr uint32_t kPaymentMessage = kvtest::kTerminalChecksum << 16 | 0x0201;

// What the callbacks received, with the record each saw during its call.
struct Reported {
    int result;
    // The record pointer as passed, compared between calls to show that one record is reused.
    const void* record;
    // Read during the call, since the same record may later hold another answer.
    double change;
    // The integer record's change, left in hundredths.
    int32_t csChange;
};
// Cleared by each PaymentTest, so results never carry over from an earlier test.
std::vector<Reported> reported;

void OnPlain(int result)
{
    // The plain callback gets only the result, so no record or change is kept.
    reported.push_back({result, nullptr, 0, 0});
}
void OnDetailed(int result, const payment_result* r)
{
    reported.push_back({result, r, kvtest::Read(r->change), 0});
}
void OnCs(int result, const cs_payment_result* r)
{
    reported.push_back({result, r, 0, r->change});
}

class PaymentTest : public kvtest::EasyTest {
protected:
    PaymentTest()
    {
        reported.clear();
        StartWith();
    }
    // Relies on StartWith in the constructor having registered kTerminal; FindDevice's result is
    // dereferenced directly.
    kv::easy::device_entry& Entry() { return *context().FindDevice(kTerminal); }
    int RunWorkers()
    {
        int n = 0;
        // Runs the workers that card payments started, keeps their output in printed and returns
        // how many ran.
        printed = Capture([&] { n = transport->RunWorkers(); });
        return n;
    }
};

TEST_F(PaymentTest, TheAnswerIsPrintedOnStandardError)
{
    transport->replies.push_back(kRefused);
    // A refused payment returns -45 and prints its raw reply on standard error only.
    EXPECT_EQ(Quietly([] { return KV_payment_item(kTerminal, "NAKİT", 1, 500.0, 0, 4097); }), -45);
    EXPECT_EQ(printed.err, std::string("KV_payment_item JSON RESPONSE: ") + kRefused + "\n");
    EXPECT_EQ(printed.out, "");
    transport->replies.push_back(kNoAnswer);
    EXPECT_EQ(Quietly([] { return KV_payment_item(kTerminal, "NAKİT", 1, 5.0, 0, 4097); }), KV_OPERATION_IN_PROGRESS);
}

TEST_F(PaymentTest, TheDetailedAnswerCarriesItsTimeValue)
{
    transport->replies.push_back(kPaid);
    // The 0x5A fill shows which fields a call writes and whether a failure clears the rest.
    std::memset(&answer, 0x5A, sizeof answer);
    EXPECT_EQ(Quietly([] { return KV_payment_item_detailed(kTerminal, "NAKİT", 1, 112.5, 0, 4097, &answer); }), 0);
    EXPECT_EQ(answer.receipt_state, 1);
    EXPECT_DOUBLE_EQ(kvtest::Read(answer.change), 12.5);
    EXPECT_EQ(answer.time_value, kv::easy::yymmdd_hhmm_to_time_t(260131, 2359));
    EXPECT_EQ(answer.item_count, 2);

    // A refusal and a success status with members missing both fail, the second with -1, and each
    // leaves the whole record zeroed instead of holding the fill.
    for (const char* failing : {kRefused, R"({"receipt status":1,"terminal Seri no":"QR0000000001","status":0})"}) {
        std::memset(&answer, 0x5A, sizeof answer);
        transport->replies.push_back(failing);
        EXPECT_EQ(Quietly([] { return KV_payment_item_detailed(kTerminal, "N", 1, 1.0, 0, 4097, &answer); }),
                  failing == kRefused ? -45 : -1);
        EXPECT_TRUE(kvtest::AllZero(answer)) << failing;
    }
}

TEST_F(PaymentTest, TheIntegerVariantIsZeroAfterAFailure)
{
    transport->replies.push_back(kPaid);
    // The integer variant keeps the register's hundredths: change 1250 and payment_cash 11250
    // rather than 12.5 and 112.5.
    EXPECT_EQ(Quietly([] { return CS_KV_payment_item_detailed(kTerminal, "N", 1, 112.5, 0, 4097, &csAnswer); }), 0);
    EXPECT_EQ(csAnswer.change, 1250);
    EXPECT_EQ(csAnswer.payment_cash, 11250);
    EXPECT_EQ(csAnswer.receipt_no, 3);
    transport->replies.push_back(kRefused);
    EXPECT_EQ(Quietly([] { return CS_KV_payment_item_detailed(kTerminal, "N", 1, 112.5, 0, 4097, &csAnswer); }),
              -45);
    // A failure zeroes the integer record as well.
    EXPECT_TRUE(kvtest::AllZero(csAnswer));
}

TEST_F(PaymentTest, ACardPaymentSetsOnlyItsOwnSlotAndASynchronousOneClearsThePlainSlot)
{
    // A card payment returns at once and stores its callback in the slot of its kind; the detailed
    // one then empties the plain slot and leaves the integer slot empty.
    EXPECT_EQ(KV_payment_item_credit(kTerminal, "KART", 10.0, 0, 4097, OnPlain), 0);
    EXPECT_EQ(Entry().on_payment, &OnPlain);
    EXPECT_EQ(KV_payment_item_credit_detailed(kTerminal, "KART", 10.0, 0, 4097, OnDetailed), 0);
    EXPECT_EQ(Entry().on_payment, nullptr);
    EXPECT_EQ(Entry().on_payment_detailed, &OnDetailed);
    EXPECT_EQ(Entry().on_cs_payment_detailed, nullptr);
    transport->replies.push_back(kvtest::kOkReply);
    // A synchronous plain payment leaves the detailed slot as it was, but a synchronous detailed
    // payment empties the plain slot.
    Quietly([] { return KV_payment_item(kTerminal, "NAKİT", 1, 1.0, 0, 4097); });
    EXPECT_EQ(Entry().on_payment_detailed, &OnDetailed);
    EXPECT_EQ(KV_payment_item_credit(kTerminal, "KART", 10.0, 0, 4097, OnPlain), 0);
    transport->replies.push_back(kvtest::kOkReply);
    Quietly([] { return KV_payment_item_detailed(kTerminal, "NAKİT", 1, 1.0, 0, 4097, &answer); });
    EXPECT_EQ(Entry().on_payment, nullptr);
}

TEST_F(PaymentTest, ACardPaymentIsRefusedWithoutAWorkerWhereItCannotGo)
{
    // Three refusals without a worker: a terminal added but unpaired, one paired but not
    // registered, and a worker that could not be started, reported as KV_ERROR_MEMORY.
    transport->Add("QR0000000002", 2);
    EXPECT_EQ(KV_payment_item_credit("QR0000000002", "KART", 10.0, 0, 1, OnPlain), KV_ERROR_DEVICE_NOT_PAIRED);
    transport->Pair("QR0000000003");
    EXPECT_EQ(KV_payment_item_credit("QR0000000003", "KART", 10.0, 0, 1, OnPlain), KV_DEVICE_NOT_REGISTERED);
    transport->failWorkerStart = true;
    EXPECT_EQ(KV_payment_item_credit(kTerminal, "KART", 10.0, 0, 1, OnPlain), KV_ERROR_MEMORY);
    // After the failed start no slot was set, no worker kept and no command sent.
    EXPECT_EQ(Entry().on_payment, nullptr) << "slots as they were";
    EXPECT_TRUE(transport->workers.empty());
    EXPECT_TRUE(transport->commands.empty());
}

TEST_F(PaymentTest, TheWorkerPaysByCardWithItsOwnWaitAndReportsTheResult)
{
    // The call returns 0 before anything is sent; the command leaves only when the worker runs,
    // carrying 112.5 as 11250 and type 3, with a 10000 ms wait and a 2048-byte reply.
    ASSERT_EQ(KV_payment_item_credit(kTerminal, "KART", 112.5, 0, 4097, OnPlain), 0);
    EXPECT_TRUE(transport->commands.empty()) << "the worker pays";
    transport->replies.push_back(kRefused);
    EXPECT_EQ(RunWorkers(), 1);
    ASSERT_EQ(transport->commands.size(), 1u);
    EXPECT_EQ(transport->commands[0].data, R"({"descr":"KART","amount":11250,"type":3,"index":0,"receipt id":4097})");
    EXPECT_EQ(transport->commands[0].waitMs, 10000u);
    EXPECT_EQ(transport->commands[0].replySize, 2048);
    ASSERT_EQ(reported.size(), 1u);
    // The worker hands the register's negated status to the callback.
    EXPECT_EQ(reported[0].result, -45);
}

// One record of the library per kind, each callback reading its own
// payment's answer in it during its call.
TEST_F(PaymentTest, EveryCallbackOfAKindGetsTheOneRecordWithItsOwnAnswer)
{
    ASSERT_EQ(KV_payment_item_credit_detailed(kTerminal, "KART", 112.5, 0, 4097, OnDetailed), 0);
    ASSERT_EQ(KV_payment_item_credit_detailed(kTerminal, "KART", 50.0, 0, 4097, OnDetailed), 0);
    ASSERT_EQ(CS_KV_payment_item_credit_detailed(kTerminal, "KART", 50.0, 0, 4097, OnCs), 0);
    // The workers take the replies in the order they were started, so the first detailed payment
    // is paid, the second refused and the integer one paid.
    transport->replies.push_back(kPaid);
    transport->replies.push_back(kRefused);
    transport->replies.push_back(kPaid);
    EXPECT_EQ(RunWorkers(), 3);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0].result, 0);
    EXPECT_DOUBLE_EQ(reported[0].change, 12.5);
    EXPECT_EQ(reported[1].result, -45);
    // A refused answer arrives in a zeroed record, so its change reads 0.0.
    EXPECT_DOUBLE_EQ(reported[1].change, 0.0);
    // Both detailed callbacks received the same record pointer.
    EXPECT_EQ(reported[0].record, reported[1].record);
    EXPECT_EQ(reported[2].csChange, 1250);
    // A detailed card payment asks for a 16384-byte reply, larger than the plain one's 2048.
    EXPECT_EQ(transport->commands[0].replySize, 16384);
}

// A callback that keeps the pointer reads the library's record, never memory
// its worker gave back; the record then shows the last answer of its kind.
TEST_F(PaymentTest, TheAnswerRecordOutlivesTheWorkerThatFilledIt)
{
    ASSERT_EQ(KV_payment_item_credit_detailed(kTerminal, "KART", 112.5, 0, 4097, OnDetailed), 0);
    ASSERT_EQ(CS_KV_payment_item_credit_detailed(kTerminal, "KART", 112.5, 0, 4097, OnCs), 0);
    transport->replies.push_back(kPaid);
    transport->replies.push_back(kPaid);
    EXPECT_EQ(RunWorkers(), 2);
    ASSERT_EQ(reported.size(), 2u);
    // Read after RunWorkers has returned, so the records must belong to the library rather than to
    // a finished worker.
    const auto* kept = static_cast<const payment_result*>(reported[0].record);
    EXPECT_DOUBLE_EQ(kvtest::Read(kept->change), 12.5);
    EXPECT_EQ(kept->time_value, kv::easy::yymmdd_hhmm_to_time_t(260131, 2359));
    const auto* keptCs = static_cast<const cs_payment_result*>(reported[1].record);
    EXPECT_EQ(keptCs->change, 1250);
    EXPECT_EQ(keptCs->receipt_no, 3);
}

TEST_F(PaymentTest, ALateAnswerComesInTheRecordOfItsKind)
{
    ASSERT_EQ(KV_payment_item_credit_detailed(kTerminal, "KART", 112.5, 0, 4097, OnDetailed), 0);
    transport->replies.push_back(kRefused);
    RunWorkers();
    // Raising kTerminal's payment event fetches the queued message as a late answer, which goes to
    // the detailed slot that is still set after the refusal.
    transport->queuedMessage = kPaid;
    Raise(kPaymentMessage);
    RunWorkers();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].result, -45);
    EXPECT_EQ(reported[1].result, 0);
    EXPECT_DOUBLE_EQ(reported[1].change, 12.5);
    EXPECT_EQ(reported[1].record, reported[0].record);
}

// Callbacks that hold their call open until the test lets them go; what
// each saw in its record at the start and at the end of its call.
struct Holding {
    std::mutex mutex;
    std::condition_variable changed;
    // Counts calls of OnDetailedHeld; only the call that finds it at zero holds.
    int detailedCalls = 0;
    bool inside = false;  // the first detailed callback holds its call
    bool letGo = false;
    // Stays -1 until the held call ends, so a call that never held cannot show 12.5.
    double changeAtEnd = -1;
    std::vector<Reported> seen;
};
// The callbacks are plain functions, so they reach the running fixture's state only through this
// pointer.
Holding* holding = nullptr;

void OnDetailedHeld(int result, const payment_result* r)
{
    // The condition wait releases this lock, so the test and other callbacks can take it while
    // this call is held.
    std::unique_lock<std::mutex> lock(holding->mutex);
    holding->seen.push_back({result, r, kvtest::Read(r->change), 0});
    if (holding->detailedCalls++ != 0)
        return;
    holding->inside = true;
    holding->changed.notify_all();
    // The wait has no bound, so the test must call LetGo before joining this callback's thread.
    holding->changed.wait(lock, [] { return holding->letGo; });
    // Read again after release to show that no other answer was written into the record while this
    // call held it.
    holding->changeAtEnd = kvtest::Read(r->change);
}

void OnCsSeen(int result, const cs_payment_result* r)
{
    const std::lock_guard<std::mutex> lock(holding->mutex);
    holding->seen.push_back({result, r, 0, r->change});
    // Wakes any WaitFor that is counting the records seen.
    holding->changed.notify_all();
}

class HeldCallbackTest : public PaymentTest {
protected:
    HeldCallbackTest() { holding = &state; }
    ~HeldCallbackTest() override { holding = nullptr; }

    // The workers started so far, each on a thread of its own once asked.
    std::vector<std::function<void()>> TakeWorkers()
    {
        // Moving the workers out of the transport keeps RunWorkers from running them as well and
        // lets the test start each one on its own thread.
        std::vector<std::function<void()>> taken(transport->workers.begin(), transport->workers.end());
        transport->workers.clear();
        return taken;
    }
    // Waits for the condition under the holding lock; false when it did not
    // come (bounded, so that a fault fails the test instead of hanging it).
    template <typename Condition>
    bool WaitFor(Condition condition)
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        // wait_for evaluates the condition with the lock held, on each notify and on any spurious
        // wake.
        return state.changed.wait_for(lock, std::chrono::seconds(10), condition);
    }
    void LetGo()
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.letGo = true;
        state.changed.notify_all();
    }

    Holding state;
};

// Two payments of one kind end together: the second answer is not written
// into the record while the first callback still reads it.
TEST_F(HeldCallbackTest, TheNextAnswerOfAKindWaitsUntilTheCallbackBeforeItHasReturned)
{
    // Two detailed card payments of one kind: the first reply pays, the second refuses.
    ASSERT_EQ(KV_payment_item_credit_detailed(kTerminal, "KART", 112.5, 0, 4097, OnDetailedHeld), 0);
    ASSERT_EQ(KV_payment_item_credit_detailed(kTerminal, "KART", 50.0, 0, 4097, OnDetailedHeld), 0);
    transport->replies.push_back(kPaid);
    transport->replies.push_back(kRefused);
    const std::vector<std::function<void()>> workers = TakeWorkers();
    ASSERT_EQ(workers.size(), 2u);
    // Checked once the output is no longer captured, so that a failure shows.
    bool firstInside = false;
    bool secondDone = false;
    int callsWhileHeld = 0;
    printed = Capture([&] {
        std::thread first(workers[0]);
        // The first worker runs until its callback reports that it is held inside.
        firstInside = WaitFor([&] { return state.inside; });
        std::thread second(workers[1]);
        // The second worker has its answer and either waits for the record
        // or (wrongly) has handed it over already.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 200 µs for up to ten seconds until the second worker either waits for the
        // record, seen as one waiter on the library's payment answer, or has already called back.
        while (!secondDone && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::lock_guard<std::mutex> lock(state.mutex);
            secondDone = context().handedOut.paymentAnswer.Waiting() == 1 || state.detailedCalls > 1;
        }
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            // Taken under the lock before releasing the first call; 1 means the second callback
            // had not run while the first was held.
            callsWhileHeld = state.detailedCalls;
        }
        // Only now can the first callback return, after which the second answer can be written and
        // delivered.
        LetGo();
        first.join();
        second.join();
    });
    EXPECT_TRUE(firstInside);
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(transport->commands.size(), 2u);
    EXPECT_EQ(callsWhileHeld, 1) << "the second answer waits for the record";
    ASSERT_EQ(state.seen.size(), 2u);
    EXPECT_EQ(state.seen[0].result, 0);
    EXPECT_DOUBLE_EQ(state.seen[0].change, 12.5);
    EXPECT_DOUBLE_EQ(state.changeAtEnd, 12.5) << "the record held its own answer for the whole call";
    EXPECT_EQ(state.seen[1].result, -45);
    EXPECT_DOUBLE_EQ(state.seen[1].change, 0.0);
    EXPECT_EQ(state.seen[1].record, state.seen[0].record);
}

// The callbacks run with no lock of the library held: while a late answer's
// callback of one kind is in its call, another terminal's late answer of the
// other kind is delivered, and the callback may call the library.
TEST_F(HeldCallbackTest, ACallbackHoldsNoLockThatOtherAnswersOrCommandsWaitFor)
{
    constexpr const char* kOther = "QR0000000020";
    // The lower 16 bits of the other terminal's checksum must differ from kTerminal's, or its
    // event word would address kTerminal.
    const auto otherChecksum = static_cast<uint32_t>(KV_External_calculateCRCofTerminalSeriNo(kOther)) & 0xFFFF;
    ASSERT_NE(otherChecksum, kvtest::kTerminalChecksum);
    StartWith(kOther);
    // The slots are set directly, without a card payment, so only late answers reach these
    // callbacks.
    Entry().on_payment_detailed = OnDetailedHeld;
    context().FindDevice(kOther)->on_cs_payment_detailed = OnCsSeen;

    transport->queuedMessage = kPaid;
    // kTerminal's late answer starts one worker whose detailed callback will hold.
    Raise(kPaymentMessage);
    std::vector<std::function<void()>> workers = TakeWorkers();
    ASSERT_EQ(workers.size(), 1u);
    bool heldInside = false;
    bool otherCame = false;
    int commandResult = -9999;
    printed = Capture([&] {
        std::thread held(workers[0]);
        heldInside = WaitFor([&] { return state.inside; });
        // The held callback's thread has fetched its answer: the other one
        // is queued now.
        transport->queuedMessage = kPaid;
        // The other terminal's payment event, passed through the transport's ready callback, has
        // to start its own worker while the first callback is still held.
        transport->onReady("KvDaemon.out", otherChecksum << 16 | 0x0201);
        const std::vector<std::function<void()>> others = TakeWorkers();
        // When no worker started, the thread runs an empty function, so the fault shows in
        // otherCame instead of an out-of-range index.
        std::thread other(others.empty() ? std::function<void()>([] {}) : others[0]);
        otherCame = WaitFor([&] { return state.seen.size() == 2; });
        transport->replies.push_back(kvtest::kOkReply);
        // A synchronous payment on kTerminal while that terminal's callback is held must still get
        // its reply and return 0.
        commandResult = KV_payment_item(kTerminal, "NAKİT", 1, 1.0, 0, 4097);
        LetGo();
        held.join();
        other.join();
    });
    EXPECT_TRUE(heldInside);
    EXPECT_TRUE(otherCame) << "the other kind's answer came through while the first callback ran";
    EXPECT_EQ(commandResult, 0) << "commands run meanwhile";
    // Answers were fetched first for kTerminal, then for the other terminal.
    EXPECT_EQ(transport->fetchedFor, (std::vector<std::string>{kTerminal, kOther}));
    ASSERT_EQ(state.seen.size(), 2u);
    EXPECT_EQ(state.seen[1].csChange, 1250);
    EXPECT_DOUBLE_EQ(state.changeAtEnd, 12.5);
}

TEST_F(PaymentTest, AWorkerWithoutAnAnswerInTimeLeavesItToTheLateAnswer)
{
    // With status -4 the worker reports nothing and keeps the plain slot set, so a late answer
    // still finds OnPlain.
    ASSERT_EQ(KV_payment_item_credit(kTerminal, "KART", 10.0, 0, 4097, OnPlain), 0);
    transport->replies.push_back(kNoAnswer);
    EXPECT_EQ(RunWorkers(), 1);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(Entry().on_payment, &OnPlain) << "where the late answer goes";
}

}  // namespace
