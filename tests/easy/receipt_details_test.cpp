// A finished receipt read back in one or two blocks, its integer variant,
// receipt ids and their numbers, and the version texts.
#include <cstring>
#include <string>

#include "export_cases.h"
#include "receipt_numbers.h"
#include "scaled_numbers.h"

namespace {

using kvtest::Capture;
using kvtest::ExportTest;
using kvtest::kTerminal;
using kvtest::RefusalTest;

// The case lambdas capture nothing, so they read into these file-scope records.
TSaleReceiptDetails details;
cs_sale_receipt_details csDetails;
char* text;

// A receipt id is the Z number times 4096 plus the receipt number: 3 and 5 give 5 * 4096 + 3 =
// 20483, and 4095 and 4095 give 16777215; each read starts with block 1, and the version read
// sends no data.
const kvtest::ExportCase kDetailsExports[] = {
    {"Details", [](const char* t) { return KV_get_sale_receipt_details(t, 4097, &details); },
     kv::CommandType::ReceiptDetails, R"({"receiptId":4097,"blockNo":1})", 10000, 65536},
    {"CsDetails", [](const char* t) { return CS_KV_get_sale_receipt_details(t, 4097, &csDetails); },
     kv::CommandType::ReceiptDetails, R"({"receiptId":4097,"blockNo":1})", 10000, 65536},
    {"DetailsByNumbers", [](const char* t) { return KV_get_sale_receipt_details_with_receipt_zno(t, 3, 5, &details); },
     kv::CommandType::ReceiptDetails, R"({"receiptId":20483,"blockNo":1})", 10000, 65536},
    {"CsDetailsByNumbers",
     [](const char* t) { return CS_KV_get_sale_receipt_details_with_receipt_zno(t, 4095, 4095, &csDetails); },
     kv::CommandType::ReceiptDetails, R"({"receiptId":16777215,"blockNo":1})", 10000, 65536},
    {"SoftwareVersion", [](const char* t) { return KV_get_okc_software_version(t, &text); },
     kv::CommandType::ReadVersion, ""},
};
KV_EXPORT_CASES(Details, kDetailsExports);

// Receipt and Z numbers must lie in 0..4095, so 4096 or a negative number is refused as invalid,
// while a negative id or a missing out-pointer gives -1.
const kvtest::RefusalCase kDetailsRefusals[] = {
    {"NoDetailsRecord", [](const char* t) { return KV_get_sale_receipt_details(t, 1, nullptr); }, -1},
    {"DetailsOfNegativeId", [](const char* t) { return KV_get_sale_receipt_details(t, -1, &details); }, -1},
    {"NoCsDetailsRecord", [](const char* t) { return CS_KV_get_sale_receipt_details(t, 1, nullptr); }, -1},
    {"ReceiptNumber4096",
     [](const char* t) { return KV_get_sale_receipt_details_with_receipt_zno(t, 4096, 1, &details); },
     KV_INVALID_SALE_RECEIPT_NO_OR_ZNO},
    {"ZNumber4096",
     [](const char* t) { return CS_KV_get_sale_receipt_details_with_receipt_zno(t, 1, 4096, &csDetails); },
     KV_INVALID_SALE_RECEIPT_NO_OR_ZNO},
    {"NegativeReceiptNumber",
     [](const char* t) { return KV_get_sale_receipt_details_with_receipt_zno(t, -1, 1, &details); },
     KV_INVALID_SALE_RECEIPT_NO_OR_ZNO},
    {"NoVersionPointer", [](const char* t) { return KV_get_okc_software_version(t, nullptr); }, -1},
};
KV_REFUSAL_CASES(Details, kDetailsRefusals);

constexpr const char* kTail = R"("terminal Seri no":"QR0000000001","status":0,"response":"OK"})";

// One block of a receipt of `total` items, this block holding items
// first..first+count-1 (named ITEM <n>, qty 1.5, price 2.25, section n % 8 + 1).
std::string Block(int current, int blocks, int first, int count, int total)
{
    // Items are separated by commas only after the first; quantities are ten-thousandths and
    // prices hundredths, so 15000 reads as 1.5 and 225 as 2.25.
    std::string items;
    for (int n = first; n < first + count; ++n) {
        items += (n > first ? "," : "") + std::string(R"({"descr":"ITEM )") + std::to_string(n) +
                 R"(","qty":15000,"price":225,"section":)" + std::to_string(n % 8 + 1) +
                 R"(,"plu":0,"discount":0,"surcharge":0})";
    }
    // Only the block numbers, this block's item count and its items change between blocks; the
    // totals stay the same.
    return R"({"blockCount":)" + std::to_string(blocks) + R"(,"currentBlock":)" + std::to_string(current) +
           R"(,"itemCount":)" + std::to_string(count) +
           R"(,"date":260131,"time":2359,"receiptNo":1,"zNo":1,"totalVat":1500,"netTotal":10125,)"
           R"("paymentCash":10125,"paymentCCard":0,"paymentCredit":0,"paymentCurrency":0,"totalItemCount":)" +
           std::to_string(total) + R"(,"Items":[)" + items +
           R"(],"paymentItemCount":1,"paymentDetail":[{"descr":"NAKİT","type":1,"operatorId":1,"amount":10125}],)" +
           kTail;
}

// A block's answer without its "paymentCurrency" member.
std::string WithoutCurrency(std::string reply)
{
    const std::string member = R"("paymentCurrency":0,)";
    // If the member is absent, find returns npos and erase throws std::out_of_range, so the reply
    // must contain it.
    return reply.erase(reply.find(member), member.size());
}

class DetailsTest : public kvtest::EasyTest {
protected:
    DetailsTest()
    {
        StartWith();
        // The 0x5A fill shows which fields a read writes and whether a failure clears them.
        std::memset(&details, 0x5A, sizeof details);
    }
    // Reads into the shared record and keeps the printed output.
    int Read(int32_t receiptId = 4097)
    {
        int result = 0;
        printed = Capture([&] { result = KV_get_sale_receipt_details(kTerminal, receiptId, &details); });
        return result;
    }
    kvtest::Printed printed;
};

TEST_F(DetailsTest, FortyFiveItemsComeInTwoBlocks)
{
    // The first block holds items 0 to 29 and the second 30 to 44; the reader asks for block 2 on
    // its own.
    transport->replies.push_back(Block(1, 2, 0, 30, 45));
    transport->replies.push_back(Block(2, 2, 30, 15, 45));
    EXPECT_EQ(Read(), 0);
    ASSERT_EQ(transport->commands.size(), 2u);
    EXPECT_EQ(transport->commands[1].data, R"({"receiptId":4097,"blockNo":2})");
    EXPECT_EQ(details.item_count, 45);
    EXPECT_STREQ(details.items[29].descr, "ITEM 29");
    EXPECT_STREQ(details.items[30].descr, "ITEM 30");
    EXPECT_STREQ(details.items[44].descr, "ITEM 44");
    EXPECT_DOUBLE_EQ(kvtest::Read(details.items[44].qty), 1.5);
    EXPECT_EQ(details.items[44].section, 44 % 8 + 1);
    // The entry after the last item is zeroed instead of holding the fill.
    EXPECT_TRUE(kvtest::AllZero(details.items[45]));
    EXPECT_EQ(details.payment_item_count, 1);
    EXPECT_DOUBLE_EQ(kvtest::Read(details.payment_details[0].amount), 101.25);
    EXPECT_DOUBLE_EQ(kvtest::Read(details.net_total), 101.25);
    EXPECT_EQ(details.timestamp, kv::easy::yymmdd_hhmm_to_time_t(260131, 2359));
    // The raw reply is printed on standard error.
    EXPECT_EQ(printed.err.rfind("KV_get_sale_receipt_details JSON RESPONSE: {", 0), 0u);
}

TEST_F(DetailsTest, OneBlockIsReadWithOneCommand)
{
    struct Case {
        int current, blocks;
        bool filled;
    };
    // A single block numbered 0 or 1 of 1 is filled, block 0 of 3 leaves the record all zero, and
    // each case sends exactly one command.
    for (const Case c : {Case{0, 1, true}, Case{1, 1, true}, Case{0, 3, false}}) {
        transport->commands.clear();
        std::memset(&details, 0x5A, sizeof details);
        transport->replies.push_back(Block(c.current, c.blocks, 0, 3, 3));
        EXPECT_EQ(Read(), 0);
        EXPECT_EQ(transport->commands.size(), 1u);
        EXPECT_EQ(details.item_count, c.filled ? 3 : 0) << c.current << "/" << c.blocks;
        if (!c.filled) {
            EXPECT_TRUE(kvtest::AllZero(details));
        }
    }
}

TEST_F(DetailsTest, AFailureIsTheReadersResult)
{
    // Status 60 becomes -60, and the record is zeroed.
    transport->replies.push_back(R"({"terminal Seri no":"QR0000000001","status":60,"response":"Kayıt yok"})");
    EXPECT_EQ(Read(), -60);
    EXPECT_TRUE(kvtest::AllZero(details));
    transport->replies.push_back(std::string(R"({"blockCount":1,"currentBlock":1,)") + kTail);
    EXPECT_LT(Read(), -1) << "minus the members missing";
    EXPECT_TRUE(kvtest::AllZero(details));
}

// A member missing: the one block's answer is kept as far as it came, without
// its time value; a first block of two is not, and no second is asked for.
TEST_F(DetailsTest, AOneBlockAnswerLackingAMemberIsKeptAsFarAsItCame)
{
    // Without paymentCurrency the one block returns -1 yet keeps its items, totals and payment
    // descriptions; only the timestamp stays 0.
    transport->replies.push_back(WithoutCurrency(Block(1, 1, 0, 3, 3)));
    EXPECT_EQ(Read(), -1);
    EXPECT_EQ(details.item_count, 3);
    EXPECT_DOUBLE_EQ(kvtest::Read(details.net_total), 101.25);
    EXPECT_STREQ(details.payment_details[0].descr, "NAKİT");
    EXPECT_EQ(details.timestamp, 0);

    // The same gap in the first of two blocks zeroes the record; the count of 2 covers both reads,
    // so this read sent one command and never asked for block 2.
    transport->replies.push_back(WithoutCurrency(Block(1, 2, 0, 30, 45)));
    EXPECT_EQ(Read(), -1);
    EXPECT_TRUE(kvtest::AllZero(details));
    EXPECT_EQ(transport->commands.size(), 2u);
}

TEST_F(DetailsTest, TheIntegerVariantConverts)
{
    transport->replies.push_back(Block(1, 1, 0, 2, 2));
    int result = -9;
    Capture([&] { result = CS_KV_get_sale_receipt_details(kTerminal, 4097, &csDetails); });
    EXPECT_EQ(result, 0);
    // The integer variant keeps the scaled numbers: qty 15000 and price 225 rather than 1.5 and
    // 2.25.
    EXPECT_EQ(csDetails.items[1].qty, 15000);
    EXPECT_EQ(csDetails.items[1].price, 225);
    EXPECT_STREQ(csDetails.items[1].descr, "ITEM 1");
    EXPECT_EQ(csDetails.net_total, 10125);
    EXPECT_EQ(csDetails.payment_details[0].amount, 10125);
    EXPECT_STREQ(csDetails.payment_details[0].descr, "NAKİT");
    EXPECT_TRUE(kvtest::AllZero(csDetails.items[2]));
    transport->replies.push_back(R"({"terminal Seri no":"QR0000000001","status":60,"response":"Kayıt yok"})");
    Capture([&] { result = CS_KV_get_sale_receipt_details(kTerminal, 4097, &csDetails); });
    EXPECT_EQ(result, -60);
    // A failure zeroes the integer record too.
    EXPECT_TRUE(kvtest::AllZero(csDetails));
}

TEST_F(DetailsTest, ReceiptIdsAndTheirNumbers)
{
    int32_t id = 0;
    // 4095 and 4095 fill 24 bits, 0xFFFFFF; 4096 is refused, and an unknown terminal is refused as
    // not found.
    EXPECT_EQ(kv::easy::receipt_id_from_numbers(kTerminal, 4095, 4095, id), 0);
    EXPECT_EQ(id, 0xFFFFFF);
    EXPECT_EQ(kv::easy::receipt_id_from_numbers(kTerminal, 4096, 0, id), KV_INVALID_SALE_RECEIPT_NO_OR_ZNO);
    EXPECT_EQ(kv::easy::receipt_id_from_numbers("QR0000000009", 1, 1, id), KV_ERROR_TERMINAL_NOT_FOUND);

    int number = 77;
    // 0x5003 splits into the Z number 5 from the upper bits and the receipt number 3 from the
    // lower 12.
    EXPECT_EQ(KV_get_zno(kTerminal, 0x5003, &number), 0);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(KV_get_receiptno(kTerminal, 0x5003, &number), 0);
    EXPECT_EQ(number, 3);
    number = 77;
    // A negative id is refused and leaves the out-value at 77.
    EXPECT_EQ(KV_get_zno(kTerminal, -1, &number), KV_ERROR_INVALID_RECEIPT_ID);
    EXPECT_EQ(KV_get_receiptno(kTerminal, -1, &number), KV_ERROR_INVALID_RECEIPT_ID);
    EXPECT_EQ(number, 77);
    EXPECT_EQ(KV_get_zno("QR0000000009", 1, &number), KV_ERROR_TERMINAL_NOT_FOUND);
    EXPECT_EQ(KV_get_receiptno(kTerminal, 1, nullptr), -1);
    // Every one of these is worked out without sending a command.
    EXPECT_TRUE(transport->commands.empty());
}

TEST_F(DetailsTest, TheSoftwareVersionIsAlwaysTerminated)
{
    char* version = nullptr;
    // A 40-character version is cut to 32 characters and still terminated.
    transport->replies.push_back(std::string(R"({"version":")") + std::string(40, 'V') + R"(",)" + kTail);
    Capture([&] { EXPECT_EQ(KV_get_okc_software_version(kTerminal, &version), 0); });
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version), std::string(32, 'V'));
    transport->replies.push_back(R"({"terminal Seri no":"QR0000000001","status":1,"response":"Genel hata"})");
    // After a failure the out-pointer still points at a string, now empty.
    Capture([&] { EXPECT_EQ(KV_get_okc_software_version(kTerminal, &version), -1); });
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "");
}

TEST(Versions, TheLibrarysLayers)
{
    char* version = nullptr;
    // The two layers' versions need no terminal; a null out-pointer gives -1.
    EXPECT_EQ(KV_get_libAppExternal_version(&version), 0);
    EXPECT_STREQ(version, "1.3");
    EXPECT_EQ(KV_get_libAppExternalEasy_version(&version), 0);
    EXPECT_STREQ(version, "1.0.0.10");
    EXPECT_EQ(KV_get_libAppExternalEasy_version(nullptr), -1);
}

}  // namespace
