// The eight handshake messages built byte for byte by their wire layout, and parsed back.
#include "handshake.h"

#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "checksum.h"
#include "gmp3_tags.h"
#include "hex.h"
#include "message_writer.h"

using kvtest::Hex;
using kvtest::ToHex;

namespace {

using Buffer = std::array<uint8_t, kv::kGmp3BufferSize>;
// Twelve characters, copied into the head without a terminator.
const char kTerminal[] = "QR0000000001";
// Header group DF02 of 21 bytes, holding three 7-byte items: packet order 000123, date 170414 and
// time 140509, each in three BCD bytes.
const char kHeaderHex[] = "DF0215 DF820803000123 DF820903170414 DF820A03140509";

template <std::size_t N>
void Fill(uint8_t (&field)[N], uint8_t value)
{
    // Each field is filled with its own byte value, so a field written to the wrong place shows up
    // in the layout comparison.
    std::memset(field, value, N);
}

template <std::size_t N>
void Text(uint8_t (&field)[N], const char* text)
{
    // Zeros first, then at most N characters; a text of N or more characters leaves no terminator.
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

void Head(kv::HandshakeHead& head)
{
    // These values match kHeaderHex: 123, 170414 and 140509.
    std::memcpy(head.terminal, kTerminal, 12);
    head.packetOrderNumber = 123;
    head.date = 170414;
    head.time = 140509;
}

// The expected content of a message, assembled from the wire layout.
struct Layout {
    std::string hex;
    Layout& Raw(const std::string& h)
    {
        // Going through Hex and ToHex normalises the text, removing spaces and using capital
        // letters, so layouts compare equal to ToHex output.
        hex += ToHex(Hex(h));
        return *this;
    }
    Layout& Item(const char* tag, std::size_t n, uint8_t value)
    {
        Raw(tag);
        // A length below 256 takes one byte; 256 is written in the three-byte form 82 01 00.
        hex += n == 256 ? "820100" : ToHex(std::vector<uint8_t>{static_cast<uint8_t>(n)});
        hex += ToHex(std::vector<uint8_t>(n, value));
        return *this;
    }
};

struct Built {
    std::vector<uint8_t> bytes;
};

Built Build(const std::function<std::size_t(std::span<uint8_t>)>& build)
{
    Buffer buf;
    // The builder returns the number of bytes written, and only those are kept.
    const std::size_t n = build(buf);
    return {std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(n))};
}

// Group tag, group length field and content, without the XOR byte.
std::string GroupHex(const Built& m, std::size_t lengthFieldSize)
{
    // Skips the 2 LEN bytes and 12 terminal bytes, drops the XOR byte, then strips the 3-byte
    // group tag and the length field, leaving only the group content.
    return ToHex(m.bytes.data() + 14, m.bytes.size() - 15).substr((3 + lengthFieldSize) * 2);
}

void ExpectFrame(const Built& m, const char* groupAndLength, std::size_t content)
{
    // groupAndLength holds the 3-byte group tag and then the length field; for example,
    // "FF8A6081BE" has a 2-byte length field, 81 BE, which means 190.
    const std::size_t lengthField = std::strlen(groupAndLength) / 2 - 3;
    // The frame is 2 LEN bytes, 12 terminal bytes, the group tag, the length field, the content
    // and the XOR byte; for the init request that is 14+3+2+190+1 = 210 bytes.
    ASSERT_EQ(m.bytes.size(), 14 + 3 + lengthField + content + 1);
    EXPECT_EQ(ToHex(m.bytes.data() + 14, 3 + lengthField), groupAndLength);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.bytes.data() + 2), 12), kTerminal);
    // The message length counts neither the two LEN bytes nor the final XOR byte.
    EXPECT_EQ(kv::Gmp3_MessageLen(m.bytes), m.bytes.size() - 3);
    // The XOR byte makes all bytes from the terminal to the end XOR to zero.
    EXPECT_EQ(kv::XorBytes(m.bytes.data() + 2, m.bytes.size() - 2), 0);  // XOR byte included
}

kv::InitRequest MakeInitRequest()
{
    kv::InitRequest r{};
    Head(r.head);
    Fill(r.brand, 0x11);
    Fill(r.clientName, 0x12);
    Fill(r.hostField3, 0x13);
    Fill(r.versionText, 0x14);
    Fill(r.hostNonce, 0x15);
    Fill(r.initField, 0x16);
    return r;
}

kv::InitResponse MakeInitResponse()
{
    kv::InitResponse r{};
    Head(r.head);
    Fill(r.versionText, 0x21);
    Fill(r.deviceNonce, 0x22);
    std::memset(r.certificate, 0x23, sizeof r.certificate);
    Fill(r.initValueA, 0x24);
    r.initValueB[0] = 0x25;
    r.errorCode = 42;
    r.oneByte = 1;
    Fill(r.deviceField1, 0x26);
    Fill(r.deviceField2, 0x27);
    Fill(r.deviceField3, 0x28);
    return r;
}

// Identity fields shared by the key request and the close request.
template <class R>
void Identity(R& r)
{
    Fill(r.brand, 0x31);
    Fill(r.clientName, 0x32);
    Fill(r.hostField3, 0x33);
    Fill(r.deviceField1, 0x34);
    Fill(r.deviceField2, 0x35);
    Fill(r.deviceField3, 0x36);
}

kv::KeyRequest MakeKeyRequest()
{
    kv::KeyRequest r{};
    Head(r.head);
    Identity(r);
    Fill(r.hostPublic, 0x37);
    r.oneByte = 1;
    return r;
}

kv::KeyResponse MakeKeyResponse()
{
    kv::KeyResponse r{};
    Head(r.head);
    Fill(r.devicePublic, 0x41);
    Fill(r.signature, 0x42);
    r.errorCode = 0;
    r.oneByte = 9;
    return r;
}

kv::CloseRequest MakeCloseRequest()
{
    kv::CloseRequest r{};
    Head(r.head);
    Identity(r);
    Fill(r.kcv, 0x51);
    r.oneByte = 1;
    return r;
}

kv::CloseResponse MakeCloseResponse()
{
    kv::CloseResponse r{};
    Head(r.head);
    r.errorCode = 12;
    r.closeValue = 7;
    r.oneByte = 1;
    return r;
}

kv::EchoResponse MakeEchoResponse()
{
    kv::EchoResponse r{};
    Head(r.head);
    r.errorCode = 3;
    Fill(r.versionText, 0x61);
    Fill(r.kcv, 0x62);
    Fill(r.echoField, 0x63);
    return r;
}

template <class R>
Built BuildOf(std::size_t (*build)(std::span<uint8_t>, const R&), const R& r)
{
    return Build([&](std::span<uint8_t> out) { return build(out, r); });
}

template <class R>
void ExpectRoundTrip(const Built& m, const R& original, int expectedKind)
{
    kv::HandshakeRecord record;
    int kind = -1;
    ASSERT_EQ(kv::Gmp3_ParseMessage(m.bytes, record, kind), 0);
    EXPECT_EQ(kind, expectedKind);
    ASSERT_TRUE(std::holds_alternative<R>(record));
    // The parsed record must equal the original byte for byte over the whole struct.
    EXPECT_EQ(std::memcmp(&std::get<R>(record), &original, sizeof(R)), 0);
}

// Builds the record, checks the frame, the group content against the layout,
// and that the parser gives back the same record of the kind.
template <class R>
void ExpectMessage(std::size_t (*build)(std::span<uint8_t>, const R&), const R& r, const char* groupAndLength,
                   std::size_t content, const Layout& layout, int kind)
{
    const Built m = BuildOf(build, r);
    ExpectFrame(m, groupAndLength, content);
    // A failed ASSERT inside ExpectFrame returns only from ExpectFrame, so the caller stops here
    // rather than read a frame of the wrong size.
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(GroupHex(m, std::strlen(groupAndLength) / 2 - 3), layout.hex);
    ExpectRoundTrip(m, r, kind);
}

TEST(HandshakeBuild, InitRequest)
{
    // Content 190 = 24 (header) + 3+88 (DF41: 24+24+20+20) + 3+72 (DF6E: two items of 36); the
    // host nonce, item DFC10D, goes in DF41 rather than with the other init fields.
    ExpectMessage(kv::Gmp3_BuildInitRequest, MakeInitRequest(), "FF8A6081BE", 190,
                  Layout()
                      .Raw(kHeaderHex)
                      .Raw("DF4158").Item("DFC107", 20, 0x11).Item("DFC108", 20, 0x12)
                      .Item("DFC109", 16, 0x13).Item("DFC10D", 16, 0x15)
                      .Raw("DF6E48").Item("DFEF0B", 32, 0x14).Item("DFEF07", 32, 0x16),
                  kv::kKindInitRequest);
}

TEST(HandshakeBuild, InitResponse)
{
    // DF6E takes a bare two-byte length, 0D 40 = 3392 = 36 + 3078 + 262 + 5 + 6 + 5; the
    // certificate length 82 12 00 means 12*256 = 3072, and the BCD error code 00 42 stands for 42.
    ExpectMessage(kv::Gmp3_BuildInitResponse, MakeInitResponse(), "FF8E60820DB7", 3511,
                  Layout()
                      .Raw(kHeaderHex)
                      .Raw("DF4158").Item("DFC10A", 20, 0x26).Item("DFC10B", 20, 0x27)
                      .Item("DFC10C", 16, 0x28).Item("DFC10E", 16, 0x22)
                      .Raw("DF6E0D40").Item("DFEF0B", 32, 0x21)
                      .Raw("DFEF01821200" + ToHex(std::vector<uint8_t>(3072, 0x23)))
                      .Item("DFEF0C", 256, 0x24).Item("DFEF0D", 1, 0x25)
                      .Raw("DFEF06020042 DFEF090101"),
                  kv::kKindInitResponse);
}

TEST(HandshakeBuild, KeyRequest)
{
    // DF41 length 81 88 = 136, for six identity items; DF6E length 82 01 0B = 267, which is the
    // 262-byte public-key item plus the 5-byte one-byte item.
    ExpectMessage(kv::Gmp3_BuildKeyRequest, MakeKeyRequest(), "FF8A628201B4", 436,
                  Layout()
                      .Raw(kHeaderHex)
                      .Raw("DF418188").Item("DFC107", 20, 0x31).Item("DFC108", 20, 0x32)
                      .Item("DFC109", 16, 0x33).Item("DFC10A", 20, 0x34).Item("DFC10B", 20, 0x35)
                      .Item("DFC10C", 16, 0x36)
                      .Raw("DF6E82010B").Item("DFEF03", 256, 0x37).Raw("DFEF090101"),
                  kv::kKindKeyRequest);
}

TEST(HandshakeBuild, KeyResponse)
{
    // 564 = 24 + 5+535, where 535 is two 256-byte items of 262 each plus the 6-byte error code and
    // the 5-byte one-byte item.
    ExpectMessage(kv::Gmp3_BuildKeyResponse, MakeKeyResponse(), "FF8E62820234", 564,
                  Layout()
                      .Raw(kHeaderHex)
                      .Raw("DF6F820217").Item("DFEF03", 256, 0x41).Raw("DFEF06020000 DFEF090109")
                      .Item("DFEF0A", 256, 0x42),
                  kv::kKindKeyResponse);
}

TEST(HandshakeBuild, CloseRequest)
{
    ExpectMessage(kv::Gmp3_BuildCloseRequest, MakeCloseRequest(), "FF8A6381D0", 208,
                  Layout()
                      .Raw(kHeaderHex)
                      .Raw("DF418188").Item("DFC107", 20, 0x31).Item("DFC108", 20, 0x32)
                      .Item("DFC109", 16, 0x33).Item("DFC10A", 20, 0x34).Item("DFC10B", 20, 0x35)
                      .Item("DFC10C", 16, 0x36)
                      .Raw("DF6F29").Item("DFEF0E", 32, 0x51).Raw("DFEF090101"),
                  kv::kKindCloseRequest);
}

TEST(HandshakeBuild, CloseResponse)
{
    // 44 bytes of content need only a one-byte length; the error code 12 and close value 7 go out
    // as BCD 00 12 and 00 07.
    ExpectMessage(kv::Gmp3_BuildCloseResponse, MakeCloseResponse(), "FF8E632C", 44,
                  Layout().Raw(kHeaderHex).Raw("DF6F11 DFEF06020012 DFEF02020007 DFEF090101"),
                  kv::kKindCloseResponse);
}

TEST(HandshakeBuild, EchoRequestCarriesHhmm)
{
    // Date and time hold one time_t; the builder writes the local date 170414 and the local HHMM
    // 1405 as 00 14 05.
    kvtest::ScopedTimeZone zone("Europe/Istanbul");  // UTC+3 all year
    kv::EchoRequest r{};
    std::memcpy(r.head.terminal, kTerminal, 12);
    r.head.packetOrderNumber = 123;
    r.head.date = 1492167909;  // 2017-04-14 11:05:09 UTC, 14:05:09 local
    r.head.time = 1492167909;
    Fill(r.versionText, 0);
    Fill(r.kcv, 0x71);
    Fill(r.echoField, 0);
    const Built m = BuildOf(kv::Gmp3_BuildEchoRequest, r);
    ExpectFrame(m, "FF8A646B", 107);
    const auto layout = Layout()
                            .Raw("DF0215 DF820803000123 DF820903170414 DF820A03001405")
                            .Raw("DF6F50").Item("DFEF0B", 32, 0).Item("DFEF0E", 32, 0x71).Item("DFEF04", 4, 0);
    EXPECT_EQ(GroupHex(m, 1), layout.hex);

    kv::HandshakeRecord record;
    int kind = -1;
    ASSERT_EQ(kv::Gmp3_ParseMessage(m.bytes, record, kind), 0);
    EXPECT_EQ(kind, kv::kKindEchoRequest);
    const auto& parsed = std::get<kv::EchoRequest>(record);
    EXPECT_EQ(parsed.head.date, 170414);
    // The parsed time is HHMM, 1405, not the time_t that was sent.
    EXPECT_EQ(parsed.head.time, 1405);
    EXPECT_EQ(parsed.head.packetOrderNumber, 123);
    EXPECT_EQ(std::memcmp(parsed.kcv, r.kcv, 32), 0);
}

TEST(HandshakeBuild, EchoResponse)
{
    ExpectMessage(kv::Gmp3_BuildEchoResponse, MakeEchoResponse(), "FF8E6471", 113,
                  Layout()
                      .Raw(kHeaderHex)
                      .Raw("DF6F4C DFEF06020003").Item("DFEF0B", 32, 0x61).Item("DFEF0E", 32, 0x62)
                      .Item("DFEF04", 4, 0x63),
                  kv::kKindEchoResponse);
}

TEST(HandshakeBuild, TooSmallBufferGivesZero)
{
    std::array<uint8_t, 200> small{};
    // 200 bytes cannot hold either message, so the builders return 0 instead of a partial message.
    EXPECT_EQ(kv::Gmp3_BuildInitResponse(small, MakeInitResponse()), 0u);
    EXPECT_EQ(kv::Gmp3_BuildKeyRequest(small, MakeKeyRequest()), 0u);
}

// Parsing of messages changed by hand.
class HandshakeParse : public testing::Test {
protected:
    static int Parse(const std::vector<uint8_t>& m, kv::HandshakeRecord& record, int& kind)
    {
        return kv::Gmp3_ParseMessage(m, record, kind);
    }
    // The offset of the first occurrence of the bytes in the message.
    static std::size_t Find(const std::vector<uint8_t>& m, const std::string& hex)
    {
        const auto needle = Hex(hex);
        const auto it = std::search(m.begin(), m.end(), needle.begin(), needle.end());
        // A missing needle fails the test but still returns an offset, equal to the message size.
        EXPECT_NE(it, m.end()) << hex;
        return static_cast<std::size_t>(it - m.begin());
    }
};

TEST_F(HandshakeParse, CertificateLengthIsReadAsBcd)
{
    auto m = BuildOf(kv::Gmp3_BuildInitResponse, MakeInitResponse()).bytes;
    const std::size_t at = Find(m, "DFEF01821200");
    // at+3 holds 82, so at+4 is the high length byte; 0C 00 reads as 3072 just like 12 00.
    m[at + 4] = 0x0C;  // a register writes 82 0C 00
    kv::HandshakeRecord record;
    int kind = -1;
    ASSERT_EQ(Parse(m, record, kind), 0);
    const auto& r = std::get<kv::InitResponse>(record);
    EXPECT_EQ(r.certificate[0], 0x23);
    EXPECT_EQ(r.certificate[3071], 0x23);
    EXPECT_EQ(r.errorCode, 42);

    // 12 01 reads as 12*256+1 = 3073, one more than the 3072-byte field, so the message is
    // refused.
    m[at + 5] = 0x01;  // 12 01: 3073 bytes, longer than the field
    m[at + 4] = 0x12;
    EXPECT_EQ(Parse(m, record, kind), 1);
}

TEST_F(HandshakeParse, RefusedMessagesLeaveRecordAndKindAlone)
{
    const auto initReply = BuildOf(kv::Gmp3_BuildInitResponse, MakeInitResponse()).bytes;
    const auto echoReply = BuildOf(kv::Gmp3_BuildEchoResponse, MakeEchoResponse()).bytes;
    const auto keyRequest = BuildOf(kv::Gmp3_BuildKeyRequest, MakeKeyRequest()).bytes;

    auto wrongOpener = initReply;  // DF 6E 82 0D 40 is not an opener of the Init reply
    wrongOpener.insert(wrongOpener.begin() + static_cast<long>(Find(initReply, "DF6E0D40") + 2), 0x82);
    wrongOpener[1] = static_cast<uint8_t>(wrongOpener[1] + 1);

    auto answerGroup = echoReply;  // a command answer
    // Offsets 14 to 16 hold the group tag, so this turns FF 8E 64 into FF 8E 02.
    answerGroup[16] = 0x02;

    auto foreignItem = echoReply;  // DFEF0A is not an item of the echo reply
    foreignItem[Find(echoReply, "DFEF0E20") + 2] = 0x0A;

    auto longBrand = keyRequest;  // 21 bytes for a 20-byte field
    // at+3 is the length byte of the brand item, 0x14; 0x15 asks for 21 bytes.
    longBrand[Find(keyRequest, "DFC10714") + 3] = 0x15;

    auto longPublic = keyRequest;  // 257 bytes for a 256-byte field
    // at+5 is the low byte of the length 82 01 00, which becomes 01 01 = 257.
    longPublic[Find(keyRequest, "DFEF03820100") + 5] = 0x01;

    auto lenPastEnd = echoReply;  // LEN claims one byte more than was received
    // LEN normally counts size-3 bytes; adding 2 claims size-1, one more than the size-2 bytes
    // after the LEN field.
    lenPastEnd[1] = static_cast<uint8_t>(lenPastEnd[1] + 2);

    auto itemPastLen = echoReply;  // LEN shortened into the last item (DFEF04, 8 bytes)
    itemPastLen[1] = static_cast<uint8_t>(itemPastLen[1] - 2);

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"opener with another length byte", wrongOpener}, {"command answer group", answerGroup},
        {"item of another kind", foreignItem},            {"item longer than its field", longBrand},
        {"256-byte field given 257", longPublic},         {"LEN past the received bytes", lenPastEnd},
        {"item past LEN", itemPastLen},                   {"nothing", {}},
        {"header only", std::vector<uint8_t>(initReply.begin(), initReply.begin() + 17)},
    };
    for (const auto& c : cases) {
        // The record and kind are preset to values that no refused parse may overwrite.
        kv::HandshakeRecord record = MakeCloseResponse();
        int kind = 99;
        EXPECT_EQ(Parse(c.bytes, record, kind), 1) << c.name;
        EXPECT_EQ(kind, 99) << c.name;
        EXPECT_EQ(std::get<kv::CloseResponse>(record).closeValue, 7) << c.name;
    }
}

TEST_F(HandshakeParse, OddButValidForms)
{
    // Close value 7 from DFEF02 bytes 00 07.
    auto close = BuildOf(kv::Gmp3_BuildCloseResponse, MakeCloseResponse()).bytes;
    kv::HandshakeRecord record;
    int kind = -1;
    ASSERT_EQ(Parse(close, record, kind), 0);
    EXPECT_EQ(std::get<kv::CloseResponse>(record).closeValue, 7);

    // A header item whose length byte is not 03 is still read as three bytes.
    close[Find(close, "DF820803") + 3] = 0x05;
    ASSERT_EQ(Parse(close, record, kind), 0);
    EXPECT_EQ(std::get<kv::CloseResponse>(record).head.packetOrderNumber, 123);

    // A group with only the header: the kind, every other field zero.
    Buffer buf;
    // A hand-built key response: the start writes the group tag, the header is appended raw with
    // tag 0, and the finish fills in the lengths and the XOR byte.
    kv::Gmp3Writer msg(buf);
    kv::Gmp3_StartMessage(msg, kTerminal, kv::kTagKeyResponse);
    const auto header = Hex(kHeaderHex);
    kv::Gmp3_AppendItem(msg, 0, header.size(), header.data());
    const std::size_t n = kv::Gmp3_FinishMessage(msg, kv::kTagKeyResponse);
    ASSERT_EQ(Parse(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(n)), record, kind), 0);
    EXPECT_EQ(kind, kv::kKindKeyResponse);
    kv::KeyResponse expected{};
    Head(expected.head);
    // Every field beyond the head must come back zero.
    EXPECT_EQ(std::memcmp(&std::get<kv::KeyResponse>(record), &expected, sizeof expected), 0);
}

TEST_F(HandshakeParse, TruncatedAndMutatedMessagesNeverReadPastTheirBytes)
{
    const std::vector<std::vector<uint8_t>> messages = {
        BuildOf(kv::Gmp3_BuildInitRequest, MakeInitRequest()).bytes,
        BuildOf(kv::Gmp3_BuildInitResponse, MakeInitResponse()).bytes,
        BuildOf(kv::Gmp3_BuildKeyRequest, MakeKeyRequest()).bytes,
        BuildOf(kv::Gmp3_BuildKeyResponse, MakeKeyResponse()).bytes,
        BuildOf(kv::Gmp3_BuildCloseRequest, MakeCloseRequest()).bytes,
        BuildOf(kv::Gmp3_BuildCloseResponse, MakeCloseResponse()).bytes,
        BuildOf(kv::Gmp3_BuildEchoResponse, MakeEchoResponse()).bytes,
    };
    kv::HandshakeRecord record;
    int kind = -1;
    for (const auto& full : messages) {
        // Cut short with LEN unchanged: always refused. Cut short with LEN
        // adjusted: refused or parsed, never read past the copy (the sanitizers
        // watch the exactly-sized heap copies).
        for (std::size_t size = 0; size + 1 < full.size(); ++size) {
            const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
            EXPECT_EQ(kv::Gmp3_ParseMessage(cut, record, kind), 1) << size;
            if (size >= 2) {
                std::vector<uint8_t> relabelled = cut;
                // LEN is rewritten big-endian as the size minus its two bytes; these copies may
                // either parse or be refused.
                relabelled[0] = static_cast<uint8_t>((size - 2) >> 8);
                relabelled[1] = static_cast<uint8_t>(size - 2);
                kv::Gmp3_ParseMessage(relabelled, record, kind);
            }
        }
        // Random byte changes, the same every run.
        std::mt19937 random(static_cast<unsigned>(full.size()));
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> changed = full;
            // Rounds change one to four bytes in turn; only the absence of reads past the copy is
            // checked, not the result.
            for (int k = 0; k < 1 + round % 4; ++k)
                changed[random() % changed.size()] = static_cast<uint8_t>(random());
            kv::Gmp3_ParseMessage(changed, record, kind);
        }
    }
}

}  // namespace
