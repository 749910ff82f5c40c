// Sale receipts against the register model: a card payment that completes
// after the bank's approval, a long receipt read back in two blocks, the
// register's refusals, and the journal read back line by line.
#include <cstdio>

#include "model_fixture.h"

namespace kvtest {
namespace {

using kv::CodeDigits;
using kv::CommandType;
using kv::ResponseCode;

// Builds the JSON members of one sale line for the daemon's encoder. The tests treat qty 10000 as
// one unit: 15000 at 250 counts as 375 in the subtotal below.
std::string Item(const std::string& descr, int qty, int price, int section, int plu = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, R"({"descr":"%s","qty":%d,"price":%d,"section":%d,"plu":%d})", descr.c_str(), qty,
                  price, section, plu);
    return text;
}

// Builds the JSON members of one payment. Index is fixed at 0 and descr is empty. An amount of 0
// pays whatever is still due, as the card and "rest in cash" steps show.
std::string Payment(int type, int amount, int32_t receiptId)
{
    char text[120];
    std::snprintf(text, sizeof text, R"({"descr":"","amount":%d,"type":%d,"index":0,"receipt id":%d})", amount, type,
                  receiptId);
    return text;
}

// Builds the JSON members of a data query. The index picks the kind of query. Query 18 takes two
// dates and two times, and query 19 takes a line number in param1. Unused params stay 0.
std::string Query(int index, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0)
{
    char text[120];
    std::snprintf(text, sizeof text, R"({"index":%d,"param1":%d,"param2":%d,"param3":%d,"param4":%d})", index, p1, p2,
                  p3, p4);
    return text;
}

// An item-list request of `count` items named "URUN <first + k>".
std::string ItemList(int first, int count)
{
    // The items go under keys "0" to "count-1", next to "item count". Each is one unit at 100 in
    // section 1, so 60 of them make a due of 6000.
    std::string data = "{\"item count\":" + std::to_string(count);
    for (int k = 0; k < count; ++k)
        data += ",\"" + std::to_string(k) + "\":" + Item("URUN " + std::to_string(first + k), 10000, 100, 1);
    return data + "}";
}

// With cardApprovalQueries at 2, the card payment closes the receipt right away. The status
// queries then see 4 twice before the third sees 5.
TEST_F(ModelTest, ACardPaymentCompletesOnceTheBankApprovesAndReadsBack)
{
    kv::ModelOptions options;
    options.cardApprovalQueries = 2;
    StartModel(options);

    // 4097 is the first receipt id this model hands out. The later tests open with the same id.
    Expect(CommandType::OpenReceipt, "{}", ResponseCode::Ok, R"({"receipt id":4097})");
    Expect(CommandType::SellItem, Item("ELMA", 15000, 250, 1), ResponseCode::Ok);
    Expect(CommandType::SellItem, Item("", 10000, 0, 0, 1),
           ResponseCode::Ok);  // PLU 1 brings its name, price and section
    // 1.5 × 250 for ELMA plus 1 × 1000 for PLU 1's EKMEK gives the subtotal 1375.
    Expect(CommandType::Subtotal, R"({"operation":0})", ResponseCode::Ok, R"({"amount":1375})");
    ASSERT_TRUE(model->State().open);
    EXPECT_EQ(model->State().open->items.size(), 2u);

    // A card amount of 0 takes the whole due of 1375. The answer reports status 2 even though the
    // register has already closed the receipt.
    Expect(CommandType::Payment, Payment(3, 0, 4097), ResponseCode::Ok,
           R"({"receipt status":2,"change":0,"receipt id":4097,"netTotal":1375,"paymentCCard":1375,"itemCount":2})");
    EXPECT_FALSE(model->State().open) << "the register has closed the receipt";
    // The first two queries after the payment still see 4. Only the third, after the two
    // configured approval queries, sees 5.
    Expect(CommandType::ReceiptStatus, R"({"receipt id":4097})", ResponseCode::Ok,
           R"({"receipt status":4,"itemCount":2,"totalLoan":0})");
    Expect(CommandType::ReceiptStatus, R"({"receipt id":4097})", ResponseCode::Ok, R"({"receipt status":4})");
    Expect(CommandType::ReceiptStatus, R"({"receipt id":4097})", ResponseCode::Ok,
           R"({"receipt status":5,"itemCount":2})");
    Expect(CommandType::ReceiptStatus, R"({"receipt id":4097})", ResponseCode::Ok, R"({"receipt status":5})");

    // Two items fit in a single block, so blockCount and currentBlock are both 1.
    Expect(CommandType::ReceiptDetails, R"({"receiptId":4097,"blockNo":1})", ResponseCode::Ok,
           R"({"receiptNo":1,"zNo":1,"netTotal":1375,"totalVat":44,"paymentCCard":1375,"totalItemCount":2,)"
           R"("blockCount":1,"currentBlock":1,"itemCount":2,"Items":[)"
           R"({"descr":"ELMA","qty":15000,"price":250,"section":1,"plu":0,"discount":0,"surcharge":0},)"
           R"({"descr":"EKMEK","qty":10000,"price":1000,"section":3,"plu":1,"discount":0,"surcharge":0}],)"
           R"("paymentItemCount":1,"paymentDetail":[{"type":3,"operatorId":0,"amount":1375,"descr":"KREDI KARTI"}]})");
    // Statuses of receipts this register has not (yet) handed out.
    Expect(CommandType::ReceiptStatus, R"({"receipt id":4098})", ResponseCode::Ok, R"({"receipt status":1})");
    // The next id 4098 reports status 1, while 12289 reports 0.
    Expect(CommandType::ReceiptStatus, R"({"receipt id":12289})", ResponseCode::Ok, R"({"receipt status":0})");
}

// Two lists of 30 fill the receipt to 60 items. The 61st single sale is refused with TooManyItems.
TEST_F(ModelTest, ALongReceiptHoldsSixtyItemsAndReadsBackInTwoBlocks)
{
    StartModel();
    Expect(CommandType::OpenReceipt, "{}", ResponseCode::Ok, R"({"receipt id":4097})");
    Expect(CommandType::SellItemList, ItemList(1, 30), ResponseCode::Ok);
    Expect(CommandType::SellItemList, ItemList(31, 30), ResponseCode::Ok);
    Expect(CommandType::SellItem, Item("URUN 61", 10000, 100, 1), ResponseCode::TooManyItems);

    // A list of more than 30 items is refused whole (the daemon never sends one).
    Bytes list = Payload(CommandType::SellItemList, ItemList(1, 30));
    // Changing the first encoded byte gives a list of more than 30 items, which the encoder is
    // never asked to build.
    list[0] = 0x31;
    EXPECT_EQ(SendPayload(CommandType::SellItemList, list).code, CodeDigits(ResponseCode::TooManyItems));
    // The refused list adds nothing, so the receipt still holds exactly the 60 items sold before.
    EXPECT_EQ(model->State().open->items.size(), 60u);

    // 10000 in cash against a due of 6000 (60 × 100) leaves 4000 change and closes the receipt
    // with status 1.
    Expect(CommandType::Payment, Payment(1, 10000, 4097), ResponseCode::Ok,
           R"({"receipt status":1,"change":4000,"paymentCash":6000})");
    Expect(CommandType::ReceiptDetails, R"({"receiptId":4097,"blockNo":1})", ResponseCode::Ok,
           R"({"totalItemCount":60,"blockCount":2,"currentBlock":1,"itemCount":30,"paymentItemCount":1,)"
           R"("paymentDetail":[{"type":1,"operatorId":0,"amount":10000,"descr":"NAKIT"}]})");
    // Block 2 holds items 31 to 60, so its first entry is URUN 31 and its last is URUN 60.
    const ModelReply second = Send(CommandType::ReceiptDetails, R"({"receiptId":4097,"blockNo":2})");
    ExpectMembers(second.members, R"({"totalItemCount":60,"blockCount":2,"currentBlock":2,"itemCount":30})");
    rapidjson::Document doc;
    doc.Parse(second.members.c_str());
    ASSERT_TRUE(doc.HasMember("Items") && doc["Items"].Size() == 30);
    EXPECT_STREQ(doc["Items"][0]["descr"].GetString(), "URUN 31");
    EXPECT_STREQ(doc["Items"][29]["descr"].GetString(), "URUN 60");
    // A block past blockCount 2 is a general error. A receipt that was never opened has no
    // records.
    Expect(CommandType::ReceiptDetails, R"({"receiptId":4097,"blockNo":3})", ResponseCode::GeneralError);
    Expect(CommandType::ReceiptDetails, R"({"receiptId":4098,"blockNo":1})", ResponseCode::NoRecords);
}

// One unit at 10000 makes the due. The query-11 totals are 100 times the payment figures: 200 +
// 108 USD hundredths is reported as 30800, and 10000 local as 1000000.
TEST_F(ModelTest, ForeignCurrencyIsTakenAtTheRegistersRate)
{
    StartModel();
    Expect(CommandType::OpenReceipt, "{}", ResponseCode::Ok, R"({"receipt id":4097})");
    Expect(CommandType::SellItem, Item("SAAT", 10000, 10000, 1), ResponseCode::Ok);
    // 2.00 USD at 32.5000 is 65.00; "pay the rest" converts the due back: 35.00 is 1.08 USD.
    Expect(CommandType::Payment, R"({"descr":"","amount":200,"type":5,"index":1,"receipt id":4097})", ResponseCode::Ok,
           R"({"receipt status":2,"paymentCurrency":6500})");
    Expect(CommandType::Payment, R"({"descr":"","amount":0,"type":5,"index":1,"receipt id":4097})", ResponseCode::Ok,
           R"({"receipt status":1,"change":0,"paymentCurrency":10000})");
    Expect(CommandType::DataQuery, Query(11), ResponseCode::Ok,
           R"({"currency total":[30800,0,0,0,0,0],"currency total in local":[1000000,0,0,0,0,0],)"
           R"("currency name":["USD","EUR","","","",""],"z total":10000})");
}

// The steps share one register and run in order, so each one relies on the state the earlier steps
// left behind.
TEST_F(ModelTest, RefusesWithTheRegistersOwnCodes)
{
    StartModel();
    struct Step {
        const char* what;
        CommandType type;
        std::string data;
        ResponseCode code;
    };
    // ELMA and ARMUT make 1800000, so KIRAZ would pass the receipt limit. The 1000 discount lands
    // on ARMUT, which blocks its void. The due of 1799000 makes a card amount of 1799001 an
    // overpayment by 1. The part payment then blocks voids and further sales.
    const Step steps[] = {
        {"payment without a receipt", CommandType::Payment, Payment(1, 100, 0), ResponseCode::SequenceError},
        {"cashier with a wrong password", CommandType::CashierLogin, R"({"cashierid":1,"password":"9999"})",
         ResponseCode::GeneralError},
        {"inactive cashier", CommandType::CashierLogin, R"({"cashierid":2,"password":"5678"})",
         ResponseCode::GeneralError},
        {"open", CommandType::OpenReceipt, "{}", ResponseCode::Ok},
        {"a second open receipt", CommandType::OpenReceipt, "{}", ResponseCode::SequenceError},
        {"payment before any item", CommandType::Payment, Payment(1, 100, 4097), ResponseCode::SequenceError},
        {"above the section's limit", CommandType::SellItem, Item("TV", 10000, 1000001, 1),
         ResponseCode::SectionLimitExceeded},
        {"tables while a receipt is open", CommandType::DefineSection,
         R"({"sectionId":6,"descr":"X","price":0,"vatId":1,"limit":0})", ResponseCode::SequenceError},
        {"sell", CommandType::SellItem, Item("ELMA", 10000, 900000, 1), ResponseCode::Ok},
        {"sell", CommandType::SellItem, Item("ARMUT", 10000, 900000, 1), ResponseCode::Ok},
        {"above the receipt limit", CommandType::SellItem, Item("KIRAZ", 10000, 900000, 1),
         ResponseCode::ReceiptLimitExceeded},
        {"discount above the item", CommandType::ReceiptAdjustment,
         R"({"descr":"","amount":900001,"type":1,"index":0,"mode":2})", ResponseCode::GeneralError},
        {"discount on the last item", CommandType::ReceiptAdjustment,
         R"({"descr":"","amount":1000,"type":1,"index":0,"mode":2})", ResponseCode::Ok},
        {"void of a discounted item", CommandType::VoidItem,
         R"({"descr":"ARMUT","qty":10000,"price":900000,"section":1})", ResponseCode::VoidOfAdjustedItem},
        {"void of an item never sold", CommandType::VoidItem,
         R"({"descr":"KIRAZ","qty":10000,"price":900000,"section":1})", ResponseCode::GeneralError},
        {"card above the due", CommandType::Payment, Payment(3, 1799001, 4097), ResponseCode::Overpayment},
        {"part payment", CommandType::Payment, Payment(3, 1000, 4097), ResponseCode::Ok},
        {"void after a payment", CommandType::VoidReceipt, "{}", ResponseCode::VoidOfPaidReceipt},
        {"item after a payment", CommandType::SellItem, Item("ELMA", 10000, 100, 1), ResponseCode::SequenceError},
        {"rest in cash", CommandType::Payment, Payment(1, 0, 4097), ResponseCode::Ok},
        {"VAT rate changed with sales in the period", CommandType::DefineVat, R"({"vatId":1,"vatRate":200})",
         ResponseCode::ZReportFirst},
        {"undefined VAT rate", CommandType::DefineSection,
         R"({"sectionId":6,"descr":"X","price":0,"vatId":7,"limit":0})", ResponseCode::VatNotDefined},
        {"barcode of another PLU", CommandType::DefinePlu,
         R"({"pluId":5,"descr":"X","price":1,"sectionId":1,"unit":1,"barcode":"8690000000011"})",
         ResponseCode::BarcodeTaken},
        {"clock set back before the last sale", CommandType::SetDateTime, R"({"date":130326,"time":1015})",
         ResponseCode::DateBeforeLastFiscal},
        {"header line 9", CommandType::SetHeaderLine, R"({"lineNo":9,"descr":"X","style":1})",
         ResponseCode::GeneralError},
        {"Z report", CommandType::DailyZReport, "{}", ResponseCode::Ok},
        {"VAT rate after the Z report", CommandType::DefineVat, R"({"vatId":1,"vatRate":200})", ResponseCode::Ok},
        {"fiscal report of a Z not taken", CommandType::FiscalMemoryReport, R"({"type":1,"param1":5,"param2":9})",
         ResponseCode::NoRecords},
        {"past day not taken", CommandType::DataQuery, Query(12, 5), ResponseCode::NoRecords},
        {"unknown query kind", CommandType::DataQuery, Query(13), ResponseCode::GeneralError},
    };
    // The step's name is traced so that a failing code points to its step.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Send(step.type, step.data).code, CodeDigits(step.code));
    }
    // The Z report's total is 900000 + 900000 minus the 1000 discount.
    EXPECT_EQ(model->State().zReports.at(0).totals.zTotal, 1799000);
}

// With cashierLoginRequired set, opening a receipt first needs a successful login. Here that is
// cashier 1 with password 1234.
TEST_F(ModelTest, OpeningAReceiptCanRequireACashier)
{
    kv::ModelOptions options;
    options.cashierLoginRequired = true;
    StartModel(options);
    Expect(CommandType::OpenReceipt, "{}", ResponseCode::CashierLoginFirst);
    Expect(CommandType::CashierLogin, R"({"cashierid":1,"password":"1234"})", ResponseCode::Ok);
    Expect(CommandType::OpenReceipt, "{}", ResponseCode::Ok, R"({"receipt id":4097})");
}

TEST_F(ModelTest, TheJournalReadsBackLineByLineBetweenTwoDates)
{
    StartModel();
    EXPECT_EQ(Send(CommandType::OpenReceipt).code, CodeDigits(ResponseCode::Ok));
    Expect(CommandType::SellItem, Item("ELMA", 10000, 250, 1), ResponseCode::Ok);
    EXPECT_EQ(Send(CommandType::Payment, Payment(1, 0, 4097)).code, CodeDigits(ResponseCode::Ok));
    // The lines are copied after one closed cash sale, to compare them with what the queries
    // return.
    const std::vector<kv::EjLine> journal = model->State().journal;
    ASSERT_FALSE(journal.empty());

    // 14 March 2026 10:00 to 10:30.
    const ModelReply range = Send(CommandType::DataQuery, Query(18, 140326, 140326, 1000, 1030));
    ExpectMembers(range.members, R"({"index":18,"begin line no":1,"end line no":)" +
                                     std::to_string(journal.size() + 1) + "}");
    // Query 19 numbers the lines from 1, so line k + 1 must match journal[k].
    for (std::size_t k = 0; k < journal.size(); ++k) {
        const ModelReply line = Send(CommandType::DataQuery, Query(19, static_cast<int>(k + 1)));
        rapidjson::Document doc;
        doc.Parse(line.members.c_str());
        ASSERT_TRUE(doc.IsObject()) << line.code;
        EXPECT_EQ(doc["line string"].GetString(), journal[k].text);
    }
    // The sale's last journal line is the VAT line, with its label padded by 24 spaces.
    EXPECT_EQ(journal.back().text, "KDV" + std::string(24, ' ') + "*0,23");
    EXPECT_EQ(Send(CommandType::DataQuery, Query(19, static_cast<int>(journal.size() + 1))).code,
              CodeDigits(ResponseCode::NoRecords));
    // The dates cover only the following day, on which nothing was sold.
    EXPECT_EQ(Send(CommandType::DataQuery, Query(18, 150326, 150326, 0, 2359)).code,
              CodeDigits(ResponseCode::NoRecords))
        << "the next day has no lines";
}

}  // namespace
}  // namespace kvtest
