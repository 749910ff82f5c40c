// The reply parser: members into the records of their command types, scaled;
// missing members counted; lists bounded by their records' room.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "easy_fixture.h"
#include "easy_record_layout.h"  // the records the parser fills, laid out as C++ sees them
#include "family_record_layout.h"
#include "reply_parser.h"
#include "reply_records.h"
#include "scaled_numbers.h"

namespace {

using kv::CommandType;
using kvtest::Capture;
using kvtest::kTerminal;

// The reply as the daemon writes it: decoded members, then the three of
// every command reply.
std::string Reply(const std::string& members, int status = 0)
{
    // Adds the comma only when members is non-empty, so Reply("") is still one valid object. A
    // non-zero status gets a response text other than "OK", and a failed parse hands that text
    // out: Reply("", 48) carries status 48 and comes back as -48.
    return "{" + members + (members.empty() ? "" : ",") + "\"terminal Seri no\":\"QR0000000001\",\"status\":" +
           std::to_string(status) + ",\"response\":\"" + (status == 0 ? "OK" : "Hata") + "\"}";
}

class ParserTest : public kvtest::EasyTest {
protected:
    template <typename Record>
    int Parse(const std::string& reply, CommandType type, Record& record, int kind = -1)
    {
        int result = 0;
        // The call runs inside Capture so that what the parser prints is collected; only the
        // return value is kept.
        Capture([&] {
            result = kv::easy::parse_command_response(kTerminal, reply.c_str(), type, kind, &record, sizeof record,
                                                      nullptr);
        });
        return result;
    }
};

TEST_F(ParserTest, PaymentAmountsAreHundredthsAndStateTwoIsOpen)
{
    payment_result r{};
    // Money members arrive in hundredths: change 1250 reads back as 12.5 and netTotal 10000 as
    // 100.0. Date, receipt and item numbers are copied unscaled.
    EXPECT_EQ(Parse(Reply(R"("receipt status":1,"change":1250,"netTotal":10000,"date":260131,"time":2359,)"
                          R"("receiptNo":12,"zNo":3,"itemCount":4)"),
                    CommandType::Payment, r),
              0);
    EXPECT_EQ(r.receipt_state, 1);
    EXPECT_DOUBLE_EQ(kvtest::Read(r.change), 12.5);
    EXPECT_DOUBLE_EQ(kvtest::Read(r.net_total), 100.0);
    EXPECT_EQ(r.date, 260131);
    EXPECT_EQ(r.receipt_no, 12);
    EXPECT_EQ(r.item_count, 4);
    // The integer form turns the scaled values back into hundredths, so 12.5 becomes 1250 again.
    const cs_payment_result cs = kv::easy::ToCsPaymentResult(r);
    EXPECT_EQ(cs.change, 1250);
    EXPECT_EQ(cs.net_total, 10000);
    EXPECT_EQ(cs.receipt_state, 1);
    EXPECT_EQ(cs.receipt_no, 12);

    payment_result open{};
    // Seeded with 9 so that the 0 read afterwards proves the parser wrote it: a receipt status of
    // 2 is stored as 0.
    open.receipt_state = 9;
    EXPECT_EQ(Parse(Reply(R"("receipt status":2,"change":0)"), CommandType::Payment, open), 0);
    EXPECT_EQ(open.receipt_state, 0);
    payment_result other{};
    other.receipt_state = 9;
    // Each missing member lowers the result by one, so one absent "change" gives -1. A status of 3
    // leaves receipt_state at its seeded 9, yet netTotal 500 is still stored as 5.0, so a failure
    // does not stop the other members.
    EXPECT_EQ(Parse(Reply(R"("receipt status":3,"netTotal":500)"), CommandType::Payment, other),
              -1);  // "change" missing
    EXPECT_EQ(other.receipt_state, 9);
    EXPECT_DOUBLE_EQ(kvtest::Read(other.net_total), 5.0);
}

TEST_F(ParserTest, AFailedCommandHandsOutTheTerminalsMessage)
{
    // The terminal must be configured for the parser to hand out its message; the result is the
    // reply's status negated.
    ASSERT_EQ(KV_config_add_device(kTerminal), 0);
    payment_result r{};
    char* error = nullptr;
    const std::string reply = Reply("", 48);
    EXPECT_EQ(
        kv::easy::parse_command_response(kTerminal, reply.c_str(), CommandType::Payment, -1, &r, sizeof r, &error),
        -48);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Hata");
    // The message is heap memory the caller owns and frees with std::free.
    std::free(error);
    // A non-null pointer goes in so the test can see the parser overwrite it. For a terminal that
    // was never added, the result is still -48 but the message pointer comes back null.
    error = reinterpret_cast<char*>(&r);
    EXPECT_EQ(
        kv::easy::parse_command_response("QR0000000009", reply.c_str(), CommandType::Payment, -1, &r, sizeof r, &error),
        -48);
    EXPECT_EQ(error, nullptr);
}

TEST_F(ParserTest, ARecordTooSmallOrMissingIsRefused)
{
    const std::string reply = Reply(R"("change":1)");
    payment_result r{};
    // A capacity one byte short of the record is refused with -1, as is a null record with the
    // full size.
    EXPECT_EQ(
        kv::easy::parse_command_response(kTerminal, reply.c_str(), CommandType::Payment, -1, &r, sizeof r - 1, nullptr),
        -1);
    EXPECT_EQ(kv::easy::parse_command_response(kTerminal, reply.c_str(), CommandType::Payment, -1, nullptr, sizeof r,
                                               nullptr),
              -1);
    // Types without a record need none.
    EXPECT_EQ(
        kv::easy::parse_command_response(kTerminal, reply.c_str(), CommandType::SellItem, -1, nullptr, 0, nullptr), 0);
    // ReplyRecordSize gives the room a command type and query kind need; query kind 13 has no
    // record, hence std::nullopt.
    EXPECT_EQ(kv::easy::ReplyRecordSize(CommandType::DataQuery, 11), sizeof(TDailyData));
    EXPECT_EQ(kv::easy::ReplyRecordSize(CommandType::DataQuery, 13), std::nullopt);
}

TEST_F(ParserTest, ScaledSingleRecords)
{
    TCurrencyTable currency{};
    // The currency rate is in ten-thousandths, so 345000 reads as 34.5.
    EXPECT_EQ(Parse(Reply(R"("descr":"EURO","currencyId":2,"rate":345000)"), CommandType::ReadCurrency, currency), 0);
    EXPECT_DOUBLE_EQ(kvtest::Read(currency.rate), 34.5);
    EXPECT_STREQ(currency.descr, "EURO");
    TPluSaleRecord plu{};
    EXPECT_EQ(
        Parse(Reply(R"("pluNo":4,"qty":1500,"amount":250)"), CommandType::DataQuery, plu, kv::easy::kQueryPluSale), 0);
    EXPECT_DOUBLE_EQ(kvtest::Read(plu.qty), 1.5);
    EXPECT_DOUBLE_EQ(kvtest::Read(plu.amount), 2.5);
    double limit = 0;
    // A bare double also serves as the record: the limit 2500000, in hundredths, lands as 25000.0.
    EXPECT_EQ(Parse(Reply(R"("limit":2500000)"), CommandType::ReadReceiptLimit, limit), 0);
    EXPECT_DOUBLE_EQ(limit, 25000.0);
    char version[32];
    // Filled with 'x' so the check below shows that all 24 bytes after the eight characters of the
    // version are zeroed, not just one terminator.
    std::memset(version, 'x', sizeof version);
    EXPECT_EQ(Parse(Reply(R"("version":"1.0.0.30")"), CommandType::ReadVersion, version), 0);
    EXPECT_EQ(std::string(version, sizeof version), std::string("1.0.0.30") + std::string(24, '\0'));
}

TEST_F(ParserTest, ASingleSectionTerminatesItsNameAListedOneFillsIt)
{
    // Forty characters, longer than either record's name field.
    const std::string longName(40, 'K');
    TSectionTable single{};
    EXPECT_EQ(Parse(Reply(R"("descr":")" + longName + R"(","sectionId":1,"price":150,"vatId":2,"limit":9900)"),
                    CommandType::ReadSection, single),
              0);
    // A single section keeps 31 characters and its terminator.
    EXPECT_EQ(std::string(single.descr), std::string(31, 'K'));
    EXPECT_EQ(single.vat_id, 2);

    sections_table table{};
    std::string elements;
    for (int i = 1; i <= 9; ++i)  // one more than the record holds
        elements += std::string(i > 1 ? "," : "") + R"({"descr":")" + longName + R"(","sectionId":)" +
                    std::to_string(i) + R"(,"price":150,"vatid":3,"limit":9900})";
    // sectionCount 9 is stored as given, though only eight sections fit. The list's elements spell
    // vatid where the single record's reply spells vatId.
    EXPECT_EQ(Parse(Reply(R"("sectionCount":9,"Sections":[)" + elements + "]"), CommandType::ReadAllSections, table),
              0);
    EXPECT_EQ(table.count, 9);
    // In the list the name field is filled to all 32 bytes with no terminator, so it must be read
    // with a length.
    EXPECT_EQ(std::string(table.sections[0].descr, 32), std::string(32, 'K'));
    // This is the eighth and last kept entry: id 8, price 150 as 1.5, limit 9900 as 99.0.
    EXPECT_EQ(table.sections[7].id, 8);
    EXPECT_EQ(table.sections[7].vat_id, 3);
    EXPECT_DOUBLE_EQ(kvtest::Read(table.sections[7].price), 1.5);
    EXPECT_DOUBLE_EQ(kvtest::Read(table.sections[7].limit), 99.0);
}

TEST_F(ParserTest, AListFollowsOnlyACountOfOneOrMore)
{
    vats_table vats{};
    // Seeded so that an untouched first entry shows up.
    vats.vats[0].vat_id = 77;
    // With vatCount 0 the Vats array is not read at all, although it holds an entry.
    EXPECT_EQ(Parse(Reply(R"("vatCount":0,"Vats":[{"vatid":1,"vatRate":1800}])"), CommandType::ReadAllVats, vats), 0);
    EXPECT_EQ(vats.vats[0].vat_id, 77);
    EXPECT_EQ(Parse(Reply(R"("vatCount":2,"Vats":[{"vatid":1,"vatRate":1800},{"vatid":2,"vatRate":800}])"),
                    CommandType::ReadAllVats, vats),
              0);
    EXPECT_EQ(vats.count, 2);
    // Rates are in hundredths: 1800 reads as 18.0 and 800 as 8.0.
    EXPECT_DOUBLE_EQ(kvtest::Read(vats.vats[0].rate), 18.0);
    EXPECT_DOUBLE_EQ(kvtest::Read(vats.vats[1].rate), 8.0);
}

TEST_F(ParserTest, CashierPasswordOnlyWithNameAndId)
{
    TCashierInfo cashier{};
    // "keep" marks whether the password field is ever written.
    std::memcpy(cashier.password, "keep", 4);
    // Without a password the result is -1, one missing member, and the field is untouched.
    EXPECT_EQ(Parse(Reply(R"("descr":"Ali","cashierId":1,"isactive":1)"), CommandType::ReadCashier, cashier), -1);
    EXPECT_EQ(std::string(cashier.password, 4), "keep");
    // With a password but no descr, the password is still not stored.
    EXPECT_EQ(Parse(Reply(R"("cashierId":1,"password":"1234","isactive":1)"), CommandType::ReadCashier, cashier), -1);
    EXPECT_EQ(std::string(cashier.password, 4), "keep");
    EXPECT_EQ(Parse(Reply(R"("descr":"Ali","cashierId":1,"password":"123456","isactive":1)"), CommandType::ReadCashier,
                    cashier),
              0);
    // With descr and cashierId both present the password is stored; only the first four bytes are
    // checked, and they are the start of "123456".
    EXPECT_EQ(std::string(cashier.password, 4), "1234");
    EXPECT_STREQ(cashier.descr, "Ali");
}

TEST_F(ParserTest, DailyDataCountsEveryEntryAndKeepsWhatFits)
{
    std::string amounts, names;
    // Fourteen section entries, two more than the twelve the daily record holds.
    for (int i = 1; i <= 14; ++i) {
        amounts += (i > 1 ? "," : "") + std::to_string(i * 100);
        names += std::string(i > 1 ? "," : "") + "\"K" + std::to_string(i) + "\"";
    }
    auto daily = std::make_unique<TDailyData>();
    std::memset(daily.get(), 0, sizeof *daily);
    // The member names, misspellings included, are those the parser looks up. The reply lacks many
    // daily members, such as "vat total vat", yet the parse below still returns 0.
    const std::string reply = Reply(R"("z no":5,"invioce receipt num":3,"sale Receipt num":8,"z total":123456,)"
                                    R"("section amount":[)" + amounts + R"(],"section name":[)" + names +
                                    R"(],"currency total":[345000],"vat total":[100,200],"vat rate":[1800,800])");
    EXPECT_EQ(Parse(reply, CommandType::DataQuery, *daily, kv::easy::kQueryCurrentDailyData), 0);
    EXPECT_EQ(daily->z_no, 5);
    EXPECT_EQ(daily->invoice_receipt_num, 3);
    EXPECT_EQ(daily->sale_receipt_num, 8);
    EXPECT_DOUBLE_EQ(kvtest::Read(daily->z_total), 1234.56);
    // The count keeps all 14 entries the reply listed, while the arrays keep only what fits. The
    // twelfth amount, 1200 in hundredths, reads as 12.0.
    EXPECT_EQ(daily->section_entry_count, 14);
    EXPECT_DOUBLE_EQ(kvtest::Read(daily->section_amount[11]), 12.0);
    EXPECT_STREQ(daily->section_name[11], "K12");
    EXPECT_EQ(daily->currency_entry_count, 1);
    // Currency totals are in ten-thousandths: 345000 is 34.5.
    EXPECT_DOUBLE_EQ(kvtest::Read(daily->currency_total[0]), 34.5);
    EXPECT_EQ(daily->vat_entry_count, 2);
    EXPECT_DOUBLE_EQ(kvtest::Read(daily->vat_rate[0]), 18.0);
    // The absent "vat total vat" leaves the field at the zero the memset put there.
    EXPECT_DOUBLE_EQ(kvtest::Read(daily->vat_totalvat[0]), 0.0);
}

TEST_F(ParserTest, ReceiptDetailsListItemsOnlyWithItems)
{
    auto block = std::make_unique<kv::easy::receipt_details_block>();
    std::memset(block.get(), 0, sizeof *block);
    // Both are seeded so that a skipped item list shows as unchanged values.
    block->details.items[0].plu = 77;
    block->details.payment_item_count = 5;
    const std::string header = R"("blockCount":1,"itemCount":1,"date":260131,"time":1200,"receiptNo":3,"zNo":2,)"
                               R"("totalVat":18,"netTotal":100,"paymentCash":100,"paymentCCard":0,)"
                               R"("paymentCredit":0,"paymentCurrency":0,)";
    const std::string item = R"({"descr":"ELMA","qty":15000,"price":150,"section":1,"plu":0,"discount":0,"surcharge":0})";
    EXPECT_EQ(
        Parse(Reply(header + R"("totalItemCount":0,"Items":[)" + item + "]"), CommandType::ReceiptDetails, *block), 0);
    EXPECT_EQ(block->details.items[0].plu, 77);
    EXPECT_EQ(block->details.payment_item_count, 5);

    std::string items;
    for (int i = 0; i < 61; ++i)  // one more than the record holds
        items += (i > 0 ? "," : "") + item;
    // With 61 items the record keeps 60, items[59] being the last. Quantity 15000 reads as 1.5,
    // price 150 as 1.5 and the payment amount 100 as 1.0.
    EXPECT_EQ(
        Parse(
            Reply(header + R"("totalItemCount":61,"Items":[)" + items +
                  R"(],"paymentItemCount":1,"paymentDetail":[{"descr":"NAKIT","type":1,"operatorId":0,"amount":100}])"),
            CommandType::ReceiptDetails, *block),
        0);
    EXPECT_DOUBLE_EQ(kvtest::Read(block->details.items[59].qty), 1.5);
    EXPECT_DOUBLE_EQ(kvtest::Read(block->details.items[0].price), 1.5);
    EXPECT_EQ(std::string(block->details.items[0].descr), "ELMA");
    EXPECT_EQ(block->details.payment_item_count, 1);
    EXPECT_DOUBLE_EQ(kvtest::Read(block->details.payment_details[0].amount), 1.0);
    EXPECT_EQ(block->details.rec_date, 260131);
    // Without "paymentItemCount" after items: one member missing.
    EXPECT_EQ(
        Parse(Reply(header + R"("totalItemCount":1,"Items":[)" + item + "]"), CommandType::ReceiptDetails, *block), -1);
}

TEST_F(ParserTest, JournalLineTextIsTheReadersCopy)
{
    kv::easy::ej_line_reply line{};
    // line_text is a pointer the parser fills with a string it allocates; the caller frees it with
    // std::free.
    EXPECT_EQ(Parse(Reply(R"("index":19,"line no":4,"style":0,"line string":"TOPLAM 12,50")"), CommandType::DataQuery,
                    line, kv::easy::kQueryEjLine),
              0);
    ASSERT_NE(line.line_text, nullptr);
    EXPECT_STREQ(line.line_text, "TOPLAM 12,50");
    std::free(line.line_text);
    EXPECT_EQ(line.line_no, 4);
}

TEST_F(ParserTest, EachMissingMemberCountsOnce)
{
    TEJDetailsData details{};
    // Only two members of the journal details are present. The result -14 counts each absent
    // member once, while the two present ones are still stored.
    EXPECT_EQ(Parse(Reply(R"("firstZ z no":1,"lastSale time":2359)"), CommandType::DataQuery, details,
                    kv::easy::kQueryEjDetails),
              -14);
    EXPECT_EQ(details.first_z_z_no, 1);
    EXPECT_EQ(details.last_sale_time, 2359);
    // A query kind the parser does not read fills nothing and fails nothing.
    EXPECT_EQ(Parse(Reply(""), CommandType::DataQuery, details, 13), 0);
}

}  // namespace
