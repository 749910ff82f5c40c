// The two answers with items of their own: the payment result with its detail
// and the sale receipt details with payments and block numbers. Messages are
// written out by hand; the stand-in cipher is the identity, and refuses a
// value that begins with EE.
#include "answer_decoders.h"

#include <gtest/gtest.h>
#include <random>

#include "hex.h"

namespace {

using kvtest::Hex;

// Gives n zero bytes as hex text, two '0' digits per byte, so Zeros(16) is 32 characters that Hex
// reads back as 16 zero bytes.
std::string Zeros(std::size_t n)
{
    return std::string(2 * n, '0');
}

// Passed to the decoders as the decrypt function. It copies the ciphertext unchanged into
// plaintext. It returns false without touching plaintext when the first byte is 0xEE, which is how
// these tests make a secondary item fail. An empty ciphertext gives an empty plaintext.
bool StandInDecrypt(std::span<const uint8_t> ciphertext, std::vector<uint8_t>& plaintext)
{
    if (!ciphertext.empty() && ciphertext[0] == 0xEE)
        return false;
    plaintext.assign(ciphertext.begin(), ciphertext.end());
    return true;
}

// Keeps every trace call in order so tests can compare the exact sequence: Line texts one per
// entry, each Dump as its title with the bytes' hex appended, and all Print output joined into one
// string.
class RecordingTracer : public kv::DecodeTracer {
public:
    void Line(std::string_view text) override { lines.emplace_back(text); }
    void Dump(const char* title, std::span<const uint8_t> bytes) override
    {
        // A tag dump is therefore stored as " TAG : \nDFE104", the title and the hex with no
        // separator.
        dumps.push_back(std::string(title) + kvtest::ToHex(bytes.data(), bytes.size()));
    }
    void Print(std::string_view text) override { printed += text; }
    std::vector<std::string> lines;
    std::vector<std::string> dumps;
    std::string printed;
};

struct Answer {
    std::vector<uint8_t> message;  // exactly the bytes handed over: ASan sees any read past them
    // Offset just past the main data item's value, where the decoder starts looking for secondary
    // items.
    std::size_t mainItemEnd;
};

// A data item of `tag` holding `value`, followed by the further items.
Answer MakeAnswer(const char* tag, const std::string& valueHex, const std::string& followingHex)
{
    // The message is the fixed six-byte prefix, the three tag bytes, a one-byte length and the
    // value, then the following items. With tag "DF E1 02" and Zeros(16), the main item ends at 6
    // + 3 + 1 + 16 = 26, which becomes mainItemEnd.
    const std::vector<uint8_t> value = Hex(valueHex);
    std::vector<uint8_t> message = Hex(std::string("DF 82 0D 02 30 30 ") + tag);
    message.push_back(static_cast<uint8_t>(value.size()));
    message.insert(message.end(), value.begin(), value.end());
    // Taken before the following items are appended, so it marks only the end of the main item.
    const std::size_t end = message.size();
    const std::vector<uint8_t> following = Hex(followingHex);
    message.insert(message.end(), following.begin(), following.end());
    return {message, end};
}

struct Result {
    std::string json;
    kv::DecodeResult result;
};

// The writer's object is opened before decoding and closed after it, so json is a complete object.
// That is why the expectations carry their own braces. A null tracer means nothing is traced.
Result Decode(uint32_t tag, const std::string& plaintextHex, const Answer& answer, RecordingTracer* tracer = nullptr)
{
    kv::AnswerContext context;
    context.message = answer.message;
    context.mainItemEnd = answer.mainItemEnd;
    context.decrypt = StandInDecrypt;
    context.tracer = tracer;
    kv::JsonStringBuffer buffer;
    kv::JsonWriter writer(buffer);
    writer.StartObject();
    const std::vector<uint8_t> plaintext = Hex(plaintextHex);
    const kv::DecodeResult result = kv::DecodeAnswerPayload(tag, plaintext, context, writer);
    writer.EndObject();
    return {buffer.GetString(), result};
}

// Payment result ------------------------------------------------------------

const std::string kPaymentMain = "01 00 00 00 00 02 50 00 00 00 00 00 42";
// 27 bytes plus 18 zero bytes, 45 in all. The payment detail and the receipt header both begin
// with these bytes, and the expectations read them back as the date, time, numbers and totals in
// kDetailMembers.
const std::string kTotals =
    "15 06 17 14 30 00 12 00 03 00 00 00 00 18 00 00 00 00 01 00 00 00 00 00 01 00 00" + Zeros(18);
// No closing brace, so each test appends either "}" alone or "," plus the detail members.
const char* const kPaymentMembers = R"({"receipt status":1,"change":250,"receipt id":42)";
const char* const kDetailMembers =
    R"("date":150617,"time":1430,"receiptNo":12,"zNo":3,"totalVat":1800,"netTotal":10000,)"
    R"("paymentCash":10000,"paymentCCard":0,"paymentCredit":0,"paymentCurrency":0,"itemCount":3)";

TEST(PaymentResult, DetailRightAfterTheDataItemAddsElevenMembers)
{
    // The detail length 0x2E is 46, the 45 bytes of kTotals plus the count byte 03. The item after
    // it has length 0x20, holding 32 zero bytes.
    const Answer answer = MakeAnswer("DF E1 02", Zeros(16), "DF E1 04 2E " + kTotals + " 03 DF EF 0F 20" + Zeros(32));
    RecordingTracer tracer;
    const Result decoded = Decode(0xDFE102, kPaymentMain, answer, &tracer);
    EXPECT_EQ(decoded.json, std::string(kPaymentMembers) + "," + kDetailMembers + "}");
    EXPECT_FALSE(decoded.result.secondaryFailed);
    // Only the tag of the item right after the main item is dumped, and no lines are traced when
    // that item is the detail.
    EXPECT_EQ(tracer.dumps, std::vector<std::string>{" TAG : \nDFE104"});
    EXPECT_TRUE(tracer.lines.empty());
}

TEST(PaymentResult, WithoutDetailThreeMembers)
{
    RecordingTracer tracer;
    const Answer answer = MakeAnswer("DF E1 02", Zeros(16), "DF EF 0F 20" + Zeros(32));
    const Result decoded = Decode(0xDFE102, kPaymentMain, answer, &tracer);
    EXPECT_EQ(decoded.json, std::string(kPaymentMembers) + "}");
    // When the item after the main one is some other tag, "No detail tag" is traced, that tag is
    // dumped and the detail members are left out.
    EXPECT_EQ(tracer.lines, std::vector<std::string>{"No detail tag"});
    EXPECT_EQ(tracer.dumps, (std::vector<std::string>{" TAG : \nDFEF0F", "payment item details 00"}));
}

TEST(PaymentResult, DetailElsewhereDoesNotCount)
{
    // The detail counts only directly after the main item. The same detail placed after the
    // 0xDFEF0F item adds nothing.
    const Answer answer = MakeAnswer("DF E1 02", Zeros(16), "DF EF 0F 20" + Zeros(32) + "DF E1 04 2E " + kTotals + "03");
    EXPECT_EQ(Decode(0xDFE102, kPaymentMain, answer).json, std::string(kPaymentMembers) + "}");
}

TEST(PaymentResult, BrokenDetailKeepsThePaymentAndFlagsTheCryptoFailure)
{
    const struct {
        const char* name;
        std::string following;
    } cases[] = {
        {"undecryptable", "DF E1 04 2E EE" + Zeros(45)},
        {"length past the message", "DF E1 04 2E " + Zeros(10)},
        {"two-byte length cut off", "DF E1 04 82 01"},
        {"tag cut off", "DF E1"},
    };
    for (const auto& c : cases) {
        const Answer answer = MakeAnswer("DF E1 02", Zeros(16), c.following);
        const Result decoded = Decode(0xDFE102, kPaymentMain, answer);
        EXPECT_EQ(decoded.json, std::string(kPaymentMembers) + "}") << c.name;
        // A detail whose value fails to decrypt, whose length runs past the message or whose
        // long-form length is cut off sets secondaryFailed. A cut-off tag is not taken for a
        // detail at all, so it flags nothing; the payment members stay in every case.
        EXPECT_EQ(decoded.result.secondaryFailed, std::string(c.name) != "tag cut off") << c.name;
    }
}

TEST(PaymentResult, LongFormLengthOfTheDetail)
{
    // 0x81 introduces a one-byte length and 0x82 a two-byte length. "81 2E" and "82 00 2E" both
    // give 46, the same as the short form.
    const Answer answer = MakeAnswer("DF E1 02", Zeros(16), "DF E1 04 81 2E " + kTotals + " 03");
    EXPECT_EQ(Decode(0xDFE102, kPaymentMain, answer).json, std::string(kPaymentMembers) + "," + kDetailMembers + "}");
    const Answer twoByteLength = MakeAnswer("DF E1 02", Zeros(16), "DF E1 04 82 00 2E " + kTotals + " 03");
    EXPECT_EQ(Decode(0xDFE102, kPaymentMain, twoByteLength).json,
              std::string(kPaymentMembers) + "," + kDetailMembers + "}");
}

TEST(PaymentResult, MainItemEndOutsideTheMessageReadsNothingMore)
{
    Answer answer = MakeAnswer("DF E1 02", Zeros(16), "");
    // A mainItemEnd 100 bytes past the message must make the decoder look for no secondary items
    // and still write the payment members.
    answer.mainItemEnd = answer.message.size() + 100;
    EXPECT_EQ(Decode(0xDFE102, kPaymentMain, answer).json, std::string(kPaymentMembers) + "}");
}

// Sale receipt details --------------------------------------------------------

std::string Header(int totalItems)
{
    // Two digits plus the terminating NUL.
    char count[3];
    // The count is printed in decimal and then read as hex, so Header(12) puts a byte with the
    // digits 12. The expected JSON reads it back as totalItemCount 12.
    std::snprintf(count, sizeof count, "%02d", totalItems);
    return kTotals + count;
}

// Item k: "ELMA", qty 1.0000, price k + 1, section 1, discount k.
std::string Items(int first, int count)
{
    // Each item is 52 bytes: 4 text bytes, 20 zeros, 22 number bytes and 6 zeros. Price and
    // discount each take two bytes of two decimal digits, so k = 29 gives price "00 30" and
    // discount "00 29".
    std::string hex;
    for (int k = first; k < first + count; ++k) {
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, "00 00 00 01 00 00 00 00 00 00 %02d %02d 01 00 00 00 00 00 00 00 %02d %02d",
                      (k + 1) / 100, (k + 1) % 100, k / 100, k % 100);
        hex += "45 4C 4D 41" + Zeros(20) + numbers + Zeros(6);
    }
    return hex;
}

std::string ItemJson(int k)
{
    // qty appears as 10000 because the item's quantity 1.0000 is written as a scaled integer.
    return R"({"descr":"ELMA","qty":10000,"price":)" + std::to_string(k + 1) +
           R"(,"section":1,"plu":0,"discount":)" + std::to_string(k) + R"(,"surcharge":0})";
}

// What an item that is counted but not fully sent decodes to: every field empty or zero.
const char* const kZeroItem = R"({"descr":"","qty":0,"price":0,"section":0,"plu":0,"discount":0,"surcharge":0})";

std::string ItemsJson(int first, int count)
{
    std::string json;
    for (int k = first; k < first + count; ++k)
        json += (json.empty() ? "" : ",") + ItemJson(k);
    return json;
}

// Opens the object and stops before totalItemCount, which each test appends with its own count.
const char* const kHeaderMembers =
    R"({"date":150617,"time":1430,"receiptNo":12,"zNo":3,"totalVat":1800,"netTotal":10000,)"
    R"("paymentCash":10000,"paymentCCard":0,"paymentCredit":0,"paymentCurrency":0,)";

TEST(ReceiptDetails, WithoutBlockItemListsTheTotal)
{
    RecordingTracer tracer;
    const Answer answer = MakeAnswer("DF E1 0B", Zeros(16), "DF EF 0F 20" + Zeros(32));
    const Result decoded = Decode(0xDFE10B, Header(12) + Items(0, 12), answer, &tracer);
    // Without a block item, blockCount is 1, currentBlock is left out and itemCount equals the
    // header's total.
    EXPECT_EQ(decoded.json, std::string(kHeaderMembers) + R"("totalItemCount":12,"blockCount":1,"itemCount":12,)" +
                                R"("Items":[)" + ItemsJson(0, 12) + R"(],"paymentItemCount":0})");
    EXPECT_EQ(tracer.lines, (std::vector<std::string>{"until 12\n", "block does not exist\n"}));
    EXPECT_EQ(tracer.dumps, (std::vector<std::string>{"payment item count array 00", "block info 00"}));
}

TEST(ReceiptDetails, BlockNumbersDecideTheItemCount)
{
    // The expected counts fit 30 items for each earlier block. The last of two blocks of 45 gives
    // 45 - 30 = 15, and the first gives 30. The third of three blocks of 40 gives 40 - 60 = -20
    // with an empty Items array. Block 0 gives itemCount 0 and no Items member.
    const struct {
        int blocks, current, total, itemsSent;
        std::string expected;  // from "blockCount" on
    } cases[] = {
        {2, 2, 45, 15, R"("blockCount":2,"currentBlock":2,"itemCount":15,"Items":[)" + ItemsJson(0, 15) + "]"},
        {2, 1, 45, 30, R"("blockCount":2,"currentBlock":1,"itemCount":30,"Items":[)" + ItemsJson(0, 30) + "]"},
        {3, 3, 40, 0, R"("blockCount":3,"currentBlock":3,"itemCount":-20,"Items":[])"},
        {3, 0, 40, 0, R"("blockCount":3,"currentBlock":0,"itemCount":0)"},
    };
    for (const auto& c : cases) {
        char block[8];
        // Five characters plus NUL. Each number is printed as two decimal digits that become one
        // byte.
        std::snprintf(block, sizeof block, "%02d %02d", c.blocks, c.current);
        // The block item has length 2: the block count, then the current block.
        const Answer answer = MakeAnswer("DF E1 0B", Zeros(16), std::string("DF E1 20 02 ") + block);
        const Result decoded = Decode(0xDFE10B, Header(c.total) + Items(0, c.itemsSent), answer);
        EXPECT_EQ(decoded.json, std::string(kHeaderMembers) + R"("totalItemCount":)" + std::to_string(c.total) + "," +
                                    c.expected + R"(,"paymentItemCount":0})")
            << c.blocks << "/" << c.current;
    }
}

TEST(ReceiptDetails, PaymentsFromTheirOwnItem)
{
    // Count byte 02 and two entries of 29 bytes each (13 number bytes plus 16 text bytes), so the
    // item is 59 = 0x3B bytes, the length on the next line.
    const std::string payments = "02  01 00 00 00 00 00 01 00 00 00 00 50 00 4E 41 4B 49 54" + Zeros(11) +
                                 "  03 00 00 00 00 00 02 00 00 00 00 50 00 4B 41 52 54" + Zeros(12);
    // The payment item comes before the block item, so the two are found in either order after the
    // main item.
    const Answer answer = MakeAnswer("DF E1 0B", Zeros(16), "DF E1 0F 3B " + payments + " DF E1 20 02 01 01");
    RecordingTracer tracer;
    const Result decoded = Decode(0xDFE10B, Header(1) + Items(0, 1), answer, &tracer);
    EXPECT_EQ(decoded.json, std::string(kHeaderMembers) +
                                R"("totalItemCount":1,"blockCount":1,"currentBlock":1,"itemCount":1,"Items":[)" +
                                ItemJson(0) + R"(],"paymentItemCount":2,"paymentDetail":[)" +
                                R"({"type":1,"operatorId":1,"amount":5000,"descr":"NAKIT"},)" +
                                R"({"type":3,"operatorId":2,"amount":5000,"descr":"KART"}]})");
    EXPECT_EQ(tracer.lines, (std::vector<std::string>{"until 1\n", "block exist\n", "block size 2"}));
    EXPECT_EQ(tracer.dumps, std::vector<std::string>{"block alanı0101"});
    // The decoder prints the finished JSON after a "DETAILS : " heading once all items are read.
    EXPECT_EQ(tracer.printed, "\n\n\nDETAILS : \n" + decoded.json + "\n");
    // Handing SaleReceiptDetailsToJson the three plaintexts directly (receipt, payments, block
    // bytes) must give the same JSON as decoding the whole message.
    EXPECT_EQ(kv::SaleReceiptDetailsToJson(Hex(Header(1) + Items(0, 1)), Hex(payments), Hex("01 01")), decoded.json);
}

// The register's counts stay as it sent them; the entries stop at the room
// (30 items, 8 payments), and entries it counted but did not send read as zeros.
TEST(ReceiptDetails, OversizedCountsStayInsideTheRoom)
{
    // Count byte 99 and 12 entries of 29 bytes, 1 + 348 = 349 = 0x15D bytes. That needs the
    // two-byte length "82 01 5D".
    std::string payments = "99";
    for (int j = 0; j < 12; ++j)
        payments += "01 00 00 00 00 00 01 00 00 00 00 00 01" + Zeros(16);
    const Answer answer = MakeAnswer("DF E1 0B", Zeros(16), "DF E1 0F 82 01 5D " + payments);
    ASSERT_EQ(Hex(payments).size(), 0x15Du);
    // 99 items counted and 35 sent. Only 30 reach Items, and entry 29 with price 30 shows they are
    // the first 30 sent.
    const Result decoded = Decode(0xDFE10B, Header(99) + Items(0, 35), answer);
    rapidjson::Document reply;
    reply.Parse(decoded.json.c_str());
    ASSERT_TRUE(reply.IsObject()) << decoded.json;
    EXPECT_EQ(reply["itemCount"].GetInt(), 99);
    ASSERT_EQ(reply["Items"].Size(), 30u);
    EXPECT_EQ(reply["Items"][29]["price"].GetInt(), 30);
    EXPECT_EQ(reply["paymentItemCount"].GetInt(), 99);
    // Of the 12 payments sent, 8 are kept, while paymentItemCount keeps the 99 the register sent.
    ASSERT_EQ(reply["paymentDetail"].Size(), 8u);
    EXPECT_EQ(reply["paymentDetail"][7]["amount"].GetInt(), 1);

    // Five counted, three sent, the third one cut short.
    std::vector<uint8_t> cutBytes = Hex(Header(5) + Items(0, 3));
    // The 46-byte header (45 bytes plus the count) and two whole 52-byte items, then 40 bytes of
    // the third. The cut third item and the two never sent read as kZeroItem.
    cutBytes.resize(46 + 52 * 2 + 40);
    const std::string cut = kvtest::ToHex(cutBytes);
    // Empty following bytes: no block item and no payment item.
    const Result shortOne = Decode(0xDFE10B, cut, MakeAnswer("DF E1 0B", Zeros(16), ""));
    EXPECT_EQ(shortOne.json, std::string(kHeaderMembers) + R"("totalItemCount":5,"blockCount":1,"itemCount":5,)" +
                                 R"("Items":[)" + ItemsJson(0, 2) + "," + kZeroItem + "," + kZeroItem + "," +
                                 kZeroItem + R"(],"paymentItemCount":0})");
}

TEST(ReceiptDetails, UndecryptableItemsReadAsZeroAndFlagTheFailure)
{
    // The payment item (0x1E = 30 bytes) and the block value both begin with EE, so both decrypts
    // refuse. The failure is flagged, paymentItemCount is 0, blockCount falls back to 1 and the
    // items still come from the main plaintext.
    const Answer answer = MakeAnswer("DF E1 0B", Zeros(16), "DF E1 0F 1E EE" + Zeros(29) + " DF E1 20 02 EE 01");
    const Result decoded = Decode(0xDFE10B, Header(1) + Items(0, 1), answer);
    EXPECT_TRUE(decoded.result.secondaryFailed);
    EXPECT_EQ(decoded.json, std::string(kHeaderMembers) + R"("totalItemCount":1,"blockCount":1,"itemCount":1,)" +
                                R"("Items":[)" + ItemJson(0) + R"(],"paymentItemCount":0})");
}

// Bytes that look like the secondary tags inside the main ciphertext or before
// it are not items: the search starts after the main data item.
TEST(ReceiptDetails, TagsInsideTheMainItemAreNotSecondaryItems)
{
    // The main value is 16 bytes that hold a block item and a payment item byte for byte.
    const Answer answer = MakeAnswer("DF E1 0B", "DF E1 20 02 05 05 DF E1 0F 01 09" + Zeros(5), "");
    const Result decoded = Decode(0xDFE10B, Header(2) + Items(0, 2), answer);
    EXPECT_EQ(decoded.json, std::string(kHeaderMembers) + R"("totalItemCount":2,"blockCount":1,"itemCount":2,)" +
                                R"("Items":[)" + ItemsJson(0, 2) + R"(],"paymentItemCount":0})");
    EXPECT_FALSE(decoded.result.secondaryFailed);
}

// The secondary items' own values (ciphertexts) and the HMAC may hold the
// bytes of a secondary tag by chance: such bytes are not items.
TEST(ReceiptDetails, TagsInsideOtherItemsAreNotItems)
{
    // One payment whose text holds the bytes of a block item claiming 9 of 9.
    const std::string payments = "01  01 00 00 00 00 00 01 00 00 00 00 50 00 DF E1 20 02 09 09" + Zeros(10);
    // The payment item length 0x1E is 30 = 1 + 13 + 6 + 10. A search that stepped into that value
    // would find a block claiming 9 of 9.
    const struct {
        const char* name;
        std::string following;
        int blockCount, currentBlock, paymentCount;
    } cases[] = {
        {"block tag inside the payments", "DF E1 0F 1E " + payments + " DF E1 20 02 01 01", 1, 1, 1},
        {"payments tag inside the HMAC", "DF EF 0F 20 DF E1 0F 1E 01" + Zeros(28), 0, 0, 0},
        {"block tag inside an unknown item", "DF E1 AA 06 DF E1 20 02 09 09 DF E1 20 02 02 01", 2, 1, 0},
    };
    for (const auto& c : cases) {
        const Answer answer = MakeAnswer("DF E1 0B", Zeros(16), c.following);
        const Result decoded = Decode(0xDFE10B, Header(1) + Items(0, 1), answer);
        rapidjson::Document reply;
        reply.Parse(decoded.json.c_str());
        ASSERT_TRUE(reply.IsObject()) << c.name << ": " << decoded.json;
        // A blockCount of 0 in the table means no block item should be found, which the decoder
        // reports as 1.
        EXPECT_EQ(reply["blockCount"].GetInt(), c.blockCount == 0 ? 1 : c.blockCount) << c.name;
        // A missing currentBlock member is compared as 0.
        EXPECT_EQ(reply.HasMember("currentBlock") ? reply["currentBlock"].GetInt() : 0, c.currentBlock) << c.name;
        EXPECT_EQ(reply["itemCount"].GetInt(), 1) << c.name;
        EXPECT_EQ(reply["paymentItemCount"].GetInt(), c.paymentCount) << c.name;
        EXPECT_FALSE(decoded.result.secondaryFailed) << c.name;
    }
}

TEST(AnswerItems, FoundOutsideTheValuesOfBinaryItems)
{
    // Offsets: 0xDFE105 at 1 has a 3-byte value at 5 to 7, 0xDFEF0F at 8 has a 2-byte value at 12
    // to 13, 0xDFE10F at 15 has a 1-byte value at 19, and another 0xDFE10F sits at 20.
    const auto bytes = Hex("00 DF E1 05 03 DF EF 0F  DF EF 0F 02 DF E1 0F  DF E1 0F 01 00  DF E1 0F");
    EXPECT_EQ(kv::FindItem(bytes, 0, 0xDFEF0F), 8u);
    EXPECT_EQ(kv::FindItem(bytes, 0, 0xDFE10F), 15u);
    // With a last argument of 2, the two-byte tag 0xDFE1 is matched at offset 1.
    EXPECT_EQ(kv::FindItem(bytes, 0, 0xDFE1, 2), 1u);
    EXPECT_EQ(kv::FindItem(bytes, 16, 0xDFE10F), 20u) << "a search may start inside a value";
    EXPECT_EQ(kv::FindItem(bytes, 0, 0xDF820D), std::string::npos);
    // A length that runs past the bytes steps over nothing.
    EXPECT_EQ(kv::FindItem(Hex("DF E1 05 09 DF EF 0F"), 0, 0xDFEF0F), 4u);
    // The item is found even though its two-byte length is cut off.
    EXPECT_EQ(kv::FindItem(Hex("DF E1 05 82 01"), 0, 0xDFE105), 0u);
    EXPECT_EQ(kv::FindItem(Hex("DF E1"), 0, 0xDFE105), std::string::npos);
    // A start past the end of the bytes finds nothing.
    EXPECT_EQ(kv::FindItem(Hex("DF E1 05"), 9, 0xDFE105), std::string::npos);
}

TEST(ReceiptDetails, NoDecryptFunctionCountsAsAFailure)
{
    // A block item is present but no decrypt function is set, and that alone is reported as a
    // secondary failure.
    const Answer answer = MakeAnswer("DF E1 0B", Zeros(16), "DF E1 20 02 02 01");
    kv::AnswerContext context;
    context.message = answer.message;
    context.mainItemEnd = answer.mainItemEnd;
    kv::JsonStringBuffer buffer;
    kv::JsonWriter writer(buffer);
    writer.StartObject();
    const std::vector<uint8_t> plaintext = Hex(Header(0));
    EXPECT_TRUE(kv::DecodeAnswerPayload(0xDFE10B, plaintext, context, writer).secondaryFailed);
}

// Whatever bytes a register sends, every decoder stays inside the plaintext
// and the message (the sanitizer build checks) and writes well-formed JSON.
TEST(AnswerDecoders, AnyBytesGiveWellFormedMembers)
{
    // The answer tags covered, each decoded from random plaintexts in every round.
    const uint32_t tags[] = {0xDFE102, 0xDFE105, 0xDFE109, 0xDFE10A, 0xDFE10B, 0xDFE121, 0xDFE122, 0xDFE123,
                             0xDFE124, 0xDFE125, 0xDFE126, 0xDFE127, 0xDFE131, 0xDFE132, 0xDFE158, 0xDFE159,
                             0xDFE163, 0xDFE170};
    const std::vector<uint8_t> markers[] = {Hex("DF E1 04"), Hex("DF E1 0F"), Hex("DF E1 20"), Hex("81"), Hex("82")};
    // A fixed seed keeps every run's bytes the same, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        for (uint32_t tag : tags) {
            std::vector<uint8_t> plaintext(random() % 900);
            for (uint8_t& b : plaintext)
                b = static_cast<uint8_t>(random());
            // For 0xDFE170, the first plaintext byte is kept within 0x10 to 0x23.
            if (tag == 0xDFE170 && !plaintext.empty())
                plaintext[0] = static_cast<uint8_t>(0x10 + random() % 0x14);
            std::vector<uint8_t> message(random() % 120);
            for (uint8_t& b : message)
                b = static_cast<uint8_t>(random() % 4 ? random() : 0x81 + random() % 2);
            // Up to three tag or length markers are written at random offsets, cut short at the
            // end of the message.
            for (int k = 0; k < 3 && !message.empty(); ++k) {
                const std::vector<uint8_t>& marker = markers[random() % 5];
                const std::size_t at = random() % message.size();
                for (std::size_t i = 0; i < marker.size() && at + i < message.size(); ++i)
                    message[at + i] = marker[i];
            }
            kv::AnswerContext context;
            context.message = message;
            // mainItemEnd ranges from 0 to size + 1, so it can point past the message.
            context.mainItemEnd = message.empty() ? 0 : random() % (message.size() + 2);
            context.decrypt = StandInDecrypt;
            kv::JsonStringBuffer buffer;
            kv::JsonWriter writer(buffer);
            writer.StartObject();
            kv::DecodeAnswerPayload(tag, plaintext, context, writer);
            writer.EndObject();
            rapidjson::Document reply;
            reply.Parse(buffer.GetString(), buffer.GetSize());
            // Only well-formedness is checked, not the decoded values.
            ASSERT_FALSE(reply.HasParseError()) << std::hex << tag << " " << buffer.GetString();
        }
    }
}

}  // namespace
