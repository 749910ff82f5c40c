// Pairing with the virtual register from the host's side, built with the
// codec's builders, and the commands that follow.
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

#include "certificate.h"
#include "register_fixture.h"
#include "register_identity.h"

namespace kvtest {
namespace {

using kv::CodeDigits;
using kv::CommandType;
using kv::JournalEvent;
using kv::ResponseCode;

class PairingTest : public RegisterTest {
protected:
    void SetUp() override { StartRegister(); }
};

TEST_F(PairingTest, PairsResumesAndAnswersCommands)
{
    // Before pairing, the echo carries the terminal number, the request's number and zeros.
    const auto echo = host->Echo(17);
    ASSERT_TRUE(echo);
    EXPECT_EQ(std::string(echo->head.terminal, 12), reg->terminal());
    EXPECT_EQ(echo->head.packetOrderNumber, 17);
    EXPECT_EQ(echo->errorCode, 0);
    EXPECT_EQ(Bytes(echo->kcv, echo->kcv + 32), Bytes(32, 0));

    ASSERT_TRUE(host->Pair());
    EXPECT_EQ(host->init->head.packetOrderNumber, 2);
    const std::string_view pem = kv::BoundedText(host->init->certificate, sizeof host->init->certificate);
    EXPECT_EQ(kv::VerifyDeviceCertificate(pem, "serialNumber", reg->terminal(), std::time(nullptr)),
              kv::kCertificateValid);
    EXPECT_TRUE(host->signatureMatches);
    EXPECT_EQ(host->close->closeValue, 1);

    // Both sides hold the same session, and the echo now reports its key-check value.
    const auto session = reg->session();
    ASSERT_TRUE(session);
    EXPECT_EQ(0, std::memcmp(session->Key_ENC, host->keys.Key_ENC, 32));
    EXPECT_EQ(0, std::memcmp(session->Key_HMAC, host->keys.Key_HMAC, 32));
    const auto resumed = host->Echo(5, host->kcv);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(Bytes(resumed->kcv, resumed->kcv + 32), Bytes(host->kcv, host->kcv + 32));

    // The daemon closes and reopens the port between passes: the register keeps its session.
    line->Reopen();
    const auto again = host->Echo(6, host->kcv);
    ASSERT_TRUE(again);
    EXPECT_EQ(Bytes(again->kcv, again->kcv + 32), Bytes(host->kcv, host->kcv + 32));

    // A command with data: the hook sees the plain payload (and sends it back
    // here), and its answer comes back encrypted.
    Bytes payload(40, 0x31);
    payload[39] = 0x03;
    reg->SetAnswerHook(CommandType::SellItem, [](const kv::RegisterCommand& c) {
        return kv::RegisterAnswer{ResponseCode::Ok, 0xDFE102, c.payload, true, {}};
    });
    const AnswerView answer = ReadAnswer(host->Exchange(host->CommandMessage(CommandType::SellItem, 40, payload)));
    EXPECT_EQ(answer.groupTag, 0xFF8E01u);
    EXPECT_EQ(answer.pon, 40);
    EXPECT_EQ(answer.code, CodeDigits(ResponseCode::Ok));
    EXPECT_EQ(answer.dataTag, 0xDFE102u);
    bool hmacMatches = false;
    EXPECT_EQ(DecryptAnswer(host->keys, answer, &hmacMatches), payload);
    EXPECT_TRUE(hmacMatches);
    const auto logged = Wait(JournalEvent::Request, "command");
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->commandType, kv::ToUnderlying(CommandType::SellItem));
    EXPECT_EQ(logged->pon, 40);
    EXPECT_EQ(logged->data, payload);

    // Without a hook: "00" and no data; a command without data item is answered too.
    const AnswerView plain = ReadAnswer(host->Exchange(host->CommandMessage(CommandType::VoidReceipt, 41, {})));
    EXPECT_EQ(plain.groupTag, 0xFF8E04u);
    EXPECT_EQ(plain.pon, 41);
    EXPECT_EQ(plain.code, CodeDigits(ResponseCode::Ok));
    EXPECT_EQ(plain.dataTag, 0u);
    // An empty data item with the HMAC of empty data (read date and time).
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::ReadDateTime, 42, {}))).code,
              CodeDigits(ResponseCode::Ok));
    const auto answered = Wait(JournalEvent::Answer, "command", 3);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->commandType, kv::ToUnderlying(CommandType::ReadDateTime));
}

TEST_F(PairingTest, AnswersTheTemporaryDevicesEcho)
{
    // The daemon identifies a port with an echo that carries no terminal number and number 0.
    const auto echo = HostSide::Parse<kv::EchoResponse>(host->Exchange(host->EchoMessage(0, nullptr, true)));
    ASSERT_TRUE(echo);
    EXPECT_EQ(std::string(echo->head.terminal, 12), reg->terminal());
    EXPECT_EQ(echo->head.packetOrderNumber, 0);
    const auto logged = Wait(JournalEvent::Request, "echo");
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->Field("terminal"), "");
}

TEST_F(PairingTest, RefusesHandshakesOutOfOrderAndAWrongKeyCheckValue)
{
    const auto early = HostSide::Parse<kv::KeyResponse>(host->Exchange(host->KeyMessage(1)));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->errorCode, kv::kHandshakeSequenceError);

    host->init = HostSide::Parse<kv::InitResponse>(host->Exchange(host->InitMessage(2)));
    ASSERT_TRUE(host->init);
    host->key = HostSide::Parse<kv::KeyResponse>(host->Exchange(host->KeyMessage(3)));
    ASSERT_TRUE(host->key);
    ASSERT_EQ(host->key->errorCode, 0);
    const auto close = HostSide::Parse<kv::CloseResponse>(host->Exchange(host->CloseMessage(4, true)));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->errorCode, kv::kHandshakeCryptoError);
    EXPECT_FALSE(reg->session());
    const auto echo = host->Echo(5);
    ASSERT_TRUE(echo);
    EXPECT_EQ(Bytes(echo->kcv, echo->kcv + 32), Bytes(32, 0));
}

TEST_F(PairingTest, CommandsItCannotTakeGetAnErrorCode)
{
    // No session yet.
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::VoidReceipt, 1, {}))).code,
              CodeDigits(ResponseCode::SequenceError));
    ASSERT_TRUE(host->Pair());

    struct Case {
        const char* what;
        Bytes message;
        ResponseCode code;
    };
    const Case cases[] = {
        {"HMAC under another key", host->CommandMessage(CommandType::SellItem, 10, Bytes(40, 1), true),
         ResponseCode::CryptoError},
        {"payload shorter than the table", host->CommandMessage(CommandType::SellItem, 11, Bytes(39, 1)),
         ResponseCode::PacketError},
        {"data for a command without data", host->CommandMessage(CommandType::Payment, 12, Bytes(40, 1)),
         ResponseCode::PacketError},
    };
    for (const Case& c : cases) {
        const AnswerView answer = ReadAnswer(host->Exchange(c.message));
        EXPECT_EQ(answer.code, CodeDigits(c.code)) << c.what;
        EXPECT_EQ(answer.dataTag, 0u) << c.what;
    }
    const auto refused = Wait(JournalEvent::Request, "command", 2);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Field("problem"), "HMAC differs");

    // A hook that throws costs the command its answer data, not the register its thread.
    reg->SetAnswerHook(CommandType::VoidReceipt,
                       [](const kv::RegisterCommand&) -> kv::RegisterAnswer { throw std::runtime_error("x"); });
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::VoidReceipt, 13, {}))).code,
              CodeDigits(ResponseCode::GeneralError));
    reg->SetAnswerHook(CommandType::VoidReceipt, nullptr);
    EXPECT_EQ(ReadAnswer(host->Exchange(host->CommandMessage(CommandType::VoidReceipt, 14, {}))).code,
              CodeDigits(ResponseCode::Ok));
}

TEST(RegisterIdentityTest, SignsValuesBelowItsModulusWithTheRawPrivateOperation)
{
    std::string error;
    const auto identity =
        kv::IssueRegisterIdentity("QR0000000009", kv::CertificateKind::Valid, std::time(nullptr), error);
    ASSERT_TRUE(identity) << error;
    uint8_t value[256];
    for (int i = 0; i < 256; ++i)
        value[i] = static_cast<uint8_t>(i * 7);
    value[0] = 0x01;
    ASSERT_TRUE(kv::BelowModulus(*identity, value));
    uint8_t signature[256];
    ASSERT_TRUE(kv::SignRaw(*identity, value, signature));
    std::vector<uint8_t> recovered;
    ASSERT_EQ(kv::RsaPublicDecryptWithCertificate(identity->certificatePem, signature, recovered), 256);
    EXPECT_EQ(recovered, Bytes(value, value + 256));
    uint8_t above[256];
    std::memset(above, 0xFF, sizeof above);
    EXPECT_FALSE(kv::BelowModulus(*identity, above));
}

}  // namespace
}  // namespace kvtest
