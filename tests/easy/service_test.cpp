// Service start, the send wrapper and the state exports: what is registered,
// what is refused before the start, and that commands run one at a time, in
// the order they were asked for.
#include <pthread.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "easy_fixture.h"
#include "hand_over_probe.h"
#include "protocol.h"

namespace {

using kvtest::Capture;
using kvtest::EasyTest;
using kvtest::kPort;
using kvtest::kTerminal;
using kvtest::LogMessages;

using ServiceTest = EasyTest;

TEST_F(ServiceTest, ANewContextHasTheProductionWaitsAndNoService)
{
    EXPECT_EQ(kv::easy::CommandWaitMs(), 10000u);
    EXPECT_EQ(kv::easy::PaymentWaitMs(), 120000u);
    EXPECT_EQ(KV_service_ready(), 0);
}

TEST_F(ServiceTest, RegistrationTextListsTerminalsAndPortsInOrderWithItsSpacing)
{
    ASSERT_EQ(KV_config_add_device("QR0000000002"), 0);
    ASSERT_EQ(KV_config_add_device("QZ0000000001"), 0);
    ASSERT_EQ(KV_config_add_serial_interface("/dev/ttyS1"), 0);
    ASSERT_EQ(KV_config_add_serial_interface("/dev/ttyUSB0"), 0);
    EXPECT_EQ(KV_start_service(), 0);
    ASSERT_EQ(transport->registrations.size(), 1u);
    EXPECT_EQ(transport->registrations[0],
              "register {\"terminals\":[\"QR0000000002\", \"QZ0000000001\"], \"ports\": [\"/dev/ttyS1\", "
              "\"/dev/ttyUSB0\"]}");
    EXPECT_EQ(transport->connectionsOpened, 1);
    EXPECT_EQ(transport->onMessage, &kv::easy::KV_progress_callback);
    EXPECT_EQ(transport->onReady, &kv::easy::KV_onready_callback);
    EXPECT_EQ(KV_service_ready(), 1);
}

TEST_F(ServiceTest, OneTerminalAndOnePortHaveNoCommaInTheirLists)
{
    StartWith();
    EXPECT_EQ(transport->registrations.at(0),
              "register {\"terminals\":[\"QR0000000001\"], \"ports\": [\"/dev/ttyS0\"]}");
    // Repeating the start registers again.
    EXPECT_EQ(KV_start_service(), 0);
    EXPECT_EQ(transport->registrations.size(), 2u);
}

TEST_F(ServiceTest, APortNameIsWrittenAsAJsonText)
{
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    ASSERT_EQ(KV_config_add_serial_interface("COM\"1\\"), 0);
    EXPECT_EQ(KV_start_service(), 0);
    EXPECT_EQ(transport->registrations.at(0),
              "register {\"terminals\":[\"QR0000000001\"], \"ports\": [\"COM\\\"1\\\\\"]}");
}

TEST_F(ServiceTest, StartWithoutTerminalOrPortSendsNothing)
{
    const kvtest::Printed noTerminal = Capture([] { EXPECT_EQ(KV_start_service(), -1); });
    EXPECT_EQ(LogMessages(noTerminal.err, "info :"), std::vector<std::string>{"There are no configured devices yet"});

    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    ASSERT_EQ(KV_config_add_device("QR0000000003"), 0);
    const kvtest::Printed noPort = Capture([] { EXPECT_EQ(KV_start_service(), -1); });
    EXPECT_EQ(LogMessages(noPort.err, "error:"), std::vector<std::string>{"Couldn't create serial interface"});

    EXPECT_EQ(transport->connectionsOpened, 0);
    EXPECT_TRUE(transport->registrations.empty());
    EXPECT_EQ(KV_service_ready(), 0);
}

// The service may still refuse what the configuration let through (memory
// running out): when it holds none of the terminals, the start says so, and
// nothing runs as if it had been taken.
TEST_F(ServiceTest, ARegistrationTheServiceRefusesIsAFailedStart)
{
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    ASSERT_EQ(KV_config_add_serial_interface(kPort), 0);
    transport->refuseRegistration = true;
    const kvtest::Printed printed = Capture([] { EXPECT_EQ(KV_start_service(), KV_ERROR_SERVICE_NOT_READY); });
    EXPECT_EQ(LogMessages(printed.err, "error:"), std::vector<std::string>{"The service refused the registration"});
    EXPECT_EQ(transport->registrations.size(), 1u);
    EXPECT_EQ(KV_service_ready(), 0);
    EXPECT_EQ(transport->onReady, nullptr);
    Capture([] { EXPECT_EQ(KV_print_receipt_void(kTerminal), KV_ERROR_SERVICE_NOT_READY); });
    EXPECT_TRUE(transport->commands.empty());

    transport->refuseRegistration = false;
    EXPECT_EQ(KV_start_service(), 0);
    EXPECT_EQ(KV_service_ready(), 1);
}

// Another client of the service took all but one place: the start's second
// terminal is left out, and the first works all the same.
TEST_F(ServiceTest, ARegistrationTheServiceTakesInPartStartsWhatItHolds)
{
    for (int n = 1; n < 64; ++n) {
        char other[16];
        std::snprintf(other, sizeof other, "QZ%010d", n);
        transport->Add(other, 1);
    }
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    ASSERT_EQ(KV_config_add_device("QR0000000002"), 0);
    ASSERT_EQ(KV_config_add_serial_interface(kPort), 0);
    const kvtest::Printed printed = Capture([] { EXPECT_EQ(KV_start_service(), 0); });
    EXPECT_EQ(LogMessages(printed.err, "error:"),
              std::vector<std::string>{"The service did not register QR0000000002"});
    EXPECT_EQ(KV_service_ready(), 1);
    EXPECT_EQ(transport->onReady, &kv::easy::KV_onready_callback);

    transport->Pair(kTerminal);
    transport->replies = {R"({"status":0,"response":""})"};
    Capture([] { EXPECT_EQ(KV_print_receipt_void(kTerminal), 0); });
    EXPECT_EQ(transport->commands.size(), 1u);
}

TEST_F(ServiceTest, BeforeTheStartEverythingThatNeedsTheServiceAnswersNotReady)
{
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    transport->Pair(kTerminal);
    char reply[64];
    std::memset(reply, 'x', sizeof reply);
    EXPECT_EQ(kv::easy::send_command(kTerminal, kv::CommandType::OpenReceipt, nullptr, reply, sizeof reply, 10000),
              KV_ERROR_SERVICE_NOT_READY);
    EXPECT_EQ(reply[0], 'x');
    EXPECT_EQ(KV_get_device_status(kTerminal), KV_ERROR_SERVICE_NOT_READY);
    EXPECT_EQ(KV_is_device_paired(kTerminal), KV_ERROR_SERVICE_NOT_READY);
    // A register command gives the wrapper's answer, not the -1 or +1 an
    // empty reply would make of it (+1 reads as a success).
    Capture([] { EXPECT_EQ(KV_login_cashier(kTerminal, 1, "1234"), KV_ERROR_SERVICE_NOT_READY); });
    EXPECT_EQ(KV_config_insert_device("QR0000000007"), KV_ERROR_SERVICE_NOT_READY);
    EXPECT_EQ(KV_config_insert_device(kTerminal), KV_ERROR_TERMINAL_NO_ALREADY_ADDED);
    EXPECT_EQ(KV_config_insert_serial_interface(kPort), KV_ERROR_SERVICE_NOT_READY);
    EXPECT_EQ(KV_config_remove_device(kTerminal), KV_ERROR_SERVICE_NOT_READY);
    EXPECT_EQ(KV_is_device_registered(kTerminal), -1);
    EXPECT_TRUE(transport->commands.empty());
    EXPECT_TRUE(transport->registrations.empty());
}

TEST_F(ServiceTest, PairedIsStatePairedAtTheDaemon)
{
    StartWith();
    EXPECT_EQ(KV_is_device_paired(kTerminal), 1);
    EXPECT_EQ(KV_get_device_status(kTerminal), 4);
    transport->Add(kTerminal, 2);
    EXPECT_EQ(KV_is_device_paired(kTerminal), 0);
    EXPECT_EQ(KV_get_device_status(kTerminal), 2);
    EXPECT_EQ(KV_is_device_paired("QR0000000009"), 0);
    EXPECT_EQ(KV_get_device_status("QR0000000009"), -1);
    EXPECT_EQ(KV_is_device_paired(nullptr), 0);
}

TEST_F(ServiceTest, SendWrapperPassesTheCommandOnUnchanged)
{
    StartWith();
    transport->replies.push_back(R"({"receipt id":4101,"terminal Seri no":"QR0000000001","status":0,"response":"OK"})");
    char reply[2048];
    const int n = kv::easy::send_command(kTerminal, kv::CommandType::OpenReceipt, nullptr, reply, sizeof reply, 10000);
    EXPECT_EQ(n, static_cast<int>(std::strlen(reply)));
    ASSERT_EQ(transport->commands.size(), 1u);
    EXPECT_EQ(transport->commands[0].type, kv::CommandType::OpenReceipt);
    EXPECT_EQ(transport->commands[0].waitMs, 10000u);
    EXPECT_EQ(transport->commands[0].replySize, 2048);
    EXPECT_EQ(transport->commands[0].data, "");
    // No reply at all.
    EXPECT_EQ(kv::easy::send_command(kTerminal, kv::CommandType::OpenReceipt, nullptr, reply, sizeof reply, 10000), -1);
}

TEST_F(ServiceTest, CommandsOfAllThreadsRunOneAtATime)
{
    StartWith();
    transport->duringCommand = [] { std::this_thread::yield(); };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            char reply[64];
            for (int i = 0; i < 50; ++i)
                kv::easy::send_command(kTerminal, kv::CommandType::ReadDateTime, nullptr, reply, sizeof reply, 10000);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(transport->commands.size(), 400u);
    EXPECT_EQ(transport->mostInFlight.load(), 1);
}

// A thread that sends again as soon as its command is done goes behind the
// threads already waiting, and those go in the order they came.
TEST_F(ServiceTest, WaitingCommandsRunInArrivalOrder)
{
    StartWith();
    kvtest::HandOverProbe probe;
    transport->duringCommand = [&] { probe.InsideLock(); };
    const std::vector<int> order = probe.Run(
        [](int) {
            char reply[64];
            kv::easy::send_command(kTerminal, kv::CommandType::ReadDateTime, nullptr, reply, sizeof reply, 10000);
        },
        [&] { return context().mutex.Waiting(); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0}));
}

// An export holds its turn from its paired check to the reading of its
// reply: it does not go to the back of the queue between its steps.
TEST_F(ServiceTest, AnExportKeepsItsTurnFromItsPairedCheckToItsReply)
{
    StartWith();
    kvtest::HandOverProbe probe;
    transport->duringCommand = [&] { probe.InsideLock(); };
    const std::vector<int> order = probe.Run(
        [](int who) {
            if (who == 1) {
                THeaderInfo header{};
                KV_get_header_line(kTerminal, 1, &header);
                return;
            }
            char reply[64];
            kv::easy::send_command(kTerminal, kv::CommandType::ReadDateTime, nullptr, reply, sizeof reply, 10000);
        },
        [&] { return context().mutex.Waiting(); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0}));
}

// An application thread cancelled while its command waits for its turn: the
// thread ends (the process does not), the command is never sent, and the
// commands after it run.
TEST_F(ServiceTest, AThreadCancelledWhileItsCommandWaitsEndsAndTheOthersRun)
{
    StartWith();
    context().mutex.lock();
    std::thread cancelled([] { KV_print_receipt_void(kTerminal); });
    ASSERT_TRUE(kvtest::WaitUntilQueued([&] { return context().mutex.Waiting(); }, 1));
    ASSERT_EQ(pthread_cancel(cancelled.native_handle()), 0);
    cancelled.join();
    context().mutex.unlock();

    transport->replies = {R"({"status":0,"response":""})"};
    Capture([] { EXPECT_EQ(KV_print_receipt_void(kTerminal), 0); });
    EXPECT_EQ(transport->commands.size(), 1u);
}

TEST_F(ServiceTest, StatusCallbackIsStoredOnlyForAConfiguredTerminal)
{
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    auto callback = [](device_status_info) {};
    EXPECT_EQ(KV_set_device_status_changed_cb(kTerminal, callback), 0);
    EXPECT_EQ(context().FindDevice(kTerminal)->on_status_changed, +callback);
    EXPECT_EQ(KV_set_device_status_changed_cb("QR0000000009", callback), KV_DEVICE_NOT_REGISTERED);
    EXPECT_EQ(KV_set_device_status_changed_cb(nullptr, callback), KV_DEVICE_NOT_REGISTERED);
    EXPECT_EQ(KV_set_device_status_changed_cb(kTerminal, nullptr), 0);
    EXPECT_EQ(context().FindDevice(kTerminal)->on_status_changed, nullptr);
}

TEST_F(ServiceTest, SectionVatCacheSwitchesOffForGood)
{
    EXPECT_EQ(KV_disable_section_vat_cache(), 0);
    EXPECT_EQ(context().cacheDisabled.load(), 1);
}

TEST_F(ServiceTest, RetryRegistersTheLastStartsText)
{
    StartWith();
    EXPECT_EQ(kv::easy::register_devices_retry(), 0);
    ASSERT_EQ(transport->registrations.size(), 2u);
    EXPECT_EQ(transport->registrations[1], transport->registrations[0]);
    EXPECT_TRUE(transport->sleeps.empty());  // taken at once
}

}  // namespace
