// Every command type end to end: a JSON request through the router and the
// dispatcher, encrypted by the daemon's exchange and sent to a virtual
// register that the daemon's own connection thread paired over a
// pseudo-terminal, answered from the register's model, and decoded back into
// the DaemonReply.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "charset.h"
#include "command_table.h"
#include "daemon_with_registers.h"
#include "hex.h"
#include "json_members.h"
#include "message_router.h"
#include "model_command_rows.h"
#include "register_model.h"
#include "response_texts.h"
#include "trust_anchors.h"

namespace kvtest {
namespace {

const std::string kTerminal = "QR0000000001";

std::string Utf8(const std::string& iso)
{
    const kv::ConvertedText text = kv::iso8859_9_to_utf8(iso.c_str());
    return text ? std::string(text.get()) : std::string();
}

class CommandsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kv::TrustAnchorsAreTestAuthority())
            GTEST_SKIP() << "the virtual register is certified by the test authority";
    }
    void TearDown() override { kv::KvIPC_BindDaemon(nullptr); }

    ScopedTimeZone utc{"UTC"};  // the register's dates are local ones
};

TEST_F(CommandsEndToEnd, EveryCommandTypeRoundTripsThroughTheDaemon)
{
    DaemonWithRegisters world;
    kv::RegisterOptions options;
    options.clock = [] { return kModelClock; };
    kv::VirtualRegister& reg = world.AddRegister(kTerminal, options);
    const std::shared_ptr<kv::RegisterModel> model = kv::InstallStandardModel(reg);
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kTerminal));
    kv::KvIPC_BindDaemon(world.daemon.get());

    const std::vector<ModelCommandRow> rows = ModelCommandRows();
    std::set<kv::CommandType> types;
    for (const ModelCommandRow& row : rows) {
        SCOPED_TRACE("type " + std::to_string(kv::ToUnderlying(row.type)) + " " + row.data.substr(0, 120));
        types.insert(row.type);
        const std::string request = "{\"operation\":3,\"terminal\":\"" + kTerminal +
                                    "\",\"type\":" + std::to_string(kv::ToUnderlying(row.type)) +
                                    ",\"timeout\":9000,\"data\":" + row.data + "}";
        std::string reply;
        ASSERT_GT(kv::KvIPC_Request(kv::kDaemonEndpoint, request.c_str(), reply, 10), 0);

        const int code = kv::ToUnderlying(row.code);
        const std::string tail = "\"terminal Seri no\":\"" + kTerminal + "\",\"status\":" + std::to_string(code) +
                                 ",\"response\":\"" + Utf8(std::string(kv::errorMessageMap(code))) + "\"}";
        ASSERT_GE(reply.size(), tail.size()) << reply;
        EXPECT_EQ(reply.substr(reply.size() - tail.size()), tail) << "the status members come last";
        if (row.members.empty())
            EXPECT_EQ(reply, "{" + tail);
        else
            ExpectMembers(reply, Utf8(row.members));
    }
    EXPECT_EQ(types.size(), kv::kCommandTypeCount);
    // The register notes an answer once it is written, so the last note may
    // come just after the daemon has read that answer.
    const auto isCommandAnswer = kv::RegisterJournal::Is(kv::JournalEvent::Answer, "command");
    EXPECT_TRUE(reg.journal().WaitForNth(isCommandAnswer, rows.size(), kEventWait));
    const auto commands = reg.journal().Entries();
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), isCommandAnswer),
              static_cast<std::ptrdiff_t>(rows.size()))
        << "each row is one command on the line";
    EXPECT_EQ(model->State().zReports.size(), 1u);
}

}  // namespace
}  // namespace kvtest
