// The message writer: length forms, overflow, golden data messages, status messages, dumps.
#include "data_message.h"
#include "gmp3_tags.h"
#include "message_writer.h"

#include <array>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "checksum.h"
#include "gmp3_uncalled.h"
#include "hex.h"

using kvtest::Hex;
using kvtest::ToHex;

namespace {

using Buffer = std::array<uint8_t, kv::kGmp3BufferSize>;
// Twelve characters, which fill the 12-byte terminal field that follows the two-byte length.
const char kTerminal[] = "QR0000000001";

// Bytes the writer has put down from `from` up to its current position. A fresh writer's items
// start at offset 2, so callers pass 2 to skip the length prefix.
std::vector<uint8_t> Written(const kv::Gmp3Writer& msg, std::size_t from)
{
    return {msg.buffer.begin() + static_cast<std::ptrdiff_t>(from),
            msg.buffer.begin() + static_cast<std::ptrdiff_t>(msg.position)};
}

// Lengths up to 128 take one byte. Lengths 129 to 255 take 81 followed by one byte, and larger
// lengths take 82 followed by two bytes; for example, 3072 is 0x0C00 and is written as 82 0C 00.
// kTagCertificate is written as DFEF01.
TEST(Gmp3Item, LengthForms)
{
    const struct {
        std::size_t length;
        const char* field;
    } cases[] = {
        {0, "00"}, {127, "7F"}, {128, "80"}, {129, "8181"}, {255, "81FF"}, {256, "820100"}, {3072, "820C00"},
    };
    for (const auto& c : cases) {
        Buffer buf;
        kv::Gmp3Writer msg(buf);
        std::vector<uint8_t> value(c.length, 0x5A);
        ASSERT_EQ(kv::Gmp3_AppendItem(msg, kv::kTagCertificate, c.length, value.data()), 0);
        const auto out = Written(msg, 2);
        // Compares everything except the value bytes, that is, the tag and the length field.
        EXPECT_EQ(ToHex(out.data(), out.size() - c.length), std::string("DFEF01") + c.field) << c.length;
    }
}

TEST(Gmp3Item, TagZeroIsRaw)
{
    Buffer buf;
    kv::Gmp3Writer msg(buf);
    const auto raw = Hex("DF 02 15");
    // Tag 0 writes the given bytes as they are, with no tag or length of its own.
    kv::Gmp3_AppendItem(msg, 0, raw.size(), raw.data());
    EXPECT_EQ(ToHex(Written(msg, 2)), "DF0215");
}

TEST(Gmp3Item, OverflowFailsInsteadOfWritingPastTheBuffer)
{
    std::array<uint8_t, 64> small{};
    kv::Gmp3Writer msg(small);
    std::vector<uint8_t> value(100, 1);
    // A 100-byte value cannot fit in 64 bytes. The append returns 1 and marks the writer failed,
    // and FinishMessage then returns 0, so no partial message is produced.
    EXPECT_EQ(kv::Gmp3_AppendItem(msg, kv::kTagKcv, value.size(), value.data()), 1);
    EXPECT_TRUE(msg.failed);
    EXPECT_EQ(kv::Gmp3_FinishMessage(msg, kv::kTagEchoRequest), 0u);
}

// Each group tag fixes its own length form. Some always use 82 plus two bytes, even for small
// content (0xFF8B08 with 40 gives 820028). Some use 81 plus one byte, and some use a single byte
// that holds up to 255 (0xFF8B02 with 248 gives F8).
TEST(Gmp3Group, LengthFieldFormByTag)
{
    const struct {
        uint32_t tag;
        std::size_t content;
        const char* field;
    } cases[] = {
        {0xFF8A60, 190, "81BE"}, {0xFF8A63, 208, "81D0"}, {0xFF8A62, 436, "8201B4"}, {0xFF8E60, 3511, "820DB7"},
        {0xFF8E62, 564, "820234"}, {0xFF8B08, 40, "820028"}, {0xFF8B28, 1900, "82076C"}, {0xFF8B02, 150, "96"},
        {0xFF8B02, 248, "F8"}, {0xFF8A64, 107, "6B"}, {0xFF8E63, 44, "2C"}, {0xFF8E64, 113, "71"},
    };
    for (const auto& c : cases) {
        Buffer buf;
        kv::Gmp3Writer msg(buf);
        kv::Gmp3_StartMessage(msg, kTerminal, c.tag);
        std::vector<uint8_t> content(c.content, 0);
        kv::Gmp3_AppendItem(msg, 0, content.size(), content.data());
        const std::size_t total = kv::Gmp3_FinishMessage(msg, c.tag);
        ASSERT_GT(total, 0u) << std::hex << c.tag;
        const std::string field = c.field;
        // The group length starts at offset 17: 2 length bytes, then 12 terminal bytes, then the
        // 3-byte group tag.
        EXPECT_EQ(ToHex(&buf[17], field.size() / 2), field) << std::hex << c.tag;
        // The total adds the closing XOR byte. For example, 0xFF8B02 with 150 bytes gives 2 + 12 +
        // 3 + 1 + 150 + 1 = 169.
        EXPECT_EQ(total, 2 + 12 + 3 + field.size() / 2 + c.content + 1);
    }
}

TEST(Gmp3Group, ContentTooLongForItsFormFails)
{
    Buffer buf;
    kv::Gmp3Writer msg(buf);
    // 0xFF8B01 uses the single-byte form (76 in the golden message), which cannot hold 256.
    kv::Gmp3_StartMessage(msg, kTerminal, 0xFF8B01);
    std::vector<uint8_t> content(256, 0);
    kv::Gmp3_AppendItem(msg, 0, content.size(), content.data());
    EXPECT_EQ(kv::Gmp3_FinishMessage(msg, 0xFF8B01), 0u);
}

// Built from fixed inputs and written out field by field.
TEST(DataMessage, GoldenBytes)
{
    std::vector<uint8_t> cipher(32), key(32);
    for (int i = 0; i < 32; ++i) {
        cipher[i] = static_cast<uint8_t>(i);
        key[i] = static_cast<uint8_t>(0x40 + i);
    }
    // The group content of 118 is made up of the header sub-group (3 + 37), the data sub-group (3
    // + 36) and the authentication sub-group (3 + 36). The total is 2 + 12 + 3 + 1 + 118 + 1 =
    // 137, and LEN is 137 minus the two length bytes and the XOR byte.
    const std::string expected =
        "0086"                                  // LEN 134
        "515230303030303030303031"              // QR0000000001
        "FF8B01" "76"                           // group, 118 bytes of content
        "DF0225"                                // header sub-group, 37 bytes
        "DF82040C" "515230303030303030303031"   // terminal number
        "DF820803" "000001"                     // packet order number 1
        "DF820903" "170414"                     // date
        "DF820A03" "123456"                     // time
        "DF4124"                                // data sub-group, 36 bytes
        "DFE10120" "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
        "DF6F24"                                // authentication sub-group
        // HMAC-SHA256 under 40..5F of the ciphertext, from Python's hmac module.
        "DFEF0F20" "8DCAA3C5075C39D7951948C3DFCD807F9A3B9738D263846E7443337F2E316D03"
        "82";                                   // XOR of bytes 2 .. 135
    Buffer buf;
    kv::DataMessageInput in;
    in.terminal = kTerminal;
    in.packetOrderNumber = 1;
    in.date = 170414;
    in.time = 123456;
    in.groupTag = 0xFF8B01;
    in.dataTag = 0xDFE101;
    in.ciphertext = cipher;
    in.keyHmac = key.data();
    // The build prints dumps to stdout. The checks confirm that the key's length is printed but
    // none of its bytes, while the ciphertext bytes are printed.
    testing::internal::CaptureStdout();
    const std::size_t total = kv::Gmp3_BuildDataMessage(buf, in);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(total, 137u);
    EXPECT_EQ(ToHex(buf.data(), total), expected);
    EXPECT_NE(printed.find("Key Hmac => BufLen:32\n"), std::string::npos);
    EXPECT_EQ(printed.find("40 41 42"), std::string::npos) << "the HMAC key is never printed";
    EXPECT_NE(printed.find("Enc data for hmac => BufLen:32\n00 01 02"), std::string::npos);
}

struct DataCase {
    uint32_t groupTag;
    uint32_t dataTag;
    std::size_t cipherLength;
    // Hex of the DF41 tag and its length field, as expected right after the header sub-group.
    const char* subGroup;  // DF41 opener and length, empty for no data
};

TEST(DataMessage, DataSubGroupOpenersAndOptionalParts)
{
    // The data sub-group length is 3 tag bytes plus the item's length field plus the ciphertext.
    // For 64 bytes that is 3 + 1 + 64 = 0x44. For 160 bytes it is 3 + 2 + 160 = 0xA5, in the 81
    // form. For 1216 and 1824 bytes it is 0x4C6 and 0x726, in the 82 form. 0xFF8B04, with data tag
    // 0, gets neither a data sub-group nor an HMAC sub-group.
    const DataCase cases[] = {
        {0xFF8B04, 0, 0, ""},
        {0xFF8B63, 0xDFE163, 0, "DF4104"},
        {0xFF8B01, 0xDFE101, 64, "DF4144"},
        {0xFF8B0D, 0xDFE10D, 160, "DF4181A5"},
        {0xFF8B08, 0xDFE108, 1216, "DF418204C6"},
        {0xFF8B28, 0xDFE128, 1824, "DF41820726"},
    };
    const std::vector<uint8_t> key(32, 7);
    for (const auto& c : cases) {
        std::vector<uint8_t> cipher(c.cipherLength, 0xC3);
        Buffer buf;
        kv::DataMessageInput in{kTerminal, 42, 170414, 101010, c.groupTag, c.dataTag, cipher, key.data()};
        testing::internal::CaptureStdout();
        const std::size_t total = kv::Gmp3_BuildDataMessage(buf, in);
        testing::internal::GetCapturedStdout();
        ASSERT_GT(total, 0u) << std::hex << c.groupTag;
        // The header ends after byte 17, the group length field (3 bytes for Prefix82 tags,
        // otherwise 1) and the 40-byte header sub-group (DF0225 plus 37 bytes).
        const std::size_t headerEnd = 2 + 12 + 3 + (kv::GroupLengthFormOf(c.groupTag) == kv::GroupLengthForm::Prefix82 ? 3 : 1) + 40;
        const std::string opener = c.subGroup;
        if (opener.empty()) {
            EXPECT_EQ(total, headerEnd + 1) << "header only";
            // With the header only, the group content is the 40 header bytes, which is 0x28.
            EXPECT_EQ(buf[17], 0x28);
            continue;
        }
        EXPECT_EQ(ToHex(&buf[headerEnd], opener.size() / 2), opener) << std::hex << c.groupTag;
        // The HMAC sub-group closes the group; for empty data it is the HMAC of nothing.
        EXPECT_EQ(ToHex(&buf[total - 1 - 36 - 3], 7), "DF6F24DFEF0F20");
        if (c.cipherLength == 0) {  // Python: hmac.new(bytes([7]) * 32, b'', sha256)
            // The 32 bytes just before the XOR byte are the HMAC itself.
            EXPECT_EQ(ToHex(&buf[total - 33], 32), "9DAC6A74401B46ED9B489D0E19D68D1B13CC6B5090352FDCFA5BD74DF4E69D87");
        }
    }
}

TEST(DataMessage, XorByteClosesTheMessage)
{
    std::vector<uint8_t> cipher(64, 0x99), key(32, 1);
    Buffer buf;
    kv::DataMessageInput in{kTerminal, 7, 170414, 101010, 0xFF8B01, 0xDFE101, cipher, key.data()};
    testing::internal::CaptureStdout();
    const std::size_t total = kv::Gmp3_BuildDataMessage(buf, in);
    testing::internal::GetCapturedStdout();
    // Reads the two-byte LEN, so the total is LEN plus the 2 prefix bytes and the XOR byte.
    const std::size_t len = kv::Gmp3_MessageLen(std::span<const uint8_t>(buf.data(), total));
    EXPECT_EQ(total, len + 3);
    // The XOR byte equals the XOR of the bytes before it, so the XOR over those bytes and the XOR
    // byte together is 0.
    EXPECT_EQ(kv::XorBytes(&buf[2], len + 1), 0) << "XOR over the message and its XOR byte";
    // Gmp3_ComputeXor skips the two length bytes and covers LEN bytes from offset 2.
    EXPECT_EQ(kv::Gmp3_ComputeXor(std::span<const uint8_t>(buf.data(), total), static_cast<int>(len)), buf[len + 2]);
}

TEST(DataMessage, MissingKeyIsAFailureNotAMessage)
{
    std::vector<uint8_t> cipher(32, 1);
    Buffer buf;
    kv::DataMessageInput in{kTerminal, 7, 170414, 101010, 0xFF8B01, 0xDFE101, cipher, nullptr};
    testing::internal::CaptureStdout();
    // With no HMAC key, the build returns 0 and prints its message instead of producing a message
    // without authentication.
    EXPECT_EQ(kv::Gmp3_BuildDataMessage(buf, in), 0u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("HMAC pakete eklenemedi.\n"), std::string::npos);
}

// Reference messages are built on one thread first. Then eight threads rebuild them into their own
// buffers, even threads building A and odd threads building B, so that any state kept between
// builds would show up as a mismatch.
TEST(DataMessage, ConcurrentBuildsShareNothing)
{
    std::vector<uint8_t> key(32, 3);
    auto build = [&](uint8_t fill, uint32_t pon, Buffer& out) {
        std::vector<uint8_t> cipher(32, fill);
        kv::DataMessageInput in{kTerminal, pon, 170414, 101010, 0xFF8B01, 0xDFE101, cipher, key.data()};
        return kv::Gmp3_BuildDataMessage(out, in);
    };
    Buffer expectedA, expectedB;
    // Every build prints, so stdout stays captured until all threads have joined.
    testing::internal::CaptureStdout();
    const std::size_t lenA = build(0xAA, 1, expectedA);
    const std::size_t lenB = build(0xBB, 2, expectedB);
    std::vector<std::thread> threads;
    std::array<bool, 8> same{};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            bool ok = true;
            for (int i = 0; i < 200; ++i) {
                Buffer out;
                const bool a = t % 2 == 0;
                const std::size_t n = build(a ? 0xAA : 0xBB, a ? 1 : 2, out);
                ok = ok && n == (a ? lenA : lenB) &&
                     std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), (a ? expectedA : expectedB).begin());
            }
            // Each thread writes only its own element, and the elements are read only after the
            // joins.
            same[t] = ok;
        });
    for (auto& th : threads)
        th.join();
    testing::internal::GetCapturedStdout();
    for (bool ok : same)
        EXPECT_TRUE(ok);
}

TEST(StatusMessage, CarriesTheCodeAsTwoBcdBytes)
{
    Buffer buf;
    const std::size_t total = kv::Gmp3_BuildStatusMessage(buf, 0xFF8B01, 3039, 12, kTerminal, 0);
    // 68 = 2 + 12 + 3 + 1 + 49 + 1. The code 3039 is written as the bytes 30 39 inside a DF41
    // sub-group of 6 bytes, and the packet order 12 is written as 00 00 12.
    ASSERT_EQ(total, 68u);
    EXPECT_EQ(buf[17], 49) << "group content";
    EXPECT_EQ(kv::Gmp3_MessageLen(std::span<const uint8_t>(buf.data(), total)), 65u);
    const std::string hex = ToHex(buf.data(), total);
    EXPECT_NE(hex.find("DF4106DF820D023039"), std::string::npos);
    EXPECT_NE(hex.find("DF820803000012"), std::string::npos);
    // The XOR covers the 65 bytes of LEN plus the XOR byte, so the result is 0.
    EXPECT_EQ(kv::XorBytes(&buf[2], 66), 0);

    // No terminal text at all: the number is written as 12 zero bytes.
    ASSERT_EQ(kv::Gmp3_BuildStatusMessage(buf, 0xFF8B01, 3039, 12, std::string_view(), 0), 68u);
    EXPECT_EQ(ToHex(&buf[2], 12), std::string(24, '0'));
}

TEST(ReadBytes, StaysInsideTheMessage)
{
    const auto msg = Hex("0102030405");
    uint8_t out[4] = {};
    std::size_t pos = 1;
    // Copies from pos and advances it. When the read would pass the end, it returns 1 and leaves
    // pos where it was. Counts of 0 and below return 0.
    EXPECT_EQ(kv::Gmp3_ReadBytes(out, msg, pos, 3), 0);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(ToHex(out, 3), "020304");
    EXPECT_EQ(kv::Gmp3_ReadBytes(out, msg, pos, 2), 1) << "runs past the end";
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(kv::Gmp3_ReadBytes(out, msg, pos, 0), 0);
    EXPECT_EQ(kv::Gmp3_ReadBytes(out, msg, pos, -3), 0);
}

TEST(DumpMessage, BreaksBeforeItemTagsAndAnswerGroups)
{
    // In the expected dump, new lines start before the answer group tag FF8E64 and before each DF
    // byte, including a trailing DF that has no tag bytes after it.
    const auto msg = Hex("000A 5152 FF8E64 05 DF0215 DF 00");
    testing::internal::CaptureStdout();
    kv::Gmp3_DumpMessage(msg);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "00 0A 51 52 \nFF 8E 64 05 \nDF 02 15 \nDF \n");
}

}  // namespace
