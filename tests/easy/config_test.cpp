// Terminal and port configuration: the checks with their codes and log lines,
// the tables, and terminals inserted and removed while the service runs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "easy_fixture.h"

namespace {

using kvtest::Capture;
using kvtest::EasyTest;
using kvtest::kPort;
using kvtest::kTerminal;
using kvtest::kTerminalChecksum;
using kvtest::LogMessages;

// -------- the terminal checks, shared by four exports --------

struct TerminalCase {
    // Label of the row, joined after the export's name to form the test name.
    const char* name;
    // nullptr is passed to the export as it is; the empty string is a separate row and fails on
    // length, not on null.
    const char* terminal;
    // Code the export must return; compared only for rows that have a log line, so a passing row's
    // 0 is never checked.
    int result;
    // A refused row must log exactly this one error line; a row without one must log no error at
    // all.
    const char* line;  // nullptr: none
};

// Each row runs against each of the four exports, so sixteen rows make 64 tests. Numbers of 12
// bytes pass the length check and reach the format check; the two passing rows show that QR and QZ
// numbers go through even with punctuation outside the refused bytes. Literals such as "QR\x01"
// "000000001" are split so the hex escape ends after two digits instead of swallowing the zeros
// that follow.
constexpr TerminalCase kTerminalCases[] = {
    {"Null", nullptr, KV_ERROR_TERMINAL_NO_NULL, "Terminal No can't be NULL"},
    {"Short", "QR000000001", KV_ERROR_TERMINAL_NO_LENGTH, "Terminal No length must be 12, current: 11"},
    {"Long", "QR00000000012", KV_ERROR_TERMINAL_NO_LENGTH, "Terminal No length must be 12, current: 13"},
    {"Empty", "", KV_ERROR_TERMINAL_NO_LENGTH, "Terminal No length must be 12, current: 0"},
    {"OtherPrefix", "AB0000000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    {"LowerCasePrefix", "qr0000000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    // What the service could not register: a registration holding it would
    // be refused whole, and no terminal of it would ever pair.
    {"Quote", "QR\"000000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    {"Backslash", "QR\\000000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    {"Apostrophe", "QR'000000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    {"LineFeed", "QR\n000000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    {"ControlCharacter", "QR\x01" "000000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    {"Delete", "QR\x7F" "000000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    {"DottedCapitalI", "QR\xC4\xB0" "00000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    {"ByteFF", "QR\xFF" "000000001", KV_ERROR_TERMINAL_NO_FORMAT, "Terminal No format error"},
    {"QrPrefix", "QR0000000001", 0, nullptr},
    {"QzPrefix", "QZ-anything!", 0, nullptr},
};

// The name must match the function name the library writes into its log location, which the test
// looks for.
struct TerminalExport {
    const char* name;
    // All four exports are called through this one-argument shape.
    int (*call)(const char* terminal);
};

// Adapts KV_get_okc_model to the one-argument shape; the model it hands out is dropped, since only
// the return code and the log matter here.
int GetModel(const char* terminal)
{
    char* model = nullptr;
    return KV_get_okc_model(terminal, &model);
}

constexpr TerminalExport kTerminalExports[] = {
    {"KV_config_add_device", KV_config_add_device},
    {"KV_config_insert_device", KV_config_insert_device},
    {"KV_config_remove_device", KV_config_remove_device},
    {"KV_get_okc_model", GetModel},
};

// Each parameter pairs one terminal row with one export.
class TerminalCheckTest : public EasyTest,
                          public ::testing::WithParamInterface<std::tuple<TerminalCase, TerminalExport>> {};

TEST_P(TerminalCheckTest, RefusesWithItsCodeAndLogLineUnderTheExportsName)
{
    const auto& [c, e] = GetParam();
    int result = 1;
    // Capture runs the call and returns what it printed, so the error log can be compared as text.
    const kvtest::Printed printed = Capture([&] { result = e.call(c.terminal); });
    // Only lines carrying the "error:" marker are kept, so other output does not disturb the
    // comparison.
    const auto errors = LogMessages(printed.err, "error:");
    if (c.line == nullptr) {
        EXPECT_TRUE(errors.empty()) << printed.err;
        return;  // what follows the checks is the export's own business
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(errors, std::vector<std::string>{c.line});
    // The log location must name the export that was called and config.cpp, so each export reports
    // the refusal under its own name rather than a shared helper's.
    EXPECT_NE(printed.err.find(std::string("\x1b[1;30m(") + e.name + " config.cpp:"), std::string::npos)
        << printed.err;
    // A refused number must leave no device in the context and send nothing to the service.
    EXPECT_TRUE(context().devices.empty());
    EXPECT_TRUE(transport->registrations.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalCheckTest,
                         ::testing::Combine(::testing::ValuesIn(kTerminalCases), ::testing::ValuesIn(kTerminalExports)),
                         [](const auto& info) {
                             // Names come out as export, then row, for example
                             // KV_config_add_device_Null.
                             return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param).name;
                         });

using ConfigTest = EasyTest;

// Adding is idempotent: the second call also returns 0, but neither the device list nor the
// checksum table grows.
TEST_F(ConfigTest, AddingATerminalTwiceKeepsOneEntryAndOneChecksum)
{
    EXPECT_EQ(KV_config_add_device(kTerminal), 0);
    EXPECT_EQ(KV_config_add_device(kTerminal), 0);
    ASSERT_EQ(context().devices.size(), 1u);
    EXPECT_STREQ(context().devices[0]->terminal, kTerminal);
    ASSERT_EQ(context().checksums.size(), 1u);
    EXPECT_EQ(context().checksums[0].checksum, static_cast<int32_t>(kTerminalChecksum));
}

// A port already listed is refused with -1031 and one error line, while "/dev/TTYS0", which
// differs only in letter case, counts as new; both are kept in the order added.
TEST_F(ConfigTest, PortsAreComparedByteForByte)
{
    EXPECT_EQ(KV_config_add_serial_interface(kPort), 0);
    const kvtest::Printed again = Capture([] { EXPECT_EQ(KV_config_add_serial_interface(kPort), -1031); });
    EXPECT_EQ(LogMessages(again.err, "error:"), std::vector<std::string>{"Serial interface /dev/ttyS0 already in list"});
    EXPECT_EQ(KV_config_add_serial_interface("/dev/TTYS0"), 0);
    EXPECT_EQ(context().ports, (std::vector<std::string>{kPort, "/dev/TTYS0"}));
}

// Null and empty names get the same code and the same message, one line per export, so each pass
// of the loop expects two lines.
TEST_F(ConfigTest, ANullOrEmptyPortIsRefused)
{
    for (const char* port : {static_cast<const char*>(nullptr), ""}) {
        const kvtest::Printed printed = Capture([&] {
            EXPECT_EQ(KV_config_add_serial_interface(port), KV_ERROR_SERIAL_INTERFACE_NAME);
            EXPECT_EQ(KV_config_insert_serial_interface(port), KV_ERROR_SERIAL_INTERFACE_NAME);
        });
        EXPECT_EQ(LogMessages(printed.err, "error:"),
                  (std::vector<std::string>{"Interface can't be NULL", "Interface can't be NULL"}));
    }
    EXPECT_TRUE(context().ports.empty());
}

// The service takes a registration only as valid JSON, which is UTF-8: a port
// name that is not would have every terminal of the start refused with it.
TEST_F(ConfigTest, APortNameThatIsNotUtf8IsRefused)
{
    // StartWith configures kPort and starts the service; the registrations sent so far are kept to
    // show that the refused names send nothing more.
    StartWith();
    const std::vector<std::string> registered = transport->registrations;
    // Each name holds bytes that are not valid UTF-8; the trace prints them in hex so a failure
    // names its case readably.
    for (const char* port : {"/dev/tty\xFF", "COM\xC4", "\xC0\xAF", "/dev/\xED\xA0\x80", "\x80", "\xDD" "STANBUL"}) {
        SCOPED_TRACE(kvtest::ToHex(reinterpret_cast<const uint8_t*>(port), std::strlen(port)));
        const kvtest::Printed printed = Capture([&] {
            EXPECT_EQ(KV_config_add_serial_interface(port), KV_ERROR_SERIAL_INTERFACE_NAME);
            EXPECT_EQ(KV_config_insert_serial_interface(port), KV_ERROR_SERIAL_INTERFACE_NAME);
        });
        EXPECT_EQ(LogMessages(printed.err, "error:"),
                  (std::vector<std::string>{"Interface name is not UTF-8", "Interface name is not UTF-8"}));
    }
    EXPECT_EQ(context().ports, std::vector<std::string>{kPort});
    EXPECT_EQ(transport->registrations, registered);
    // Any UTF-8 name is the system's business.
    EXPECT_EQ(KV_config_add_serial_interface("/dev/ttyÜSB0"), 0);
}

// Both entries stay in the checksum table; a lookup by the shared checksum answers with the number
// added later.
TEST_F(ConfigTest, TerminalsSharingAChecksumAnswerAsTheOneAddedLast)
{
    // Numbers that differ only in their twelfth character share a checksum.
    ASSERT_EQ(KV_config_add_device("QR0000000001"), 0);
    // QR0000000002 is added after QR0000000001, so it is the number the shared-checksum lookup
    // below must answer with.
    ASSERT_EQ(KV_config_add_device("QR0000000002"), 0);
    EXPECT_EQ(context().devices.size(), 2u);
    ASSERT_EQ(context().checksums.size(), 2u);
    EXPECT_EQ(context().checksums[0].checksum, context().checksums[1].checksum);
    EXPECT_STREQ(context().FindChecksum(kTerminalChecksum)->terminal, "QR0000000002");
}

// After the start, inserting first sends an insert registration naming just the new number, then
// records the device and its checksum. Unlike adding, inserting a number already present is
// refused with KV_ERROR_TERMINAL_NO_ALREADY_ADDED.
TEST_F(ConfigTest, InsertingTellsTheServiceAndAddsTheTerminalWithItsChecksum)
{
    StartWith();
    EXPECT_EQ(KV_config_insert_device("QZ0000000001"), 0);
    EXPECT_EQ(transport->registrations.back(), "insert {\"terminals\":[\"QZ0000000001\"]}");
    ASSERT_NE(context().FindDevice("QZ0000000001"), nullptr);
    const int checksum = KV_External_calculateCRCofTerminalSeriNo("QZ0000000001");
    ASSERT_NE(context().FindChecksum(checksum), nullptr);
    EXPECT_STREQ(context().FindChecksum(checksum)->terminal, "QZ0000000001");
    EXPECT_EQ(KV_config_insert_device("QZ0000000001"), KV_ERROR_TERMINAL_NO_ALREADY_ADDED);
}

// With the fake service refusing changes, inserting returns -1 and the device is not recorded.
TEST_F(ConfigTest, ATerminalTheServiceDoesNotTakeIsNotAdded)
{
    StartWith();
    transport->refuseChanges = true;
    Capture([] { EXPECT_EQ(KV_config_insert_device("QZ0000000001"), -1); });
    EXPECT_EQ(context().FindDevice("QZ0000000001"), nullptr);
}

// The service holds 64 terminals and leaves any further one out: a 65th is
// refused where it is configured, with nothing changed, so that no start
// registers more than the service takes.
TEST_F(ConfigTest, ATerminalBeyondTheServicesRoomIsRefusedWithNothingChanged)
{
    // Builds numbers of exactly 12 bytes, for example 65 gives QR0000000065; the 16-byte buffer
    // holds that and its terminator.
    const auto number = [](int n) {
        char terminal[16];
        std::snprintf(terminal, sizeof terminal, "QR%010d", n);
        return std::string(terminal);
    };
    for (int n = 1; n <= 64; ++n)
        ASSERT_EQ(KV_config_add_device(number(n).c_str()), 0) << n;
    const std::string extra = number(65);
    const kvtest::Printed added = Capture([&] { EXPECT_EQ(KV_config_add_device(extra.c_str()), -1); });
    EXPECT_EQ(LogMessages(added.err, "error:"),
              std::vector<std::string>{"Couldn't create device: the service holds at most 64 terminals"});
    // With no room left a duplicate still returns 0, so a number already configured is recognised
    // before room is checked.
    EXPECT_EQ(KV_config_add_device(number(64).c_str()), 0) << "one already configured is still 0";
    EXPECT_EQ(context().devices.size(), 64u);
    EXPECT_EQ(context().checksums.size(), 64u);

    ASSERT_EQ(KV_config_add_serial_interface(kPort), 0);
    // Once started, inserting meets the same limit and refuses before any registration goes out.
    ASSERT_EQ(KV_start_service(), 0);
    const std::size_t told = transport->registrations.size();
    Capture([&] { EXPECT_EQ(KV_config_insert_device(extra.c_str()), -1); });
    EXPECT_EQ(transport->registrations.size(), told) << "the service was not told";
    EXPECT_EQ(context().FindDevice(extra), nullptr);

    // A removal makes room again.
    Capture([&] { ASSERT_EQ(KV_config_remove_device(number(1).c_str()), 0); });
    EXPECT_EQ(KV_config_insert_device(extra.c_str()), 0);
    EXPECT_NE(context().FindDevice(extra), nullptr);
}

// A port inserted after the start goes out as an insert registration of its own and is then
// listed; inserting it again gets -1031, as adding does.
TEST_F(ConfigTest, InsertingAPortTellsTheServiceAndAddsIt)
{
    StartWith();
    EXPECT_EQ(KV_config_insert_serial_interface("/dev/ttyS9"), 0);
    EXPECT_EQ(transport->registrations.back(), "insert {\"ports\":[\"/dev/ttyS9\"]}");
    EXPECT_TRUE(context().HasPort("/dev/ttyS9"));
    Capture([] { EXPECT_EQ(KV_config_insert_serial_interface("/dev/ttyS9"), -1031); });
}

// Removing asks the service first: while it refuses, the call returns 1 and the device stays; once
// it accepts, a remove registration goes out and the device and its checksum entry go.
TEST_F(ConfigTest, RemovingDropsTheEntryWithItsChecksumOnceTheServiceLetsGo)
{
    StartWith("QR0000000001");
    StartWith("QR0000000002");
    transport->refuseChanges = true;
    Capture([] { EXPECT_EQ(KV_config_remove_device("QR0000000002"), 1); });
    EXPECT_NE(context().FindDevice("QR0000000002"), nullptr);

    transport->refuseChanges = false;
    Capture([] { EXPECT_EQ(KV_config_remove_device("QR0000000002"), 0); });
    EXPECT_EQ(transport->registrations.back(), "remove {\"terminals\":[\"QR0000000002\"]}");
    EXPECT_EQ(context().FindDevice("QR0000000002"), nullptr);
    // The other terminal of that checksum answers for it again.
    ASSERT_NE(context().FindChecksum(kTerminalChecksum), nullptr);
    EXPECT_STREQ(context().FindChecksum(kTerminalChecksum)->terminal, "QR0000000001");

    // With the last number of that checksum gone, nothing answers for it.
    Capture([] { EXPECT_EQ(KV_config_remove_device("QR0000000001"), 0); });
    EXPECT_EQ(context().FindChecksum(kTerminalChecksum), nullptr);
    // A number never configured and not listed is removed as well.
    Capture([] { EXPECT_EQ(KV_config_remove_device("QR0000000005"), 0); });
}

// A QZ number gives an empty model text and a QR number gives the model shown, both with 0.
TEST_F(ConfigTest, ModelIsKnownForQrTerminalsOnly)
{
    char* model = nullptr;
    EXPECT_EQ(KV_get_okc_model("QZ0000000001", &model), 0);
    EXPECT_STREQ(model, "");
    EXPECT_EQ(KV_get_okc_model("QR0000000001", &model), 0);
    EXPECT_STREQ(model, "M52EX");
    // Every call hands out the same buffer; a QZ query writes nothing into it, so after a QR query
    // it still reads as that model.
    char* again = nullptr;
    EXPECT_EQ(KV_get_okc_model("QZ0000000001", &again), 0);
    EXPECT_EQ(again, model);
    EXPECT_STREQ(again, "M52EX");
    // A null output pointer is refused with -1.
    EXPECT_EQ(KV_get_okc_model("QR0000000001", nullptr), -1);
}

}  // namespace
