// The sale receipt: the records sent, the checks before anything is sent,
// the receipt id, the section/VAT cache behind the sales by VAT rate, the
// subtotal and the receipt's state.
#include <cstring>
#include <limits>
#include <string>

#include "export_cases.h"

namespace {

using kvtest::Capture;
using kvtest::ExportTest;
using kvtest::kTerminal;
using kvtest::RefusalTest;

// Shared record that the Status export case and several refusal cases point at;
// AReceiptsStateComesWithItsText fills it with 0x5A before each query so that any field the export
// leaves alone shows up.
TReceiptStatus receiptStatus;
// Out-parameter for the Subtotal export case and the SubtotalOfNegativeId refusal.
double amount;

// Non-finite values are refused with -1, whether given as quantity, price or VAT rate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The longest description accepted (the static_assert below holds it to 24 bytes); the
// SellItemOf24Bytes case sends it whole.
constexpr const char* k24Bytes = "İNDİRİM ARA TOPLAMA 5";  // two İ of two bytes each
// One byte over the limit: items, voids, adjustments and by-VAT sales all answer
// KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH for it.
constexpr const char* k25Bytes = "1234567890123456789012345";
static_assert(std::char_traits<char>::length(k24Bytes) == 24);

// Each case calls one export on the terminal and names the command type and JSON data it must
// send. Quantities go out times 10000 and money times 100, rounded with halves up: 1.75 becomes
// qty 17500, 0.125 becomes price 13, 12.345 becomes 1235. In VoidItem, 12.35 becomes price 1235
// and 1.0 becomes qty 10000, while the 99 appears nowhere in the data. The adjustment sends a
// shorter description than the item does, cut at a whole character. Receipt id 4097 goes out only
// in the status query; the subtotal and section adjustment send none.
const kvtest::ExportCase kSaleExports[] = {
    {"Begin", [](const char* t) { return KV_begin_sale_receipt(t); }, kv::CommandType::OpenReceipt, ""},
    {"SellItem", [](const char* t) { return KV_print_receipt_product_item(t, "EKMEK", 0, 1.75, 1, 0.125); },
     kv::CommandType::SellItem, R"({"descr":"EKMEK","qty":17500,"price":13,"section":1,"plu":0})"},
    {"SellItemOf24Bytes", [](const char* t) { return KV_print_receipt_product_item(t, k24Bytes, 7, 1.0, 8, 12.345); },
     kv::CommandType::SellItem, R"({"descr":"İNDİRİM ARA TOPLAMA 5","qty":10000,"price":1235,"section":8,"plu":7})"},
    {"VoidReceipt", [](const char* t) { return KV_print_receipt_void(t); }, kv::CommandType::VoidReceipt, ""},
    {"VoidItem", [](const char* t) { return KV_print_item_void(t, "EKMEK", 99, 12.35, 2, 1.0); },
     kv::CommandType::VoidItem, R"({"descr":"EKMEK","qty":10000,"price":1235,"section":2})"},
    // 16 bytes would end inside the second İ.
    {"Adjustment",
     [](const char* t) { return KV_receipt_adjustment(t, k24Bytes, ADJUSTMENT_BY_AMOUNT, DISCOUNT_SUBTOTAL, 5.0); },
     kv::CommandType::ReceiptAdjustment, R"({"descr":"İNDİRİM ARA T","amount":500,"type":2,"index":0,"mode":2})"},
    {"AdjustmentBySection",
     [](const char* t) {
         return KV_receipt_adjustment_by_section(t, "ARTIRIM", ADJUSTMENT_BY_RATE, SURCHARGE_SUBTOTAL, 10.0, 3, 4097);
     },
     kv::CommandType::ReceiptAdjustment, R"({"descr":"ARTIRIM","amount":1000,"type":5,"index":3,"mode":1})"},
    {"Subtotal", [](const char* t) { return KV_receipt_subtotal(t, 4097, &amount, 1); }, kv::CommandType::Subtotal,
     R"({"operation":1})"},
    {"Status", [](const char* t) { return KV_query_receipt_status(t, 4097, &receiptStatus); },
     kv::CommandType::ReceiptStatus, R"({"receipt id":4097})"},
};
KV_EXPORT_CASES(Sale, kSaleExports);

// Each case is a call and the code it must return. Sections 1 to 8 are accepted, and 0 and 9 are
// refused. DescriptionCheckedFirst gives both a 25-byte text and section 9, and it gets the length
// code, so the description is checked first. A price of 3e7 times 100 is 3e9, which is past the
// int32 range, so it gives -1. Texts that are not valid UTF-8 give KV_ERROR_JSON_PARSE. A by-VAT
// sale with no tables read gives KV_ERROR_SECTION_VAT_CACHE.
const kvtest::RefusalCase kSaleRefusals[] = {
    {"ItemOf25Bytes", [](const char* t) { return KV_print_receipt_product_item(t, k25Bytes, 0, 1, 1, 1); },
     KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
    {"ItemWithoutDescription", [](const char* t) { return KV_print_receipt_product_item(t, nullptr, 0, 1, 1, 1); },
     KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
    {"SectionZero", [](const char* t) { return KV_print_receipt_product_item(t, "A", 0, 1, 0, 1); },
     KV_ERROR_PRODUCT_ITEM_INVALID_SECTION},
    {"SectionNine", [](const char* t) { return KV_print_receipt_product_item(t, "A", 0, 1, 9, 1); },
     KV_ERROR_PRODUCT_ITEM_INVALID_SECTION},
    {"DescriptionCheckedFirst", [](const char* t) { return KV_print_receipt_product_item(t, k25Bytes, 0, 1, 9, 1); },
     KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
    {"NegativeQuantity", [](const char* t) { return KV_print_receipt_product_item(t, "A", 0, -1.0, 1, 1); }, -1},
    {"InfiniteQuantity", [](const char* t) { return KV_print_receipt_product_item(t, "A", 0, kInf, 1, 1); }, -1},
    {"NaNPrice", [](const char* t) { return KV_print_receipt_product_item(t, "A", 0, 1, 1, kNaN); }, -1},
    {"PriceOutOfRange", [](const char* t) { return KV_print_receipt_product_item(t, "A", 0, 1, 1, 3e7); }, -1},
    {"NegativePlu", [](const char* t) { return KV_print_receipt_product_item(t, "A", -1, 1, 1, 1); }, -1},
    {"VoidOf25Bytes", [](const char* t) { return KV_print_item_void(t, k25Bytes, 0, 1, 1, 1); },
     KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
    {"VoidInSectionNine", [](const char* t) { return KV_print_item_void(t, "A", 0, 1, 9, 1); },
     KV_ERROR_PRODUCT_ITEM_INVALID_SECTION},
    {"VoidOfNegativePrice", [](const char* t) { return KV_print_item_void(t, "A", 0, -1, 1, 1); }, -1},
    {"AdjustmentOf25Bytes", [](const char* t) { return KV_receipt_adjustment(t, k25Bytes, 2, 2, 1); },
     KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
    {"NegativeAdjustment", [](const char* t) { return KV_receipt_adjustment_by_section(t, "A", 2, 2, -5, 0, 1); },
     -1},
    {"NoSubtotal", [](const char* t) { return KV_receipt_subtotal(t, 1, nullptr, 1); }, -1},
    {"NoStatusRecord", [](const char* t) { return KV_query_receipt_status(t, 1, nullptr); }, -1},
    {"StatusOfNegativeId", [](const char* t) { return KV_query_receipt_status(t, -1, &receiptStatus); }, -1},
    {"SubtotalOfNegativeId", [](const char* t) { return KV_receipt_subtotal(t, -1, &amount, 1); }, -1},
    // A text that is no UTF-8 could never reach the register.
    {"ItemNotUtf8", [](const char* t) { return KV_print_receipt_product_item(t, "ELMA\xFF", 0, 1, 1, 1); },
     KV_ERROR_JSON_PARSE},
    {"ItemInIso88599", [](const char* t) { return KV_print_receipt_product_item(t, "\xDD" "NC\xDD" "R", 0, 1, 1, 1); },
     KV_ERROR_JSON_PARSE},
    {"VoidNotUtf8", [](const char* t) { return KV_print_item_void(t, "EL\xC4MA", 0, 1, 1, 1); }, KV_ERROR_JSON_PARSE},
    {"AdjustmentNotUtf8", [](const char* t) { return KV_receipt_adjustment(t, "\xC0\xAF", 2, 2, 1); },
     KV_ERROR_JSON_PARSE},
    {"ByVatOfNegativeId", [](const char* t) { return KV_print_receipt_product_item_by_vat(t, -1, 18, "A", 0, 1, 1); },
     KV_ERROR_INVALID_RECEIPT_ID},
    {"ByVatOf25Bytes", [](const char* t) { return KV_print_receipt_product_item_by_vat(t, 1, 18, k25Bytes, 0, 1, 1); },
     KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH},
    {"ByVatOfNaNRate", [](const char* t) { return KV_print_receipt_product_item_by_vat(t, 1, kNaN, "A", 0, 1, 1); },
     -1},
    {"ByVatWithoutTables", [](const char* t) { return KV_print_receipt_product_item_by_vat(t, 1, 18, "A", 0, 1, 1); },
     KV_ERROR_SECTION_VAT_CACHE},
};
KV_REFUSAL_CASES(Sale, kSaleRefusals);

// Builds the register's success reply for kTerminal's serial around the members given. members
// must not be empty, or the text would begin with "{,".
std::string Ok(const std::string& members)
{
    return "{" + members + R"(,"terminal Seri no":"QR0000000001","status":0,"response":"OK"})";
}
// A reply with status 4. The opening, subtotal and status exports each turn it into -4.
constexpr const char* kRefused = R"({"terminal Seri no":"QR0000000001","status":4,"response":"Sıra hatası"})";

// A successful opening that carries receiptId, for example Opened(4097) for kZ1 + 1.
std::string Opened(int32_t receiptId)
{
    return Ok(R"("receipt id":)" + std::to_string(receiptId));
}

// VAT rates 1-4 of 1, 8, 18 and 20 %; the sections' VAT ids in order.
std::string Vats()
{
    // Rates are sent times 100, so a ByVat rate of 18.0 matches vatRate 1800 on VAT id 3.
    return Ok(R"("vatCount":4,"Vats":[{"vatid":1,"vatRate":100},{"vatid":2,"vatRate":800},)"
              R"({"vatid":3,"vatRate":1800},{"vatid":4,"vatRate":2000}])");
}
// Numbers the sections from 1 in list order, each on the VAT id given. For example, {1, 2, 4, 1,
// 3} puts section 5 on VAT id 3, which is 18 %. sectionCount is the number of ids given.
std::string Sections(std::initializer_list<int> vatIds)
{
    std::string list;
    int id = 0;
    for (int vat : vatIds) {
        ++id;
        // A comma goes only before the second and later entries.
        list += (id > 1 ? "," : "") + std::string(R"({"sectionId":)") + std::to_string(id) + R"(,"descr":"K)" +
                std::to_string(id) + R"(","price":0,"vatid":)" + std::to_string(vat) + R"(,"limit":0})";
    }
    return Ok(R"("sectionCount":)" + std::to_string(id) + R"(,"Sections":[)" + list + "]");
}

// The tests treat id >> 12 as the receipt's Z period: 4097 and 4098 are in period 1, 8193 is in
// period 2, and 5 is in period 0.
constexpr int32_t kZ1 = 1 << 12;
constexpr int32_t kZ2 = 2 << 12;

// Replies are queued on transport->replies before the call that needs them, and the commands sent
// take them in order, so the queue must match the command sequence exactly.
class SaleTest : public kvtest::EasyTest {
protected:
    SaleTest() { StartWith(); }

    int Begin() { return Quietly([] { return KV_begin_sale_receipt(kTerminal); }); }
    // Sells 1 of "SU" at 5 in the section whose VAT rate is rate. Sent, that is qty 10000 and
    // price 500.
    int ByVat(int32_t receiptId, double rate)
    {
        return Quietly([&] { return KV_print_receipt_product_item_by_vat(kTerminal, receiptId, rate, "SU", 0, 1, 5); });
    }
    // Opens a receipt whose first of its Z period reads the two tables.
    void OpenWithTables(int32_t receiptId, std::initializer_list<int> sectionVats)
    {
        // The order matters: the opening takes the first reply, then the VAT read, then the
        // section read.
        transport->replies.insert(transport->replies.end(), {Opened(receiptId), Vats(), Sections(sectionVats)});
        ASSERT_EQ(Begin(), receiptId);
    }
    // The command types sent so far, oldest first.
    std::vector<kv::CommandType> Types() const
    {
        std::vector<kv::CommandType> types;
        for (const auto& c : transport->commands)
            types.push_back(c.type);
        return types;
    }
};

TEST_F(SaleTest, TheFirstReceiptOfAZPeriodReadsTheTables)
{
    // The second opening in period 1 sends only OpenReceipt. The first in period 2 reads both
    // tables again, and the device keeps the last id opened.
    OpenWithTables(kZ1 + 1, {1, 2, 3, 4});
    EXPECT_EQ(printed.out.rfind("KV_begin_sale_receipt JSON: {", 0), 0u) << printed.out;
    EXPECT_EQ(kvtest::LogMessages(printed.err, "info :"),
              (std::vector<std::string>{"ReceiptID: 4097", "Getting section and vat tables"}));
    transport->replies.push_back(Opened(kZ1 + 2));
    EXPECT_EQ(Begin(), kZ1 + 2);
    OpenWithTables(kZ2 + 1, {1, 2, 3, 4});
    using enum kv::CommandType;
    EXPECT_EQ(Types(), (std::vector{OpenReceipt, ReadAllVats, ReadAllSections, OpenReceipt, OpenReceipt, ReadAllVats,
                                    ReadAllSections}));
    EXPECT_EQ(context().FindDevice(kTerminal)->receipt_id, kZ2 + 1);
}

TEST_F(SaleTest, AReceiptOfZZeroLeavesTheCacheAlone)
{
    // Receipt id 5 is in Z period 0, so no tables are read and a by-VAT sale has no cache to use.
    transport->replies.push_back(Opened(5));
    EXPECT_EQ(Begin(), 5);
    EXPECT_EQ(Types(), std::vector{kv::CommandType::OpenReceipt});
    EXPECT_EQ(ByVat(5, 18), KV_ERROR_SECTION_VAT_CACHE);
}

TEST_F(SaleTest, ByVatSellsOnTheOneSectionOfTheRate)
{
    // Only section 5 is on VAT id 3, so 18 % picks section 5.
    OpenWithTables(kZ1 + 1, {1, 2, 4, 1, 3});
    transport->replies.push_back(kvtest::kOkReply);
    EXPECT_EQ(ByVat(kZ1 + 1, 18.0), 0);
    EXPECT_EQ(transport->commands.back().data, R"({"descr":"SU","qty":10000,"price":500,"section":5,"plu":0})");
}

TEST_F(SaleTest, ByVatRefusesWhatTheCacheCannotAnswer)
{
    // Sections 1 and 5 share VAT id 3, so 18 % is ambiguous. No VAT id has 5 %. A receipt of
    // period 2 does not match the cache of period 1. None of the three sends a command. Once the
    // cache is disabled, even 8 %, which has the single section 2, is refused.
    OpenWithTables(kZ1 + 1, {3, 2, 4, 1, 3});
    const std::size_t sent = transport->commands.size();
    EXPECT_EQ(ByVat(kZ1 + 1, 18.0), KV_ERROR_MULTIPLE_SECTION_FOR_TAX);
    EXPECT_EQ(ByVat(kZ1 + 1, 5.0), KV_ERROR_SECTION_NOT_EXIST_FOR_TAX);
    EXPECT_EQ(ByVat(kZ2 + 1, 8.0), KV_ERROR_SECTION_VAT_CACHE) << "a receipt of another Z period";
    EXPECT_EQ(transport->commands.size(), sent);
    KV_disable_section_vat_cache();
    EXPECT_EQ(ByVat(kZ1 + 1, 8.0), KV_ERROR_SECTION_VAT_CACHE_DISABLED);
}

TEST_F(SaleTest, TheCacheIsValidOnlyWhenBothTablesWereRead)
{
    // The VAT read gets the refused reply. The receipt still opens, but the cache is not valid.
    transport->replies.insert(transport->replies.end(), {Opened(kZ1 + 1), std::string(kRefused)});
    EXPECT_EQ(Begin(), kZ1 + 1);
    EXPECT_EQ(ByVat(kZ1 + 1, 8.0), KV_ERROR_SECTION_VAT_CACHE);
    // The next receipt of the period tries again.
    OpenWithTables(kZ1 + 2, {1, 2, 3, 4});
    transport->replies.push_back(kvtest::kOkReply);
    EXPECT_EQ(ByVat(kZ1 + 2, 8.0), 0);
}

TEST_F(SaleTest, TheCacheTakesNoMoreThanEightOfEachList)
{
    // Twelve VAT ids at 1 % to 12 %, and ten sections on VAT ids 9, 12, 8 (six times) and 7, 7.
    // Only ids 1 to 8 and sections 1 to 8 are kept. So 7 % lost its sections 9 and 10, 12 % and 9
    // % lost their rates, and 8 % still has six sections.
    std::string vats = R"("vatCount":12,"Vats":[)";
    std::string sections;
    for (int i = 1; i <= 12; ++i) {
        vats += (i > 1 ? "," : "") + std::string(R"({"vatid":)") + std::to_string(i) + R"(,"vatRate":)" +
                std::to_string(100 * i) + "}";
    }
    transport->replies.insert(transport->replies.end(),
                              {Opened(kZ1 + 1), Ok(vats + "]"), Sections({9, 12, 8, 8, 8, 8, 8, 8, 7, 7})});
    EXPECT_EQ(Begin(), kZ1 + 1);
    EXPECT_EQ(ByVat(kZ1 + 1, 7.0), KV_ERROR_SECTION_NOT_EXIST_FOR_TAX) << "the ninth section is not kept";
    EXPECT_EQ(ByVat(kZ1 + 1, 12.0), KV_ERROR_SECTION_NOT_EXIST_FOR_TAX) << "nor the twelfth rate";
    EXPECT_EQ(ByVat(kZ1 + 1, 9.0), KV_ERROR_SECTION_NOT_EXIST_FOR_TAX) << "nor a VAT id above 8";
    EXPECT_EQ(ByVat(kZ1 + 1, 8.0), KV_ERROR_MULTIPLE_SECTION_FOR_TAX);
}

TEST_F(SaleTest, OpeningNeverGivesAPositiveCodeForAReceiptId)
{
    struct Case {
        std::string reply;
        int expected;
    };
    // Status -4 maps to KV_ERROR_SEND_FAILED and -2 maps to KV_ERROR_DEVICE_NOT_PAIRED. A reply
    // without a status, an OK reply without an id, and a negative id all give -1. Status 4 gives
    // -4.
    const Case cases[] = {
        {R"({"terminal Seri no":"QR0000000001","status":-4,"response":"Cevap yok"})", KV_ERROR_SEND_FAILED},
        {R"({"terminal Seri no":"QR0000000001","status":-2,"response":"Kayıtlı değil"})", KV_ERROR_DEVICE_NOT_PAIRED},
        {R"({"receipt id":4097})", -1},
        {kRefused, -4},
        {Ok(R"("other":1)"), -1},
        {Opened(-7), -1},
    };
    for (const Case& c : cases) {
        transport->replies.push_back(c.reply);
        EXPECT_EQ(Begin(), c.expected) << c.reply;
    }
    // None of these replies sets the device's receipt id.
    EXPECT_EQ(context().FindDevice(kTerminal)->receipt_id, 0);
}

TEST_F(SaleTest, AReceiptOpenedForATerminalThatIsNotConfiguredIsNotKept)
{
    // QR0000000002 is paired at the service but is not a configured terminal. The opening is still
    // sent, but no table reads follow and the id is not stored.
    transport->Pair("QR0000000002");
    transport->replies.push_back(Opened(kZ1 + 1));
    EXPECT_EQ(Quietly([] { return KV_begin_sale_receipt("QR0000000002"); }), KV_ERROR_TERMINAL_NOT_FOUND);
    EXPECT_EQ(Types(), std::vector{kv::CommandType::OpenReceipt});
}

TEST_F(SaleTest, TheSubtotalComesInCurrencyUnits)
{
    // The register answers 12345 in hundredths, and the export divides by 100 to give 123.45.
    transport->replies.push_back(Ok(R"("amount":12345)"));
    double subtotal = 0;
    EXPECT_EQ(Quietly([&] { return KV_receipt_subtotal(kTerminal, kZ1 + 1, &subtotal, 1); }), 0);
    EXPECT_DOUBLE_EQ(subtotal, 123.45);
    transport->replies.push_back(kRefused);
    EXPECT_EQ(Quietly([&] { return KV_receipt_subtotal(kTerminal, kZ1 + 1, &subtotal, 1); }), -4);
}

TEST_F(SaleTest, AReceiptsStateComesWithItsText)
{
    struct Case {
        std::string reply;
        int result;
        int32_t code;
        const char* descr;
    };
    // On a failed reply, status_code becomes -1 and descr becomes empty. A reply with a receipt
    // status maps the code to its Turkish text.
    const Case cases[] = {
        {Ok(R"("receipt status":5,"itemCount":2)"), 0, 5, "Ödeme tamamlandı"},
        {Ok(R"("receipt status":0)"), 0, 0, "Cihaza ait olmayan fiş"},
        {Ok(R"("receipt status":7)"), 0, 7, "Sorgulama yapılamadı"},
        {kRefused, -4, -1, ""},
        {Ok(R"("other":1)"), -1, -1, ""},
    };
    for (const Case& c : cases) {
        std::memset(&receiptStatus, 0x5A, sizeof receiptStatus);
        transport->replies.push_back(c.reply);
        EXPECT_EQ(Quietly([] { return KV_query_receipt_status(kTerminal, kZ1 + 1, &receiptStatus); }), c.result);
        EXPECT_EQ(receiptStatus.status_code, c.code) << c.reply;
        EXPECT_STREQ(receiptStatus.descr, c.descr);
        // Byte 127 is zero after every reply, even though the fill left 0x5A there.
        EXPECT_EQ(receiptStatus.descr[127], '\0');
    }
    // No answer: the record stays as it was.
    std::memset(&receiptStatus, 0x5A, sizeof receiptStatus);
    // No reply is queued, so the send fails and the record keeps the fill.
    EXPECT_EQ(Quietly([] { return KV_query_receipt_status(kTerminal, kZ1 + 1, &receiptStatus); }),
              KV_ERROR_SEND_FAILED);
    EXPECT_EQ(receiptStatus.status_code, 0x5A5A5A5A);
}

}  // namespace
