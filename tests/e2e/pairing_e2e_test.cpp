// Finding, pairing, resuming and keeping registers alive: the daemon's own
// threads against virtual registers on pseudo-terminals.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "daemon_with_registers.h"
#include "handshake_peer.h"
#include "trust_anchors.h"

namespace kvtest {
namespace {

// Each test builds a DaemonWithRegisters world of virtual registers, starts it, and moves its
// clock with env->Advance to make keep-alives due. It then checks what each register journaled, as
// name and counter pairs, against the wire order it expects. The daemon's view comes through
// Session, Status and the event words. Registers must be added before Start, and WaitForPaired
// must succeed before sessions or journals are read. A journal Size() taken as a mark limits later
// waits and counts to entries written after it.
const std::string kT1 = "QR0000000001";
// Event words carry the checksum of the first eleven characters only.
const std::string kT2 = "QR0000000020";
// Added with the third AddRegister argument false, so the daemon is never given this number.
const std::string kStranger = "QZ0000000009";

using Requested = std::vector<std::pair<std::string, int64_t>>;
using kv::JournalEvent;
using kv::RegisterJournal;

bool Same(const std::optional<kv::SessionKeys>& a, const std::optional<kv::SessionKeys>& b)
{
    // Two empty optionals are not the same, so any check with Same also fails when either side
    // holds no session; otherwise the key structs are compared byte for byte.
    return a && b && std::memcmp(&*a, &*b, sizeof *a) == 0;
}

// Matches on the message name only; the counter in the second member is ignored.
std::size_t Count(const Requested& requests, const std::string& message)
{
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.first == message; }));
}

// The n-th request of the kind from position from of the journal on.
bool WaitForRequest(kv::VirtualRegister& reg, const std::string& message, std::size_t n = 1, std::size_t from = 0)
{
    // WaitForNth yields an optional entry, and from makes entries before that position not count,
    // so passing a Size() mark waits only for requests sent afterwards.
    return reg.journal().WaitForNth(RegisterJournal::Is(JournalEvent::Request, message), n, kEventWait, from)
        .has_value();
}

class PairingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kv::TrustAnchorsAreTestAuthority())
            GTEST_SKIP() << "the virtual register is certified by the test authority";
    }
};

TEST_F(PairingEndToEnd, NewRegisterPairsInWireOrderAndIsKeptAlive)
{
    DaemonWithRegisters world;
    // Both values are longer than the init fields they go into; the init request is expected to
    // carry them cut to 20 and 32 characters.
    world.daemon->clientName = std::string(26, 'c');
    world.daemon->apiVersion = std::string(40, 'v');
    kv::VirtualRegister& reg = world.AddRegister(kT1);
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kT1));

    // Taken after pairing, so the echo awaited below can only be the keep-alive.
    const std::size_t paired = reg.journal().Size();
    world.env->Advance(6s);
    ASSERT_TRUE(WaitForRequest(reg, "echo", 1, paired)) << "the first keep-alive";

    // The counter runs on across the pairing: echo 0 from the temporary device, echo 1 from the
    // device, init 2, key 3, close 4, then the keep-alive echo as 5.
    EXPECT_EQ(Requests(reg),
              (Requested{{"echo", 0}, {"echo", 1}, {"init", 2}, {"key", 3}, {"close", 4}, {"echo", 5}}));
    const auto entries = reg.journal().Entries();
    const auto first = std::find_if(entries.begin(), entries.end(), RegisterJournal::Is(JournalEvent::Request, "echo"));
    ASSERT_NE(first, entries.end());
    EXPECT_EQ(first->Field("terminal"), "") << "the temporary device has no number";
    const auto init = std::find_if(entries.begin(), entries.end(), RegisterJournal::Is(JournalEvent::Request, "init"));
    ASSERT_NE(init, entries.end());
    EXPECT_EQ(init->Field("terminal"), kT1);
    EXPECT_EQ(init->Field("brand"), "LURA");
    EXPECT_EQ(init->Field("clientName"), std::string(20, 'c'));
    EXPECT_EQ(init->Field("versionText"), std::string(32, 'v'));

    EXPECT_TRUE(Same(world.Session(kT1), reg.session())) << "both sides hold the same session";
    EXPECT_EQ(world.Status(kT1), kv::kDevicePaired);
    EXPECT_EQ(world.events.words(), std::vector<uint32_t>{DaemonWithRegisters::StatusWord(kT1, kv::kDevicePaired)});
}

TEST_F(PairingEndToEnd, SilentRegisterIsDisconnectedThenFoundAndResumedWithoutInit)
{
    DaemonWithRegisters world;
    kv::VirtualRegister& reg = world.AddRegister(kT1);
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kT1));
    const auto session = reg.session();
    ASSERT_TRUE(session);

    reg.faults().Silence();
    world.env->Advance(6s);
    ASSERT_TRUE(world.WaitForDisconnected(kT1));
    EXPECT_EQ(world.Status(kT1), kv::kDeviceDisconnected);

    // Everything journaled from here on belongs to the second identification.
    const std::size_t lost = reg.journal().Size();
    reg.faults().Speak();
    ASSERT_TRUE(world.WaitForPaired(kT1, 2));
    const Requested again = Requests(reg, lost);
    // A key-check value with a zero among its first three bytes is never
    // taken for a remembered session (one session in about eighty).
    const auto kcv = ExpectedKcv(*session);
    if (kcv[0] == 0 || kcv[1] == 0 || kcv[2] == 0) {
        // In that case a fresh pairing is the only correct result, so this is all that is checked.
        EXPECT_EQ(Count(again, "init"), 1u) << "paired anew";
        return;
    }
    EXPECT_EQ(Count(again, "init"), 0u) << "resumed by its key-check value";
    // The temporary device's echo and the device's own (a keep-alive may follow:
    // resuming leaves the time of the last exchange as it was).
    ASSERT_GE(again.size(), 2u);
    // The counter restarts at 0 for the temporary device, as in a first pairing.
    EXPECT_EQ(again[0], (std::pair<std::string, int64_t>{"echo", 0}));
    EXPECT_EQ(again[1].first, "echo");
    EXPECT_TRUE(Same(world.Session(kT1), session));
    EXPECT_TRUE(Same(reg.session(), session));
}

TEST_F(PairingEndToEnd, BusyRegisterStaysPaired)
{
    DaemonWithRegisters world;
    kv::VirtualRegister& reg = world.AddRegister(kT1);
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kT1));

    // The next three keep-alives get busy answers; after each, the daemon still reports the
    // register paired.
    reg.faults().Busy(3);
    for (std::size_t n = 1; n <= 3; ++n) {
        world.env->Advance(6s);
        ASSERT_TRUE(reg.journal().WaitForNth(RegisterJournal::Is(JournalEvent::Busy), n, kEventWait)) << n;
        EXPECT_EQ(world.Status(kT1), kv::kDevicePaired) << n;
    }
    const std::size_t mark = reg.journal().Size();
    world.env->Advance(6s);
    // The fourth keep-alive gets a normal answer, which the daemon acknowledges.
    ASSERT_TRUE(reg.journal().WaitFor(RegisterJournal::Is(JournalEvent::HostAck), kEventWait, mark));
    EXPECT_EQ(world.Status(kT1), kv::kDevicePaired);
    EXPECT_EQ(world.events.count(DaemonWithRegisters::StatusWord(kT1, kv::kDeviceDisconnected)), 0u);
}

TEST_F(PairingEndToEnd, ForeignCertificateGetsNoKeyRequest)
{
    DaemonWithRegisters world;
    kv::RegisterOptions options;
    options.certificate = kv::CertificateKind::Foreign;
    kv::VirtualRegister& reg = world.AddRegister(kT1, options);
    world.Start();

    // The next pass probing the line again shows that the port was closed:
    // it is opened for exclusive use.
    ASSERT_TRUE(WaitForRequest(reg, "init", 2));
    const Requested requests = Requests(reg);
    EXPECT_EQ(Count(requests, "key"), 0u);
    ASSERT_GE(requests.size(), 4u);
    // After echo 0, echo 1 and init 2, the fourth request is a new pass's temporary echo 0.
    EXPECT_EQ(requests[3], (std::pair<std::string, int64_t>{"echo", 0}));
    EXPECT_NE(world.Status(kT1), kv::kDevicePaired);
    EXPECT_TRUE(world.events.words().empty());
}

TEST_F(PairingEndToEnd, BadSignatureLeavesTheEarlierSessionUntouched)
{
    DaemonWithRegisters world;
    kv::VirtualRegister& reg = world.AddRegister(kT1);
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kT1));
    const auto earlier = world.Session(kT1);

    // The register loses the session and signs badly from now on; an erroring
    // keep-alive sends the daemon back to identify it.
    reg.faults().BadKeySignature(1000);
    // With the session forgotten and every key signature bad, each new pairing attempt fails at
    // the key step.
    reg.ForgetSession();
    reg.faults().HandshakeError(kv::HandshakeStep::Echo, 4);
    const std::size_t mark = reg.journal().Size();
    world.env->Advance(6s);
    ASSERT_TRUE(world.WaitForDisconnected(kT1));
    // Two key requests after the mark show that two pairing attempts were made and failed.
    ASSERT_TRUE(WaitForRequest(reg, "key", 2, mark)) << "two pairings failed";
    EXPECT_TRUE(Same(world.Session(kT1), earlier));
    {
        std::lock_guard<std::recursive_mutex> guard(world.daemon->listLock);
        // Looks into the daemon's session table under its list lock, so the failed attempts are
        // shown to have written nothing over the stored keys.
        EXPECT_EQ(std::memcmp(&world.daemon->sessionTable[0], &*earlier, sizeof *earlier), 0);
    }
    // A failed pairing stops before its close step.
    EXPECT_EQ(Count(Requests(reg, mark), "close"), 0u);

    // With the faults gone the next pairing succeeds and replaces the earlier session.
    reg.faults().Clear();
    ASSERT_TRUE(world.WaitForPaired(kT1, 2));
    EXPECT_TRUE(Same(world.Session(kT1), reg.session()));
    EXPECT_FALSE(Same(world.Session(kT1), earlier));
}

TEST_F(PairingEndToEnd, CloseErrorMakesTheNextIdentificationPairAnew)
{
    DaemonWithRegisters world;
    kv::VirtualRegister& reg = world.AddRegister(kT1);
    reg.faults().HandshakeError(kv::HandshakeStep::Close, 3);
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kT1));
    const Requested requests = Requests(reg);
    // The close error spoils the first pairing, so a second full pairing follows: two inits and
    // two closes in all.
    EXPECT_EQ(Count(requests, "init"), 2u);
    EXPECT_EQ(Count(requests, "close"), 2u);
    EXPECT_TRUE(Same(world.Session(kT1), reg.session()));
}

TEST_F(PairingEndToEnd, UnregisteredTerminalIsOpenedAndClosedEveryPass)
{
    DaemonWithRegisters world;
    world.AddRegister(kT1);
    kv::VirtualRegister& stranger = world.AddRegister(kStranger, {}, false);
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kT1));
    // Three passes have reached the stranger; every request it ever got is the temporary device's
    // echo 0.
    ASSERT_TRUE(WaitForRequest(stranger, "echo", 3));
    for (const auto& request : Requests(stranger))
        EXPECT_EQ(request, (std::pair<std::string, int64_t>{"echo", 0}));
}

TEST_F(PairingEndToEnd, OneRegisterOnTwoPortsBindsOnce)
{
    DaemonWithRegisters world;
    kv::VirtualRegister& first = world.AddRegister(kT1);
    kv::VirtualRegister& second = world.AddRegister(kT1);  // the same number on another line
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kT1));
    // The second line carrying a number that is already bound gets only the temporary echo on each
    // pass and is never paired.
    ASSERT_TRUE(WaitForRequest(second, "echo", 3));
    for (const auto& request : Requests(second))
        EXPECT_EQ(request, (std::pair<std::string, int64_t>{"echo", 0}));
    EXPECT_TRUE(Same(world.Session(kT1), first.session()));
    EXPECT_FALSE(second.session());
    // The paired event is raised once, for the first line only.
    EXPECT_EQ(world.events.count(DaemonWithRegisters::StatusWord(kT1, kv::kDevicePaired)), 1u);
}

TEST_F(PairingEndToEnd, TwoRegistersPairIndependently)
{
    DaemonWithRegisters world;
    kv::VirtualRegister& one = world.AddRegister(kT1);
    kv::VirtualRegister& two = world.AddRegister(kT2);
    world.Start();
    ASSERT_TRUE(world.WaitForPaired(kT1));
    ASSERT_TRUE(world.WaitForPaired(kT2));
    EXPECT_TRUE(Same(world.Session(kT1), one.session()));
    EXPECT_TRUE(Same(world.Session(kT2), two.session()));
    EXPECT_FALSE(Same(one.session(), two.session()));
    const Requested requests = Requests(two);
    ASSERT_GE(requests.size(), 3u);
    // Each register's counter starts on its own, so the second register's init is also numbered 2.
    EXPECT_EQ(requests[2], (std::pair<std::string, int64_t>{"init", 2})) << "each device counts its own";
}

}  // namespace
}  // namespace kvtest
