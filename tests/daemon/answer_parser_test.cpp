// ParseResponse: a known answer checked, decrypted and decoded, and every way an answer can fail.
#include <gtest/gtest.h>

#include "address_space_limit.h"
#include "answer_messages.h"
#include "answer_parser.h"
#include "fake_environment.h"
#include "hex.h"
#include "kv_daemon.h"
#include "reply_recorder.h"

using kvtest::AnswerMessage;
using kvtest::AnswerParts;
using kvtest::Hex;
using kvtest::Item;

namespace {

const std::string kTerminal = "QR0000000001";
constexpr uint32_t kHeaderLineAnswer = 0xFF8E54;
constexpr uint32_t kHeaderLineTag = 0xDFE124;
// "Kripto Hatası" and code 7's text as the daemon keeps them, in ISO-8859-9.
const std::string kCryptoText = "Kripto Hatas\xFD";
const std::string kCode7Text = "Bu i\xFEle" "m i\xE7in \xD6KC sat\xFD\xFE ekran\xFDnda olmal\xFD" "d\xFDr.";

std::string Reply(const std::string& members, int status, const std::string& response)
{
    return "{" + members + "\"terminal Seri no\":\"" + kTerminal + "\",\"status\":" + std::to_string(status) +
           ",\"response\":\"" + response + "\"}";
}

// Header line 3, "ŞEKER LTD" (ISO-8859-9, zero-filled to 32), style 1: 34 bytes.
std::vector<uint8_t> HeaderLinePlain()
{
    std::vector<uint8_t> plain = {0x03, 0xDE, 'E', 'K', 'E', 'R', ' ', 'L', 'T', 'D'};
    plain.resize(33, 0);
    plain.push_back(0x01);
    return plain;
}
const std::string kHeaderLineMembers = "\"lineNo\":3,\"descr\":\"\xDE" "EKER LTD\",\"style\":1,";

class AnswerParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        daemon.addDevice(kTerminal);
        device = daemon.devices.front().get();
        device->session = session;
    }

    std::string ReplyTo(const std::vector<uint8_t>& message) { return kv::DaemonReplyOf(*device, message); }
    std::vector<uint8_t> Answer(const std::string& code, const std::vector<uint8_t>& items,
                                std::optional<std::vector<uint8_t>> hmac = std::nullopt)
    {
        return AnswerMessage({kTerminal, kHeaderLineAnswer, 5, code, items, std::move(hmac)});
    }

    const kv::SessionKeys session = kvtest::TestSession();
    kv::KvDaemon daemon{std::make_shared<kvtest::FakeEnvironment>()};
    kv::KvDevice* device = nullptr;
};

TEST_F(AnswerParserTest, KnownAnswerIsCheckedDecryptedAndDecoded)
{
    // Computed once with Python's `cryptography` package, independently of this
    // code base: AES-256-CBC (key 00..1F, IV A0..AF) of 30 bytes 0x1E followed by
    // HeaderLinePlain(), and HMAC-SHA256 (key 20..3F) of that ciphertext.
    const auto cipher = Hex("79C3EE3B07845798DF06E2485F7E3E5F05783DE8084D7B783C3CD3FF1B5783C9"
                            "CDCB07E623166E9ECA784EA950A54F691039D4548B9103B76AE307AE261F20B8");
    const auto mac = Hex("4942F46C1FD47BE0DF5D3539FC577199AD3FF838FD62CBB138F7FE4A8ABE03B9");
    ASSERT_EQ(kvtest::Encrypt(session, HeaderLinePlain()), cipher) << "the test's own cipher helper agrees";

    const auto message = Answer("00", Item(kHeaderLineTag, cipher), mac);
    EXPECT_EQ(ReplyTo(message), Reply(kHeaderLineMembers, 0, "OK"));

    // Posted once, in UTF-8.
    kvtest::ReplyRecorder replies;
    kv::ParseResponse(*device, message);
    EXPECT_EQ(replies.only(), "{\"lineNo\":3,\"descr\":\"ŞEKER LTD\",\"style\":1,\"terminal Seri no\":\"" + kTerminal +
                                  "\",\"status\":0,\"response\":\"OK\"}");
    EXPECT_EQ(replies.endpoints(), std::vector<std::string>{"libKvExternal"});
}

TEST_F(AnswerParserTest, FailureRows)
{
    const auto cipher = kvtest::Encrypt(session, HeaderLinePlain());
    const auto mac = kvtest::Hmac(session, cipher);
    const auto data = Item(kHeaderLineTag, cipher);
    auto wrongMac = mac;
    wrongMac[31] ^= 1;
    auto flipped = cipher;
    flipped[40] ^= 0x01;
    // 32 bytes whose first byte claims 64 bytes of padding.
    std::vector<uint8_t> badPadding(32, 0x11);
    badPadding[0] = 0x40;
    const auto unpaddable = kvtest::Encrypt(session, badPadding, false);
    const auto shortCipher = std::vector<uint8_t>(cipher.begin(), cipher.begin() + 20);
    // DF E1 24, two-byte length 0x1000, then only 16 bytes.
    auto overrun = Hex("DF E1 24 82 10 00");
    overrun.resize(overrun.size() + 16, 0xAA);

    const std::string broken = Reply("", -1, "Bozuk paket");
    const std::string crypto = Reply("", 3, kCryptoText);
    const struct {
        const char* name;
        std::vector<uint8_t> message;
        std::string reply;
    } cases[] = {
        {"no response code", AnswerMessage({kTerminal, kHeaderLineAnswer, 5, "00", data, mac, false}), broken},
        {"code 07 with data: nothing checked", Answer("07", data, wrongMac), Reply("", 7, kCode7Text)},
        {"code without text", Answer("05", {}), Reply("", 5, "")},
        {"':0' reads as 100", Answer(":0", data, mac), Reply("", 100, "")},
        {"'/0' would be -10", Answer("/0", data, mac), broken},
        {"'0/' would be -1", Answer("0/", {}), broken},
        {"'/:' would be 0, OK", Answer("/:", data, mac), broken},
        {"success without data", Answer("00", {}), Reply("", 0, "OK")},
        {"wrong HMAC", Answer("00", data, wrongMac), crypto},
        // Without its HMAC, data could come from anyone on the line.
        {"no HMAC", Answer("00", data), crypto},
        {"no HMAC, a ciphertext bit flipped", Answer("00", Item(kHeaderLineTag, flipped)), crypto},
        {"bad padding", Answer("00", Item(kHeaderLineTag, unpaddable), kvtest::Hmac(session, unpaddable)), crypto},
        {"data length 0", Answer("00", Item(kHeaderLineTag, {}), kvtest::Hmac(session, {})), crypto},
        {"data length not whole blocks", Answer("00", Item(kHeaderLineTag, shortCipher)), crypto},
        {"data length past the message", Answer("00", overrun), crypto},
        {"data tag without a decoder", Answer("00", Item(0xDFE1FF, cipher), mac), Reply("", 0, "OK")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyTo(c.message), c.reply) << c.name;
}

TEST_F(AnswerParserTest, TagBytesInsideAnotherItemAreNotThatItem)
{
    const auto cipher = kvtest::Encrypt(session, HeaderLinePlain());
    const auto mac = kvtest::Hmac(session, cipher);
    // Ciphertexts are random: one may hold an HMAC item's bytes, or a response code's.
    auto fakeMac = Hex("DF EF 0F 20");
    fakeMac.resize(fakeMac.size() + 32, 0x5A);
    auto items = Item(kHeaderLineTag, cipher);
    const auto extra = Item(0xDFE1AA, fakeMac);
    items.insert(items.end(), extra.begin(), extra.end());
    EXPECT_EQ(ReplyTo(Answer("00", items, mac)), Reply(kHeaderLineMembers, 0, "OK"));

    auto codeInside = Item(0xDFEF77, Hex("DF 82 0D 02 30 37"));
    codeInside.insert(codeInside.end(), items.begin(), items.end());
    EXPECT_EQ(ReplyTo(AnswerMessage({kTerminal, kHeaderLineAnswer, 5, "00", codeInside, mac, false})),
              Reply("", -1, "Bozuk paket"));

    // An HMAC item that stands before the data item still counts.
    auto before = Item(0xDFEF0F, mac);
    before.insert(before.end(), items.begin(), items.end());
    EXPECT_EQ(ReplyTo(Answer("00", before)), Reply(kHeaderLineMembers, 0, "OK"));
    auto wrong = mac;
    wrong[0] ^= 1;
    before = Item(0xDFEF0F, wrong);
    before.insert(before.end(), items.begin(), items.end());
    EXPECT_EQ(ReplyTo(Answer("00", before)), Reply("", 3, kCryptoText));
}

TEST_F(AnswerParserTest, ReadsNothingBeyondTheMessageOrItsLength)
{
    const auto cipher = kvtest::Encrypt(session, HeaderLinePlain());
    const auto good = Answer("00", Item(kHeaderLineTag, cipher), kvtest::Hmac(session, cipher));
    const std::string crypto = Reply("", 3, kCryptoText);
    const uint8_t dataTag[] = {0xDF, 0xE1};
    const std::size_t dataAt = static_cast<std::size_t>(
        std::search(good.begin(), good.end(), std::begin(dataTag), std::end(dataTag)) - good.begin());

    // Cut inside the ciphertext: the LEN field promises more than arrived.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(dataAt + 20));
    EXPECT_EQ(ReplyTo(cut), crypto);
    // The bytes are all there, but LEN ends inside the ciphertext.
    auto shortLen = good;
    shortLen[0] = 0;
    shortLen[1] = static_cast<uint8_t>(dataAt + 20 - 2);
    EXPECT_EQ(ReplyTo(shortLen), crypto);
    // LEN ends inside the HMAC: the 32 received bytes are not all inside it.
    auto macCut = good;
    macCut[1] = static_cast<uint8_t>(macCut[1] - 10);
    EXPECT_EQ(ReplyTo(macCut), crypto);
    // LEN ends before the response code's digits.
    auto codeCut = good;
    codeCut[1] = 0x30;
    EXPECT_EQ(ReplyTo(codeCut), Reply("", -1, "Bozuk paket"));
    EXPECT_EQ(ReplyTo({}), Reply("", -1, "Bozuk paket"));
    EXPECT_EQ(ReplyTo({0x00}), Reply("", -1, "Bozuk paket"));
}

TEST_F(AnswerParserTest, LongLengthForms)
{
    // Padding written by hand so the data is not a multiple of 32: n bytes of n, then the payload.
    for (const std::size_t total : {144u, 288u}) {
        const std::size_t n = 16;
        std::vector<uint8_t> padded(n, static_cast<uint8_t>(n));
        auto plain = HeaderLinePlain();
        plain.resize(total - n, 0);
        padded.insert(padded.end(), plain.begin(), plain.end());
        const auto cipher = kvtest::Encrypt(session, padded, false);
        const auto item = Item(kHeaderLineTag, cipher);
        EXPECT_EQ(kvtest::ToHex(std::vector<uint8_t>(item.begin() + 3, item.begin() + (total > 255 ? 6 : 5))),
                  total > 255 ? "820120" : "8190");
        EXPECT_EQ(ReplyTo(Answer("00", item, kvtest::Hmac(session, cipher))), Reply(kHeaderLineMembers, 0, "OK"))
            << total;
    }
}

TEST_F(AnswerParserTest, SecondaryItemThatFailsKeepsTheMainData)
{
    // Payment result (status 2, change 150, receipt 42), then a detail item that is not whole blocks.
    const auto main = Hex("02 000000000150 000000000042");
    const auto cipher = kvtest::Encrypt(session, main);
    auto items = Item(0xDFE102, cipher);
    const auto detail = Item(0xDFE104, std::vector<uint8_t>(20, 0x55));
    items.insert(items.end(), detail.begin(), detail.end());
    EXPECT_EQ(ReplyTo(AnswerMessage({kTerminal, 0xFF8E02, 5, "00", items, kvtest::Hmac(session, cipher)})),
              Reply("\"receipt status\":2,\"change\":150,\"receipt id\":42,", 0, kCryptoText));
}

TEST_F(AnswerParserTest, PasswordsInAnswersAreNeverPrinted)
{
    // Cashier 4 "AYŞE", password "9876", active.
    std::vector<uint8_t> plain = {0x04, 'A', 'Y', 0xDE, 'E'};
    plain.resize(17, 0);
    plain.insert(plain.end(), {'9', '8', '7', '6', 0x01});
    const auto cipher = kvtest::Encrypt(session, plain);
    const auto message =
        AnswerMessage({kTerminal, 0xFF8E61, 5, "00", Item(0xDFE131, cipher), kvtest::Hmac(session, cipher)});
    std::string reply;
    const std::string printed = kvtest::CaptureStdout([&] { reply = ReplyTo(message); });
    EXPECT_NE(reply.find("\"password\":\"9876\""), std::string::npos) << reply;
    EXPECT_NE(printed.find("decData => BufLen:22"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("39 38 37 36"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("00 01 02 03"), std::string::npos) << "no key bytes either";
}

// A reply that cannot be converted for lack of memory: the client learns that
// an answer came that could not be read, never the unconverted ISO-8859-9
// text, which it could not parse and whose missing status reads as a success.
TEST_F(AnswerParserTest, AReplyThatCannotBeConvertedGoesAsADamagedAnswer)
{
    if (kvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer ends the process when an allocation fails";
    const std::string reply = Reply("\"descr\":\"" + std::string(16u << 20, '\xDE') + "\",", 0, "OK");
    const std::string damaged = kv::StatusReply(kTerminal, -1, "Bozuk paket");
    kvtest::ReplyRecorder replies;
    const kvtest::Capped run = kvtest::RunWithAddressSpaceLimit(4u << 20, [&] {
        daemon.sendResponse(reply, kTerminal);
        try {
            return replies.only() == damaged ? 0 : 1;
        } catch (const std::bad_alloc&) {
            return 2;  // a copy of the unconverted text does not fit
        }
    });
    EXPECT_EQ(run.Describe(), kvtest::Capped::Returned(0));
}

}  // namespace
