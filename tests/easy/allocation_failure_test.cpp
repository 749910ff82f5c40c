// Memory that runs out inside an export comes back as KV_ERROR_MEMORY (and as
// the callback's failure inside the callbacks the daemon calls), never as an
// exception or a crash through the C interface. The register-command exports
// are held to it by their tables (export_cases_test.cpp); here are the others.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "address_space_limit.h"
#include "easy_fixture.h"
#include "easy_guard.h"
#include "protocol.h"

namespace {

using kvtest::Capture;
using kvtest::kPort;
using kvtest::kTerminal;

void IgnoreResult(int) {}

struct FailureCase {
    const char* name;
    const char* failingCall;  // of the interface below the easy API
    bool started;             // the service runs first
    int (*call)(kvtest::FakeTransport& transport);
    int expected = KV_ERROR_MEMORY;
};

const FailureCase kFailureCases[] = {
    {"StartService", "RegisterDevices", false, [](kvtest::FakeTransport&) { return KV_start_service(); }},
    {"InsertDevice", "InsertDevices", true,
     [](kvtest::FakeTransport&) { return KV_config_insert_device("QR0000000005"); }},
    {"InsertPort", "InsertDevices", true,
     [](kvtest::FakeTransport&) { return KV_config_insert_serial_interface("/dev/ttyS5"); }},
    {"RemoveDevice", "RemoveDevices", true, [](kvtest::FakeTransport&) { return KV_config_remove_device(kTerminal); }},
    {"DeviceList", "GetDeviceList", true,
     [](kvtest::FakeTransport&) {
         device_list* list = nullptr;
         return KV_get_device_list(0, &list);
     }},
    {"CsDeviceList", "GetDeviceList", true,
     [](kvtest::FakeTransport&) {
         static device_list list;
         return CS_KV_get_device_list(0, &list);
     }},
    {"IsDeviceRegistered", "GetDeviceList", true,
     [](kvtest::FakeTransport&) { return KV_is_device_registered(kTerminal); }},
    {"CardPayment", "StartWorker", true,
     [](kvtest::FakeTransport&) { return KV_payment_item_credit(kTerminal, "KART", 1.0, 0, 4097, IgnoreResult); }},
    {"PrintBasket", "SendCommand", true,
     [](kvtest::FakeTransport&) {
         TReceiptItem item{};
         std::memcpy(item.description, "EKMEK", 5);
         item.qty = 1;
         item.price = 1;
         item.section = 1;
         if (KV_add_item_to_basket(kTerminal, 4097, &item) != 0)
             return 0;
         return KV_print_receipt_product_items(kTerminal, 4097);
     }},
    {"AllCurrencyTables", "SendCommand", true,
     [](kvtest::FakeTransport&) {
         TCurrencyTable* table = nullptr;
         int count = 0;
         return KV_get_all_currency_tables(kTerminal, &table, &count);
     }},
    {"NextJournalLine", "SendCommand", true,
     [](kvtest::FakeTransport&) {
         ej_query_handle handle{.next_line = 1, .end_line = 5, .mode = 0, .terminal = {}};
         std::memcpy(handle.terminal, kTerminal, 12);
         char* line = nullptr;
         return KV_get_next_EJ_line(&handle, &line);
     }},
    // The daemon's thread that raised the event learns that no worker started.
    {"StatusEvent", "StartWorker", true,
     [](kvtest::FakeTransport& transport) { return transport.onReady("KvDaemon.out", 0x14520104); }, -1},
};

class AllocationFailureTest : public kvtest::EasyTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(AllocationFailureTest, IsAResultNotAnException)
{
    const FailureCase& c = GetParam();
    if (c.started) {
        StartWith();
    } else {
        ASSERT_EQ(KV_config_add_device(kTerminal), 0);
        ASSERT_EQ(KV_config_add_serial_interface(kPort), 0);
    }
    transport->failAllocationIn = c.failingCall;
    int result = 0;
    Capture([&] { result = c.call(*transport); });
    EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Easy, AllocationFailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

using AllocationTest = kvtest::EasyTest;

TEST_F(AllocationTest, AStartThatFailsForMemoryLeavesTheServiceNotStarted)
{
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    ASSERT_EQ(KV_config_add_serial_interface(kPort), 0);
    transport->failAllocationIn = "RegisterDevices";
    Capture([] { EXPECT_EQ(KV_start_service(), KV_ERROR_MEMORY); });
    EXPECT_EQ(KV_service_ready(), 0);
    transport->failAllocationIn.clear();
    Capture([] { EXPECT_EQ(KV_start_service(), 0); });
    EXPECT_EQ(KV_service_ready(), 1);
}

// A real allocation that fails: the registration text of a 64 MiB port name
// cannot be written in an address space that has 16 MiB to spare.
TEST_F(AllocationTest, AHugePortNameInACappedAddressSpaceIsAMemoryFailure)
{
    if (kvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer ends the process when an allocation fails";
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    const std::string port(64u << 20, 'P');
    ASSERT_EQ(KV_config_add_serial_interface(port.c_str()), 0);
    const kvtest::Capped run = kvtest::RunWithAddressSpaceLimit(16u << 20, [] { return KV_start_service(); });
    EXPECT_EQ(run.Describe(), kvtest::Capped::Returned(KV_ERROR_MEMORY));
}

// Exports whose work allocates outside any call below the easy API: with no
// memory left at all they answer their failure value too.
struct NoMemoryCase {
    const char* name;
    int (*call)();
    int expected;
};

constexpr const char* kAskedOnceTerminal = "QR0000000077";  // no copy of its last error exists yet

const NoMemoryCase kNoMemoryCases[] = {
    {"LastError", [] { return KV_get_last_error(kAskedOnceTerminal) == nullptr ? -1 : 0; }, -1},
    {"OkcModel",
     [] {
         char* model = nullptr;
         return KV_get_okc_model("QX0000000001", &model);  // refused, with a log line
     },
     KV_ERROR_MEMORY},
};

// Takes all the memory the capped child may still allocate (chained, so that
// no allocation can be left out as unused), the small blocks that earlier
// tests of this process freed included: the allocator keeps those by their
// exact size, so every small size is asked for.
void UseUpMemory()
{
    void* chain = nullptr;
    const auto take = [&](std::size_t size) {
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = chain;
            chain = block;
        }
    };
    for (std::size_t size = std::size_t{1} << 26; size > 4096; size /= 2)
        take(size);
    for (std::size_t size = 4096; size >= sizeof chain; size -= sizeof chain)
        take(size);
    // Kept where the optimiser cannot see that nothing reads it.
    asm volatile("" : : "r"(chain) : "memory");
}

class NoMemoryTest : public kvtest::EasyTest, public testing::WithParamInterface<NoMemoryCase> {};

TEST_P(NoMemoryTest, AnswersTheFailureValue)
{
    if (kvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer ends the process when an allocation fails";
    StartWith();
    ASSERT_EQ(KV_config_add_device(kAskedOnceTerminal), 0);
    const NoMemoryCase& c = GetParam();
    const kvtest::Capped run = kvtest::RunWithAddressSpaceLimit(16u << 20, [&] {
        UseUpMemory();
        return c.call();
    });
    EXPECT_EQ(run.Describe(), kvtest::Capped::Returned(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Easy, NoMemoryTest, testing::ValuesIn(kNoMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Once a command has gone out, the register may have acted on it: memory that
// runs out afterwards is an answer that could not be read (-1), never
// KV_ERROR_MEMORY, which says that nothing was done (and on which a caller
// would count a payment as refused).
TEST_F(AllocationTest, AMemoryFailureAfterTheCommandWentOutIsAnAnswerNotRead)
{
    StartWith();
    const auto sendThenRunOut = [] {
        char reply[kv::easy::kReplyBufferSize] = {};
        kv::easy::send_command(kTerminal, kv::CommandType::VoidReceipt, nullptr, reply, sizeof reply, 1000);
        throw std::bad_alloc();
        return 0;
    };
    EXPECT_EQ(kv::easy::Guarded(sendThenRunOut), KV_ERROR_GENERIC);
    EXPECT_EQ(kv::easy::Guarded([]() -> int { throw std::bad_alloc(); }), KV_ERROR_MEMORY) << "nothing sent";
    EXPECT_EQ(transport->commands.size(), 1u);
}

struct SentCase {
    const char* name;
    int (*call)();
};

const SentCase kSentCases[] = {
    {"Void", [] { return KV_print_receipt_void(kTerminal); }},
    {"Payment", [] { return KV_payment_item(kTerminal, "NAKIT", PAYMENT_TYPE_CASH, 10.0, 0, 4097); }},
    {"DetailedPayment",
     [] {
         payment_result answer{};
         return KV_payment_item_detailed(kTerminal, "NAKIT", PAYMENT_TYPE_CASH, 10.0, 0, 4097, &answer);
     }},
    {"BeginSale", [] { return KV_begin_sale_receipt(kTerminal); }},
};

class SentThenNoMemoryTest : public kvtest::EasyTest, public testing::WithParamInterface<SentCase> {};

// The same through the exports, with all memory used up as the reply arrives.
TEST_P(SentThenNoMemoryTest, IsAnAnswerNotRead)
{
    if (kvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer ends the process when an allocation fails";
    StartWith();
    transport->replies = {R"({"receipt id":4097,"terminal Seri no":"QR0000000001","status":0,"response":"OK"})"};
    transport->afterCommand = UseUpMemory;
    const kvtest::Capped run = kvtest::RunWithAddressSpaceLimit(16u << 20, [&] { return GetParam().call(); });
    EXPECT_EQ(run.Describe(), kvtest::Capped::Returned(KV_ERROR_GENERIC));
}

INSTANTIATE_TEST_SUITE_P(Easy, SentThenNoMemoryTest, testing::ValuesIn(kSentCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
