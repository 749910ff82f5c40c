// The register's framing: what it makes of the bytes on the line, and how it
// answers damaged frames and the host's ACK and NACK of its answers.
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include "handshake.h"
#include "command_messages.h"
#include "message_writer.h"
#include "register_fixture.h"
#include "register_frames.h"

namespace kvtest {
namespace {

using kv::JournalEvent;
using kv::LineEvent;

// Builds an unframed echo request with a fixed terminal and the given PON. The buffer is sized to
// the codec's maximum, then cut to the length the builder returns, so these reader tests need no
// HostSide.
Bytes EchoRequestMessage(int32_t pon)
{
    kv::EchoRequest r{};
    std::memcpy(r.head.terminal, "QR0000000001", 12);
    r.head.packetOrderNumber = pon;
    Bytes buffer(kv::kGmp3BufferSize);
    buffer.resize(kv::Gmp3_BuildEchoRequest(buffer, r));
    return buffer;
}

// Frames with kv::FrameMessage, not HostLine::WriteFrame, so a case can damage the framed bytes
// before any line or register is involved.
Bytes Frame(const Bytes& message)
{
    return kv::FrameMessage(message);
}

// Joins the parts in order, so stray bytes or a second frame can follow the first in one Feed
// call.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

kv::RegisterOptions Options(const std::string& terminal, const std::string& link = {})
{
    kv::RegisterOptions o;
    o.terminal = terminal;
    o.linkPath = link;
    return o;
}

// kind indexes kNames directly, so the array's order has to follow the numbering of the kinds. The
// names are joined with single spaces, for example "stray frame".
std::string Kinds(const std::vector<LineEvent>& events)
{
    static const char* kNames[] = {"frame", "damaged", "control", "stray"};
    std::string s;
    for (const LineEvent& e : events)
        s += std::string(s.empty() ? "" : " ") + kNames[e.kind];
    return s;
}

TEST(FrameReaderTest, SplitsTheLineIntoFramesControlBytesAndStrayBytes)
{
    // A frame is STX, the message (LEN to the XOR byte) and ETX. So the second-to-last byte is the
    // XOR byte and the last is ETX.
    const Bytes good = Frame(EchoRequestMessage(1));
    Bytes badXor = good;
    // Flipping one bit of the XOR byte keeps LEN and ETX sound, so only the check value is wrong.
    badXor[badXor.size() - 2] ^= 0x01;
    Bytes noEtx = good;
    // The frame keeps its length, but the byte where LEN says ETX must be is 0x04.
    noEtx.back() = 0x04;
    // Dropping the last five bytes leaves a frame that never completes. Only Quiet can report it.
    Bytes cut(good.begin(), good.end() - 5);

    // Damage is reported once the line has been quiet, whatever followed it.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* kinds;
    };
    // In the XOR case two frames are fed but one event is expected, because the sound frame after
    // the damage is swallowed. LEN 0xFFFF exceeds any message. Two stray bytes give one "stray"
    // event. LEN 1 is too short to hold a message.
    const Case cases[] = {
        {"a sound frame", good, "frame"},
        {"the one-byte answers", {0x06, 0x15, 0x16}, "control control control"},
        {"garbage before a frame", Concat({{0xAA, 0xBB}, good}), "stray frame"},
        {"a wrong XOR byte, and the frame after it dropped", Concat({badXor, good}), "damaged"},
        {"no ETX where LEN says", noEtx, "damaged"},
        {"a LEN beyond any message", {0x02, 0xFF, 0xFF, 0x00}, "damaged"},
        {"a frame that breaks off", cut, "damaged"},
        {"a LEN too small for a message", Frame({0x00, 0x01, 0x41, 0x41}), "damaged"},
    };
    // Each case gets a fresh reader, so no partial frame carries over. Quiet follows Feed because
    // damage shows up only then.
    for (const Case& c : cases) {
        kv::FrameReader reader;
        std::vector<LineEvent> events;
        reader.Feed(c.bytes, events);
        reader.Quiet(events);
        EXPECT_EQ(Kinds(events), c.kinds) << c.what;
    }
}

TEST(FrameReaderTest, ReadsAFrameByteByByteAndAgainAfterDamageOnceTheLineWasQuiet)
{
    const Bytes message = EchoRequestMessage(2);
    const Bytes good = Frame(message);
    kv::FrameReader reader;
    std::vector<LineEvent> events;
    // One byte per Feed proves the reader keeps a partial frame across calls.
    for (const uint8_t b : good)
        reader.Feed(std::span<const uint8_t>(&b, 1), events);
    ASSERT_EQ(Kinds(events), "frame");
    // The event carries the unframed message, the same bytes that Frame wrapped.
    EXPECT_EQ(events[0].message, message);

    events.clear();
    // LEN 0x0010 announces 16 bytes but only one follows, so the reader is left holding a partial
    // frame.
    const Bytes broken = {0x02, 0x00, 0x10, 0x41};
    reader.Feed(broken, events);
    EXPECT_TRUE(reader.Pending());
    // Quiet turns the held bytes into "damaged" and clears them, so the sound frame fed next is
    // read from its own STX.
    reader.Quiet(events);
    reader.Feed(good, events);
    EXPECT_EQ(Kinds(events), "damaged frame");
    EXPECT_FALSE(reader.Pending());
}

class LineTest : public RegisterTest {};

TEST_F(LineTest, RefusesADamagedFrameOnce)
{
    StartRegister();
    Bytes frame = Frame(host->EchoMessage(3));
    // Byte 20 lies inside the echo message, so LEN and ETX stay sound and only the XOR check
    // fails.
    frame[20] ^= 0x10;
    line->Write(frame);
    EXPECT_EQ(line->Read(1), Bytes{0x15});
    const auto nack = Wait(JournalEvent::Nack);
    ASSERT_TRUE(nack);
    EXPECT_EQ(nack->Field("reason"), "XOR byte wrong");
    // The line recovers: the next frame is answered.
    EXPECT_TRUE(host->Echo(4));
}

TEST_F(LineTest, SendsTheAnswerAgainAfterTheHostsNack)
{
    StartRegister();
    line->WriteFrame(host->EchoMessage(5));
    const HostLine::Received first = line->ReadFrame();
    ASSERT_FALSE(first.message.empty());
    // 0x15 is the host's NACK. The register must send the same answer again, and the comparison of
    // the two messages checks that.
    line->Write({0x15});
    const HostLine::Received second = line->ReadFrame();
    EXPECT_EQ(second.message, first.message);
    line->Write({0x06});
    ASSERT_TRUE(Wait(JournalEvent::HostAck));
    EXPECT_TRUE(Wait(JournalEvent::HostNack));
    // The second echo answer entry is the repeat. Its "repeat" field marks it apart from the
    // first.
    const auto repeat = Wait(JournalEvent::Answer, "echo", 2);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->Field("repeat"), "1");
}

TEST_F(LineTest, NotesAnAnswerTheHostNeverAcknowledged)
{
    kv::RegisterOptions options;
    options.timings.hostAckWait = 20ms;
    StartRegister(options);
    line->WriteFrame(host->EchoMessage(6));
    // The host reads the answer but never writes an ACK, so the 20 ms wait runs out.
    ASSERT_FALSE(line->ReadFrame().message.empty());
    const auto missing = Wait(JournalEvent::HostAckMissing);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Field("reason"), "time-out");
    EXPECT_EQ(missing->pon, 6);

    // A new frame in place of the ACK ends the wait too.
    options.timings.hostAckWait = 5s;
    // The register is stopped and started again, so PON 7's answer starts a wait of its own under
    // the new options.
    reg->Stop();
    StartRegister(options);
    line->WriteFrame(host->EchoMessage(7));
    ASSERT_FALSE(line->ReadFrame().message.empty());
    // Echo(8) writes a new request while the register still waits for the ACK of 7's answer.
    EXPECT_TRUE(host->Echo(8));
    const auto replaced = Wait(JournalEvent::HostAckMissing);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->Field("reason"), "a new frame came");
}

TEST_F(LineTest, KeepsReadingWhileItTakesItsTimeToAnswer)
{
    kv::RegisterOptions options;
    options.timings.answerDelay = 30ms;
    StartRegister(options);
    line->WriteFrame(host->EchoMessage(1));
    // The ACK of a request comes at once, ahead of the 30 ms answer delay.
    EXPECT_EQ(line->Read(1), Bytes{0x06});
    line->WriteFrame(host->EchoMessage(2));  // during the register's delay
    const HostLine::Received first = line->ReadFrame();
    EXPECT_EQ(kv::FindPacketOrderNumber(first.message), 1);
    const HostLine::Received second = line->ReadFrame();
    // The register's ACK of the second request arrived between the two answers, so it sits in
    // front of the second frame.
    EXPECT_EQ(second.before, Bytes{0x06});
    EXPECT_EQ(kv::FindPacketOrderNumber(second.message), 2);
}

TEST(RegisterStartTest, RefusesABadTerminalNumberAndAnotherFileAtTheLinkPath)
{
    kv::VirtualRegister bad(Options("XX0000000001"));
    std::string error;
    // The terminal must start with QR or QZ, and Start fills error with the reason.
    EXPECT_FALSE(bad.Start(&error));
    EXPECT_NE(error.find("QR or QZ"), std::string::npos);

    const std::string file = ::testing::TempDir() + "kv_vr_not_a_link";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    // A regular file at the link path makes Start fail rather than replace it.
    kv::VirtualRegister blocked(Options("QR0000000001", file));
    EXPECT_FALSE(blocked.Start(&error));
    std::remove(file.c_str());

    // Two registers at once, each on its own line, one through a link.
    const std::string link = ::testing::TempDir() + "kv_vr_link_" + std::to_string(::getpid());
    kv::VirtualRegister a(Options("QR0000000001", link));
    kv::VirtualRegister b(Options("QZ0000000002"));
    ASSERT_TRUE(a.Start(&error)) << error;
    ASSERT_TRUE(b.Start(&error)) << error;
    EXPECT_EQ(a.portPath(), link);
    EXPECT_NE(a.slavePath(), b.slavePath());
    HostLine lineA(a.portPath()), lineB(b.portPath());
    HostSide hostA(lineA, a.terminal()), hostB(lineB, b.terminal());
    const auto echoA = hostA.Echo(1);
    const auto echoB = hostB.Echo(1);
    ASSERT_TRUE(echoA && echoB);
    EXPECT_EQ(std::string(echoA->head.terminal, 12), "QR0000000001");
    EXPECT_EQ(std::string(echoB->head.terminal, 12), "QZ0000000002");
    a.Stop();
    // Stop removes the link it made.
    EXPECT_NE(::access(link.c_str(), F_OK), 0) << "the link goes with the register";
}

}  // namespace
}  // namespace kvtest
