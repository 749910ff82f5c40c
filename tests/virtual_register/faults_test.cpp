// Each fault of the virtual register, seen once on the wire from the host's side.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "certificate.h"
#include "command_messages.h"
#include "fault_commands.h"
#include "register_fixture.h"

namespace kvtest {
namespace {

using kv::CodeDigits;
using kv::CommandType;
using kv::JournalEvent;
using kv::RegisterFaults;
using kv::ResponseCode;

// Answers are matched to their requests by this number, because the faults below change or repeat
// it.
int64_t PonOf(const Bytes& message)
{
    return kv::FindPacketOrderNumber(message);
}

class FaultTest : public RegisterTest {};

// Line faults, each on a fresh register, observed with echoes.
TEST_F(FaultTest, LineFaultsShowOnTheWire)
{
    // Each case names a fault command as an operator would type it, and a check run against a
    // register that has only that fault.
    struct Case {
        const char* fault;
        std::function<void(FaultTest&)> observe;
    };
    const Case cases[] = {
        {"busy 1",
         [](FaultTest& t) {
             t.line->WriteFrame(t.host->EchoMessage(7));
             // 0x16 is the BUSY byte. "busy 1" refuses one frame, so the following echo gets a
             // normal answer.
             EXPECT_EQ(t.line->Read(1), Bytes{0x16});
             ASSERT_TRUE(t.Wait(JournalEvent::Busy, "echo"));
             EXPECT_TRUE(t.host->Echo(8)) << "the fault wore off";
         }},
        {"nack 1",
         [](FaultTest& t) {
             t.line->WriteFrame(t.host->EchoMessage(7));
             // 0x15 is the NACK byte, sent in place of the ACK.
             EXPECT_EQ(t.line->Read(1), Bytes{0x15});
         }},
        {"no-ack",
         [](FaultTest& t) {
             t.line->WriteFrame(t.host->EchoMessage(7));
             const HostLine::Received r = t.line->ReadFrame();
             // Without the ACK, nothing comes before the reply frame.
             EXPECT_TRUE(r.before.empty());
             EXPECT_EQ(PonOf(r.message), 7);
         }},
        {"garbage 00FFAA",
         [](FaultTest& t) {
             Bytes before;
             EXPECT_EQ(PonOf(t.host->Exchange(t.host->EchoMessage(7), &before)), 7);
             // The ACK comes first, then the three bytes given in hex in the command, and the real
             // frame only after them.
             EXPECT_EQ(before, (Bytes{0x06, 0x00, 0xFF, 0xAA}));
         }},
        {"stray-stx",
         [](FaultTest& t) {
             Bytes before;
             EXPECT_EQ(PonOf(t.host->Exchange(t.host->EchoMessage(7), &before)), 7);
             // A lone 0x02 and two more bytes come ahead of the real frame, so a reader must not
             // take the first 0x02 as the frame start.
             EXPECT_EQ(before, (Bytes{0x06, 0x02, 0xFF, 0xFF}));
         }},
        {"duplicate",
         [](FaultTest& t) {
             const Bytes first = t.host->Exchange(t.host->EchoMessage(7));
             const HostLine::Received again = t.line->ReadFrame();
             // The same answer frame arrives a second time, byte for byte.
             EXPECT_EQ(again.message, first);
         }},
        {"stale-pon",
         [](FaultTest& t) {
             // The fault waits for an answer to repeat: the first goes out as it is.
             t.reg->faults().Clear();
             // The loop applied the fault before this check, so it is cleared here to let echo 7
             // be answered first and set up the value the fault repeats.
             EXPECT_EQ(PonOf(t.host->Exchange(t.host->EchoMessage(7))), 7);
             t.reg->faults().StalePon();
             // Echo 8 gets an answer that still carries 7.
             EXPECT_EQ(PonOf(t.host->Exchange(t.host->EchoMessage(8))), 7);
         }},
        {"silence",
         [](FaultTest& t) {
             t.line->WriteFrame(t.host->EchoMessage(7));
             // The echo is journalled as ignored, and nothing is written for it.
             ASSERT_TRUE(t.Wait(JournalEvent::Ignored, "echo"));
             t.reg->faults().Speak();
             // Whatever the register had said about the first echo would come before this.
             Bytes before;
             EXPECT_EQ(PonOf(t.host->Exchange(t.host->EchoMessage(8), &before)), 8);
             // If anything had been held back for echo 7, it would show in before. Only the ACK of
             // echo 8 is there.
             EXPECT_EQ(before, Bytes{0x06});
         }},
        {"silence-after 1",
         [](FaultTest& t) {
             EXPECT_EQ(PonOf(t.host->Exchange(t.host->EchoMessage(7))), 7);
             t.line->WriteFrame(t.host->EchoMessage(8));
             // One answer goes out, then the register falls silent, and the second echo is the one
             // ignored.
             const auto ignored = t.Wait(JournalEvent::Ignored, "echo");
             ASSERT_TRUE(ignored);
             EXPECT_EQ(ignored->pon, 8);
         }},
        {"echo-error 12",
         [](FaultTest& t) {
             const auto echo = t.host->Echo(7);
             ASSERT_TRUE(echo);
             EXPECT_EQ(echo->errorCode, 12);
         }},
        {"unsolicited FF8E70 07",
         [](FaultTest& t) {
             // No request is written: the register sends this frame unprompted.
             const AnswerView a = ReadAnswer(t.line->ReadFrame().message);
             EXPECT_EQ(a.groupTag, 0xFF8E70u);
             EXPECT_EQ(a.code, "07");
             EXPECT_EQ(a.pon, 900000);
         }},
        {"raw 0203",
         [](FaultTest& t) { EXPECT_EQ(t.line->Read(2), (Bytes{0x02, 0x03})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // A fresh register for each case, stopped at the end, so no fault carries over to the next
        // case.
        StartRegister();
        std::string error;
        ASSERT_TRUE(kv::ApplyFaultCommand(*reg, c.fault, error)) << error;
        c.observe(*this);
        reg->Stop();
    }
}

TEST_F(FaultTest, AckAndAnswerInOneWriteSkipTheAnswerDelay)
{
    kv::RegisterOptions options;
    // Exchange returns well inside this delay only because the fault skips it.
    options.timings.answerDelay = 60s;  // cut short by Stop
    StartRegister(options);
    reg->faults().AckInSameWrite();
    Bytes before;
    EXPECT_EQ(PonOf(host->Exchange(host->EchoMessage(3), &before)), 3);
    EXPECT_EQ(before, Bytes{0x06});
    const auto answer = Wait(JournalEvent::Answer, "echo");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Field("fault"), "ACK and answer in one write");
    // A zero wait checks the journal as it stands: no separate Ack entry was written.
    EXPECT_FALSE(journal().WaitFor(kv::RegisterJournal::Is(JournalEvent::Ack), 0ms));
}

TEST_F(FaultTest, AnswersGoOutInChunksAndSplitRightAfterAnInner03)
{
    kv::RegisterOptions options;
    options.timings.chunkGap = 2ms;
    StartRegister(options);
    reg->faults().Chunks(10);
    const Bytes chunked = host->Exchange(host->EchoMessage(4));
    EXPECT_EQ(PonOf(chunked), 4);
    const auto first = Wait(JournalEvent::Answer, "echo");
    ASSERT_TRUE(first);
    // The frame is taken as two bytes longer than the message Exchange returns. For a 25-byte
    // frame, expected becomes "10,10,5".
    const std::size_t frameSize = chunked.size() + 2;
    std::string expected;
    for (std::size_t done = 0; done < frameSize; done += 10)
        expected += (expected.empty() ? "" : ",") + std::to_string(std::min<std::size_t>(10, frameSize - done));
    EXPECT_EQ(first->Field("chunks"), expected);

    reg->faults().SplitAfterEtxByte();
    const Bytes split = host->Exchange(host->EchoMessage(5));
    EXPECT_EQ(PonOf(split), 5);
    // The 2 asks for the second Answer entry for an echo, not the chunked one above.
    const auto second = Wait(JournalEvent::Answer, "echo", 2);
    ASSERT_TRUE(second);
    const std::string chunks = second->Field("chunks");
    // The size of the first chunk is the number before the first comma in the journal field.
    const std::size_t firstChunk = std::stoul(chunks.substr(0, chunks.find(',')));
    const Bytes frame = kv::FrameMessage(split);
    // Strictly below the frame size, so the 0x03 found is inside the frame and not its final byte.
    ASSERT_LT(firstChunk, frame.size());
    EXPECT_EQ(frame[firstChunk - 1], 0x03) << "the first chunk ends on a 0x03 inside the frame";
}

// Faults of the conversation, on a paired register.
TEST_F(FaultTest, MessageFaultsShowInTheAnswers)
{
    StartRegister();
    ASSERT_TRUE(host->Pair());
    const Bytes data = {0x10, 0x20, 0x30};
    // OpenReceipt always answers with this fixed three-byte payload, so each fault below can be
    // checked against known data.
    reg->SetAnswerHook(CommandType::OpenReceipt, [&](const kv::RegisterCommand&) {
        return kv::RegisterAnswer{ResponseCode::Ok, 0xDFE10A, data, true, {}};
    });

    // A response code for one command type.
    std::string error;
    // The response code must be two digits ("code 8 7" is rejected below). The overridden answer
    // loses its data item, so dataTag reads 0.
    ASSERT_TRUE(kv::ApplyFaultCommand(*reg, "code 8 07", error)) << error;
    AnswerView a = ReadAnswer(host->Exchange(host->CommandMessage(CommandType::OpenReceipt, 20, {})));
    EXPECT_EQ(a.code, "07");
    EXPECT_EQ(a.dataTag, 0u);
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::VoidReceipt, 21, {}))).code,
              CodeDigits(ResponseCode::Ok))
        << "other types untouched";
    // "-" removes the override again.
    ASSERT_TRUE(kv::ApplyFaultCommand(*reg, "code 8 -", error)) << error;

    // A wrong HMAC over data that still decrypts.
    reg->faults().BadHmac();
    a = ReadAnswer(host->Exchange(host->CommandMessage(CommandType::OpenReceipt, 22, {})));
    bool hmacMatches = true;
    EXPECT_EQ(DecryptAnswer(host->keys, a, &hmacMatches), data);
    EXPECT_FALSE(hmacMatches);
    a = ReadAnswer(host->Exchange(host->CommandMessage(CommandType::OpenReceipt, 23, {})));
    DecryptAnswer(host->keys, a, &hmacMatches);
    EXPECT_TRUE(hmacMatches) << "the fault wore off";

    // No HMAC item at all.
    ASSERT_TRUE(kv::ApplyFaultCommand(*reg, "no-hmac", error)) << error;
    a = ReadAnswer(host->Exchange(host->CommandMessage(CommandType::OpenReceipt, 40, {})));
    EXPECT_FALSE(a.hmac);
    EXPECT_EQ(DecryptAnswer(host->keys, a), data);
    EXPECT_TRUE(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::OpenReceipt, 41, {}))).hmac)
        << "the fault wore off";

    // A hook that takes the command but never answers, then the answer on the register's own account.
    reg->SetAnswerHook(CommandType::Payment, [](const kv::RegisterCommand&) {
        return kv::RegisterAnswer{ResponseCode::Ok, 0, {}, false, {}};
    });
    line->WriteFrame(host->CommandMessage(CommandType::Payment, 24, Bytes(30, 0x30)));
    EXPECT_EQ(line->Read(1), Bytes{0x06});
    ASSERT_TRUE(Wait(JournalEvent::Ack, "command"));
    reg->SendUnsolicited(0xFF8E02, kv::RegisterAnswer{ResponseCode::Ok, 0xDFE102, data, true, {}}, 24);
    a = ReadAnswer(line->ReadFrame().message);
    EXPECT_EQ(a.groupTag, 0xFF8E02u);
    EXPECT_EQ(a.pon, 24);
    EXPECT_EQ(DecryptAnswer(host->keys, a), data);

    // A session of its own: another key-check value in the echo, and commands fail its HMAC check.
    ASSERT_TRUE(kv::ApplyFaultCommand(*reg, "restart-session", error)) << error;
    const auto restarted = host->Echo(27, host->kcv);
    ASSERT_TRUE(restarted);
    EXPECT_NE(Bytes(restarted->kcv, restarted->kcv + 32), Bytes(host->kcv, host->kcv + 32));
    EXPECT_NE(Bytes(restarted->kcv, restarted->kcv + 32), Bytes(32, 0));
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::VoidReceipt, 28, {}))).code,
              CodeDigits(ResponseCode::Ok))
        << "no data, nothing to check";
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::OpenReceipt, 29, {}))).code,
              CodeDigits(ResponseCode::Ok));
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::ReadHeaderLine, 30, {0x01}))).code,
              CodeDigits(ResponseCode::CryptoError));

    // Forgetting the session: zeros in the echo, and commands are refused.
    ASSERT_TRUE(kv::ApplyFaultCommand(*reg, "forget", error)) << error;
    const auto echo = host->Echo(25, host->kcv);
    ASSERT_TRUE(echo);
    EXPECT_EQ(Bytes(echo->kcv, echo->kcv + 32), Bytes(32, 0));
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::VoidReceipt, 26, {}))).code,
              CodeDigits(ResponseCode::SequenceError));
}

// Switched off in the middle of a command: carried out or not, the frame is
// acknowledged and no answer leaves until the register speaks again.
TEST_F(FaultTest, SwitchedOffAtACommandCarriesItOutOrNotAndFallsSilent)
{
    StartRegister();
    ASSERT_TRUE(host->Pair());
    // Counts the hook calls across both cases and the final payment.
    int carriedOut = 0;
    reg->SetAnswerHook(CommandType::Payment, [&](const kv::RegisterCommand&) {
        ++carriedOut;
        return kv::RegisterAnswer{};
    });
    struct Case {
        const char* fault;
        int carriedOut;
        const char* journalled;
    };
    // The counter does not reset between cases. Expecting 1 in both means the first form carries
    // the payment out and the "before" form does not.
    const Case cases[] = {
        {"switch-off 1", 1, "switched off before answering"},
        {"switch-off 1 before", 1, "switched off before carrying it out"},
    };
    int32_t pon = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string error;
        ASSERT_TRUE(kv::ApplyFaultCommand(*reg, c.fault, error)) << error;
        // The fault waits for a payment, so this receipt command is still answered normally.
        EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::VoidReceipt, ++pon, {}))).code,
                  CodeDigits(ResponseCode::Ok))
            << "other types untouched";
        // Journal entries before this point are skipped, so earlier requests cannot satisfy the
        // waits below.
        const std::size_t from = journal().Size();
        line->WriteFrame(host->CommandMessage(CommandType::Payment, ++pon, Bytes(30, 0x30)));
        EXPECT_EQ(line->Read(1), Bytes{0x06});
        const auto request = journal().WaitFor(kv::RegisterJournal::Is(JournalEvent::Request, "command"), 5s, from);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->Field("fault"), c.journalled);
        EXPECT_EQ(carriedOut, c.carriedOut);
        // The switch-off leaves the register silent, so the echo that follows is only journalled
        // as ignored.
        EXPECT_TRUE(reg->faults().Silent());
        line->WriteFrame(host->EchoMessage(++pon));
        ASSERT_TRUE(journal().WaitFor(kv::RegisterJournal::Is(JournalEvent::Ignored, "echo"), 5s, from));
        reg->faults().Speak();
        EXPECT_TRUE(host->Echo(++pon)) << "speaking again";
    }
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::Payment, ++pon, Bytes(30, 0x30)))).code,
              CodeDigits(ResponseCode::Ok))
        << "the fault wore off";
    // One payment from the first case and one from the final exchange after the fault wore off.
    EXPECT_EQ(carriedOut, 2);
}

TEST_F(FaultTest, HandshakeFaultsBreakThePairing)
{
    StartRegister();
    std::string error;
    // The init reply carries the error, so the key step is never reached.
    ASSERT_TRUE(kv::ApplyFaultCommand(*reg, "init-error 6", error)) << error;
    EXPECT_FALSE(host->Pair());
    ASSERT_TRUE(host->init);
    EXPECT_EQ(host->init->errorCode, 6);

    ASSERT_TRUE(kv::ApplyFaultCommand(*reg, "key-error 7", error)) << error;
    EXPECT_FALSE(host->Pair());
    ASSERT_TRUE(host->init && host->key);
    EXPECT_EQ(host->init->errorCode, 0);
    EXPECT_EQ(host->key->errorCode, 7);
    // With the key refused there is no session, so Close answers with the handshake sequence
    // error.
    const auto close = HostSide::Parse<kv::CloseResponse>(host->Exchange(host->CloseMessage(4)));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->errorCode, kv::kHandshakeSequenceError) << "a refused key request leaves nothing to close";

    ASSERT_TRUE(kv::ApplyFaultCommand(*reg, "close-error 5", error)) << error;
    EXPECT_FALSE(host->Pair());
    ASSERT_TRUE(host->close);
    EXPECT_EQ(host->close->errorCode, 5);
    EXPECT_FALSE(reg->session()) << "a Close reply with an error leaves no session";

    // The pairing still succeeds, but the host's signature check fails. The pairing after it
    // succeeds with a valid signature.
    reg->faults().BadKeySignature();
    EXPECT_TRUE(host->Pair()) << "the register itself does not check its signature";
    EXPECT_FALSE(host->signatureMatches);
    EXPECT_TRUE(host->Pair());
    EXPECT_TRUE(host->signatureMatches);
}

// Each certificate kind runs on its own register. The host checks the PEM from the Init reply
// against the terminal number at the current time, so Expired reads as out of date, and Foreign
// and BrokenSignature both read as not trusted.
TEST_F(FaultTest, CertificateKindsFailTheHostsCheck)
{
    struct Case {
        kv::CertificateKind kind;
        int result;
    };
    const Case cases[] = {
        {kv::CertificateKind::Valid, kv::kCertificateValid},
        {kv::CertificateKind::Foreign, kv::kCertificateNotTrusted},
        {kv::CertificateKind::Expired, kv::kCertificateOutOfDate},
        {kv::CertificateKind::BrokenSignature, kv::kCertificateNotTrusted},
    };
    for (const Case& c : cases) {
        kv::RegisterOptions options;
        options.certificate = c.kind;
        StartRegister(options);
        const auto init = HostSide::Parse<kv::InitResponse>(host->Exchange(host->InitMessage(1)));
        ASSERT_TRUE(init);
        const std::string_view pem = kv::BoundedText(init->certificate, sizeof init->certificate);
        EXPECT_EQ(kv::VerifyDeviceCertificate(pem, "serialNumber", reg->terminal(), std::time(nullptr)), c.result);
        reg->Stop();
    }
}

// The parser is checked alone: a line is accepted exactly when the error text stays empty, so
// every rejection must say why.
TEST(FaultCommandTest, ReadsTheOperatorsWords)
{
    kv::VirtualRegister reg;
    struct Case {
        const char* line;
        bool ok;
    };
    const Case cases[] = {
        {"busy 2", true},          {"busy", true},         {"busy x", false},         {"nack 1 2", false},
        {"chunks 0", false},       {"chunks 16 2", true},  {"garbage 0G", false},     {"garbage 0A0B", true},
        {"code 49 07", false},     {"code 8 7", false},    {"code 8 07", true},       {"close-error", true},
        {"unsolicited ZZ", false}, {"unsolicited FF8E02 00", true}, {"fly", false},   {"", false},
        {"stray-stx 0FA0", true},  {"stray-stx 10000", false},
        {"switch-off 1", true},    {"switch-off 1 before", true}, {"switch-off 49", false}, {"switch-off 1 after", false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(kv::ApplyFaultCommand(reg, c.line, error), c.ok) << c.line << ": " << error;
        EXPECT_EQ(error.empty(), c.ok) << c.line;
    }
    // Clears whatever the accepted lines above left set, so only "busy 2" counts.
    reg.faults().Clear();
    std::string error;
    ASSERT_TRUE(kv::ApplyFaultCommand(reg, "busy 2", error));
    // "busy 2" gives two Busy verdicts, then answers again.
    EXPECT_EQ(reg.faults().TakeFrameVerdict(), RegisterFaults::FrameVerdict::Busy);
    EXPECT_EQ(reg.faults().TakeFrameVerdict(), RegisterFaults::FrameVerdict::Busy);
    EXPECT_EQ(reg.faults().TakeFrameVerdict(), RegisterFaults::FrameVerdict::Answer);
    // The help text must list the split fault by its command name.
    EXPECT_NE(kv::FaultCommandHelp().find("split-after-etx"), std::string::npos);
}

}  // namespace
}  // namespace kvtest
