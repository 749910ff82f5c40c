// Data tag + decrypted payload -> the decoded members of the reply. The
// payloads are written out by hand here, never produced from the layout rows.
#include "answer_decoders.h"

#include <gtest/gtest.h>
#include <set>

#include "answer_layouts.h"
#include "hex.h"
#include "protocol_uncalled.h"

namespace {

using kvtest::Hex;

// Hex for n zero bytes, two digits per byte, used to pad fixed-width text fields in the
// hand-written payloads.
std::string Zeros(std::size_t n)
{
    return std::string(2 * n, '0');
}

struct Decoded {
    std::string json;
    kv::DecodeResult result;
};

// Wraps the decoder's members in an object, so a tag that writes nothing shows as "{}". It also
// returns the decoder's result flags.
Decoded Decode(uint32_t tag, const std::vector<uint8_t>& plaintext, const kv::AnswerContext& context = {})
{
    kv::JsonStringBuffer buffer;
    kv::JsonWriter writer(buffer);
    writer.StartObject();
    const kv::DecodeResult result = kv::DecodeAnswerPayload(tag, plaintext, context, writer);
    writer.EndObject();
    return {buffer.GetString(), result};
}

struct DecodeCase {
    const char* name;
    uint32_t tag;
    std::string plaintext;  // hex
    std::string json;       // the decoded members; "{}" when the tag has no decoder
};

// Makes gtest print the case name rather than the struct's bytes in parameter names and failures.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The numbers are packed decimal, so 47 50 reads as 4750 and 15 06 17 as 150617. Text fields are
// zero-padded, and a 16-character name fills its field with no terminator. Under 0xDFE170, the
// first byte chooses the decoder. Six bytes of 99 read as 999999999999, whose low 32 bits taken as
// signed give -727379969. Short payloads read the missing bytes as zeros and cut text at the end.
// List entries past those sent are read as zeros.
const DecodeCase kDecodeCases[] = {
    {"Amount", 0xDFE105, "00 00 00 00 47 50", R"({"amount":4750})"},
    {"ReceiptId", 0xDFE10A, "00 00 00 00 01 23", R"({"receipt id":123})"},
    {"ReceiptStatus", 0xDFE109, "01 03 00 00 00 00 10 00", R"({"receipt status":1,"itemCount":3,"totalLoan":1000})"},
    {"VatEntry", 0xDFE121, "02 18 00", R"({"vatId":2,"vatRate":1800})"},
    {"SectionEntryShortName", 0xDFE122, "01 41 42 43" + Zeros(13) + "00 00 00 00 12 50 01 00 00 00 10 00 00",
     R"({"sectionId":1,"descr":"ABC","price":1250,"vatId":1,"limit":100000})"},
    {"SectionEntryFullName", 0xDFE122, "08 4142434445464748494A4B4C4D4E4F50" + Zeros(13),
     R"({"sectionId":8,"descr":"ABCDEFGHIJKLMNOP","price":0,"vatId":0,"limit":0})"},
    {"PluEntry", 0xDFE123,
     "00 01 23 53 55 54" + Zeros(13) + "00 00 00 00 12 50 02 00 00 00 18 38 36 39 30 30" + Zeros(11),
     R"({"pluId":123,"descr":"SUT","price":1250,"sectionId":2,"vatId":18,"barcode":"86900"})"},
    {"HeaderLine", 0xDFE124, "01 4D 41 47 41 5A 41" + Zeros(26) + "02", R"({"lineNo":1,"descr":"MAGAZA","style":2})"},
    {"TypeValue", 0xDFE125, "01 41" + Zeros(15) + "00 00 00 00 00 99", R"({"type":1,"descr":"A","value":99})"},
    {"Currency", 0xDFE126, "01 55 53 44" + Zeros(13) + "00 00 00 32 50 00",
     R"({"currencyId":1,"descr":"USD","rate":325000})"},
    {"ReceiptLimit", 0xDFE127, "00 00 00 10 00 00", R"({"limit":100000})"},
    {"Cashier", 0xDFE131, "05 41 59 53 45" + Zeros(12) + "31 32 33 34 01",
     R"({"cashierId":5,"descr":"AYSE","password":"1234","isactive":1})"},
    {"DateAndTime", 0xDFE132, "15 06 17 14 30", R"({"date":150617,"time":1430})"},
    {"Version", 0xDFE163, "56 31 2E 30 30" + Zeros(11) + "46 49 53" + Zeros(45), R"({"version":"V1.00","descr":"FIS"})"},
    {"PluSale", 0xDFE170, "15 00 01 23 00 00 00 01 50 00 00 00 00 00 25 00",
     R"({"index":15,"pluNo":123,"qty":15000,"amount":2500})"},
    {"FiscalReportEntry", 0xDFE170,
     "16 00 12 01 15 06 17 14 30 00 00 00 01 00 00 00 00 00 00 18 00 00 00 01 00 00 00 00 12 34 56 78 90",
     R"({"index":16,"z index":12,"ej no":1,"date":150617,"time":1430,"z total":10000,"z total vat":1800,)"
     R"("cumulative total":1000000,"cumulative vat":1234567890})"},
    {"EjDetail", 0xDFE170,
     "17 00 01 00 01 01 01 17 09 00  00 05 00 40 05 01 17 18 30  00 01 00 02 01 01 17 09 05  00 06 00 07 06 01 17 10 15",
     R"({"index":17,"firstZ z no":1,"firstZ receipt no":1,"firstZ date":10117,"firstZ time":900,)"
     R"("lastZ z no":5,"lastZ receipt no":40,"lastZ date":50117,"lastZ time":1830,)"
     R"("firstSale z no":1,"firstSale receipt no":2,"firstSale date":10117,"firstSale time":905,)"
     R"("lastSale z no":6,"lastSale receipt no":7,"lastSale date":60117,"lastSale time":1015})"},
    {"EjLineRange", 0xDFE170, "18 00 00 00 01 00 00 01 20", R"({"index":18,"begin line no":1,"end line no":120})"},
    {"EjLine", 0xDFE170, "19 00 00 00 05 01 48 45 4C 4C 4F" + Zeros(27),
     R"({"index":19,"line no":5,"style":1,"line string":"HELLO"})"},
    {"QueryValueOfTwoBytes", 0xDFE170, "20 00 42", R"({"index":20,"value":42})"},
    {"QueryKind21", 0xDFE170, "21 12 34", R"({"index":21,"value":1234})"},
    {"ActiveCashier", 0xDFE170, "22 05 00", R"({"index":22,"value":5})"},
    {"QueryKindWithoutDecoder", 0xDFE170, "13 00 00", "{}"},
    {"EmptyQueryAnswer", 0xDFE170, "", "{}"},
    {"TagWithoutDecoder", 0xDFE1FF, "00 00 00", "{}"},
    {"RequestTagOfReceiptStatusIsNotAnAnswerTag", 0xDFE110, "00", "{}"},
    // A value above 2^31 - 1 keeps its low 32 bits, as a signed number.
    {"SixByteValueBeyond32Bits", 0xDFE105, "99 99 99 99 99 99", R"({"amount":-727379969})"},
    {"ShortPayloadReadsZeros", 0xDFE109, "01 03", R"({"receipt status":1,"itemCount":3,"totalLoan":0})"},
    {"ShortPayloadCutsText", 0xDFE124, "01 41 42", R"({"lineNo":1,"descr":"AB","style":0})"},
    {"EmptyPayload", 0xDFE131, "", R"({"cashierId":0,"descr":"","password":"","isactive":0})"},
    {"TextIsEscapedAndLatin5PassesThrough", 0xDFE124, "01 41 22 5C 0A DE" + Zeros(28),
     "{\"lineNo\":1,\"descr\":\"A\\\"\\\\\\n\xDE\",\"style\":0}"},
    {"EmptyLists", 0xDFE158, "00", R"({"sectionCount":0})"},
    {"VatList", 0xDFE159, "02 01 01 00 02 18 00", R"({"vatCount":2,"Vats":[{"vatid":1,"vatRate":100},{"vatid":2,"vatRate":1800}]})"},
    {"SectionList", 0xDFE158,
     "02 01 41" + Zeros(15) + "00 00 00 00 01 00 01 00 00 00 00 50 00" + "02 42" + Zeros(15) + Zeros(13),
     R"({"sectionCount":2,"Sections":[{"sectionId":1,"descr":"A","price":100,"vatid":1,"limit":5000},)"
     R"({"sectionId":2,"descr":"B","price":0,"vatid":0,"limit":0}]})"},
    {"ListCountAboveEntriesReadListsZeros", 0xDFE159, "03 01 00 08",
     R"({"vatCount":3,"Vats":[{"vatid":1,"vatRate":8},{"vatid":0,"vatRate":0},{"vatid":0,"vatRate":0}]})"},
};

class AnswerDecoder : public testing::TestWithParam<DecodeCase> {};

TEST_P(AnswerDecoder, WritesMembers)
{
    // The decoded flag must be set exactly when members were written, and none of these cases sets
    // secondaryFailed.
    const DecodeCase& c = GetParam();
    const Decoded decoded = Decode(c.tag, Hex(c.plaintext));
    EXPECT_EQ(decoded.json, c.json);
    EXPECT_EQ(decoded.result.decoded, c.json != "{}");
    EXPECT_FALSE(decoded.result.secondaryFailed);
}

// Uses each case's name as the test name.
INSTANTIATE_TEST_SUITE_P(Tags, AnswerDecoder, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each writing step on its own gives what the decoder of its tag writes.
TEST(AnswerDecoder, WritingStepsOnTheirOwn)
{
    using ToJson = std::string (*)(std::span<const uint8_t>);
    // Kind 0 matches every case of the tag. For 0xDFE170, the kind must equal the payload's first
    // byte.
    const struct {
        uint32_t tag;
        uint8_t kind;
        ToJson write;
    } steps[] = {
        {0xDFE105, 0, kv::AmountToJson},         {0xDFE109, 0, kv::ReceiptStatusToJson},
        {0xDFE10A, 0, kv::ReceiptIdToJson},      {0xDFE121, 0, kv::VatEntryToJson},
        {0xDFE122, 0, kv::SectionEntryToJson},   {0xDFE123, 0, kv::PluEntryToJson},
        {0xDFE124, 0, kv::HeaderLineToJson},     {0xDFE125, 0, kv::TypeValueEntryToJson},
        {0xDFE126, 0, kv::CurrencyEntryToJson},  {0xDFE127, 0, kv::ReceiptLimitToJson},
        {0xDFE131, 0, kv::CashierEntryToJson},   {0xDFE163, 0, kv::VersionInfoToJson},
        {0xDFE170, 0x16, kv::FiscalReportEntryToJson},
    };
    std::set<uint32_t> covered;
    for (const DecodeCase& c : kDecodeCases) {
        const std::vector<uint8_t> plaintext = Hex(c.plaintext);
        for (const auto& step : steps) {
            if (step.tag == c.tag && (step.kind == 0 || (!plaintext.empty() && plaintext[0] == step.kind))) {
                EXPECT_EQ(step.write(plaintext), c.json) << c.name;
                // The key combines tag and kind, so the final count shows that every step matched
                // at least one case.
                covered.insert(step.tag << 8 | step.kind);
            }
        }
    }
    EXPECT_EQ(covered.size(), std::size(steps));

    // An all-zero 846-byte payload of kind 0x12 must give the same JSON from the standalone writer
    // as from the decoder.
    std::vector<uint8_t> daily(846, 0);
    daily[0] = 0x12;
    EXPECT_EQ(kv::DailyFiscalDataToJson(daily), Decode(0xDFE170, daily).json);

    // With nullopt, only the main members appear. With any detail span, even an empty one, the
    // detail members follow, read as zeros and ending with itemCount.
    const auto main = Hex("05 00 00 00 00 01 00 00 00 00 00 00 17");
    EXPECT_EQ(kv::PaymentResultToJson(main, std::nullopt), R"({"receipt status":5,"change":100,"receipt id":17})");
    const std::string withDetail = kv::PaymentResultToJson(main, std::span<const uint8_t>{});
    EXPECT_EQ(withDetail.substr(0, 61), R"({"receipt status":5,"change":100,"receipt id":17,"date":0,"ti)");
    EXPECT_EQ(withDetail.substr(withDetail.size() - 14), R"("itemCount":0})");
}

// Lists longer than the reply's room: the count stays, the entries stop at 8.
TEST(AnswerDecoder, ListsStopAtTheirRoom)
{
    // Twelve 30-byte entries, each an id followed by 29 zero bytes. The %02d text is read as
    // packed decimal, so entry k gets id k.
    std::string sections = "99";  // the register claims 99
    for (int k = 1; k <= 12; ++k) {
        char id[3];
        std::snprintf(id, sizeof id, "%02d", k);
        sections += id + Zeros(29);
    }
    const Decoded decoded = Decode(0xDFE158, Hex(sections));
    rapidjson::Document reply;
    reply.Parse(decoded.json.c_str());
    ASSERT_FALSE(reply.HasParseError()) << decoded.json;
    EXPECT_EQ(reply["sectionCount"].GetInt(), 99);
    ASSERT_EQ(reply["Sections"].Size(), 8u);
    EXPECT_EQ(reply["Sections"][7]["sectionId"].GetInt(), 8);

    // The array still has 8 entries. The second entry's rate 00 02 reads as 2, and the entries not
    // sent read as zeros.
    const Decoded vats = Decode(0xDFE159, Hex("09 01 00 01 02 00 02"));  // 9 claimed, 2 sent
    reply.Parse(vats.json.c_str());
    EXPECT_EQ(reply["vatCount"].GetInt(), 9);
    ASSERT_EQ(reply["Vats"].Size(), 8u);
    EXPECT_EQ(reply["Vats"][1]["vatRate"].GetInt(), 2);
    EXPECT_EQ(reply["Vats"][7]["vatid"].GetInt(), 0);
}

// Daily fiscal data: 846 bytes with marks at hand-picked offsets; checks the
// member order, the array lengths and that each mark lands in its member.
TEST(AnswerDecoder, DailyFiscalData)
{
    std::vector<uint8_t> payload(846, 0);
    auto put = [&](std::size_t offset, const char* hex) {
        const std::vector<uint8_t> bytes = Hex(hex);
        std::copy(bytes.begin(), bytes.end(), payload.begin() + offset);
    };
    // Index 0x12, then date, time, receipt number 7 and z number 123.
    put(0, "12 15 06 17 14 30 00 00 07 00 01 23");
    put(29, "00 00 09");         // sale Receipt num
    // Section amounts are 6 bytes each from offset 44, so entry 11 starts at 44 + 66 = 110.
    put(44 + 6 * 11, "00 00 00 00 99 99");  // the last section amount
    // Section names are 24 bytes each from offset 116, so the second starts at 140. Twelve names
    // end at 404, where the section quantities start.
    put(116 + 24, "47 49 44 41");  // the second section name
    // The first section quantity, which reads as 10000.
    put(404, "00 00 00 01 00 00");
    // Currency names are 12 bytes each from offset 542, so the sixth starts at 602.
    put(542 + 12 * 5, "55 53 44");  // the last currency name
    // VAT rates are 2 bytes each from offset 722, so the eighth starts at 736.
    put(722 + 2 * 7, "18 00");    // the last VAT rate
    // The last field fills bytes 840 to 845, the end of the 846-byte payload.
    put(840, "00 00 00 00 00 42");  // tahsilat total, the last field
    const Decoded decoded = Decode(0xDFE170, payload);
    rapidjson::Document reply;
    reply.Parse(decoded.json.c_str());
    ASSERT_TRUE(reply.IsObject()) << decoded.json;

    const std::vector<std::string> expectedOrder = {
        "index", "date", "time", "receipt no", "z no", "ej no", "surcharge qty", "discount qty", "item cancel qty",
        "fiscal receipt num", "nonfiscal receipt num", "sale Receipt num", "void receipt num",
        "invioce receipt num", "food receipt num", "parking receipt num", "section amount", "section name",
        "section qty", "surcharge total", "discount total", "cash total", "credit total", "credit card total",
        "currency total", "currency name", "currency total in local", "void receipt total", "item cancel total",
        "invioce receipt total", "food receipt total", "vat total", "vat rate", "vat total vat", "z total",
        "z total vat", "cumulative total", "cumulative vat", "cash num", "credit num", "credit card num",
        "pharmacy num", "advance num", "tahsilat num", "pharmacy total", "advance total", "tahsilat total"};
    std::vector<std::string> order;
    for (const auto& member : reply.GetObject())
        order.emplace_back(member.name.GetString());
    // The exact member order is checked, not just the set of members.
    EXPECT_EQ(order, expectedOrder);

    EXPECT_EQ(reply["index"].GetInt(), 12);
    EXPECT_EQ(reply["date"].GetInt(), 150617);
    EXPECT_EQ(reply["time"].GetInt(), 1430);
    EXPECT_EQ(reply["receipt no"].GetInt(), 7);
    EXPECT_EQ(reply["z no"].GetInt(), 123);
    EXPECT_EQ(reply["sale Receipt num"].GetInt(), 9);
    ASSERT_EQ(reply["section amount"].Size(), 12u);
    EXPECT_EQ(reply["section amount"][11].GetInt(), 9999);
    ASSERT_EQ(reply["section name"].Size(), 12u);
    EXPECT_STREQ(reply["section name"][1].GetString(), "GIDA");
    EXPECT_EQ(reply["section qty"][0].GetInt(), 10000);
    ASSERT_EQ(reply["currency name"].Size(), 6u);
    EXPECT_STREQ(reply["currency name"][5].GetString(), "USD");
    ASSERT_EQ(reply["vat rate"].Size(), 8u);
    EXPECT_EQ(reply["vat rate"][7].GetInt(), 1800);
    EXPECT_EQ(reply["vat total vat"].Size(), 8u);
    EXPECT_EQ(reply["tahsilat total"].GetInt(), 42);

    // A payload of only the kind byte 0x11 decodes with every later field read as zero.
    EXPECT_EQ(Decode(0xDFE170, Hex("11")).json.substr(0, 30), R"({"index":11,"date":0,"time":0,)")
        << "the current day's data, read from a short payload as zeros";
}

// Every field must fit inside its payload (offset plus width times count no more than the size),
// and no two fields may claim the same byte. Query rows must start with index at offset 0, and
// only 0xDFE131 may carry a password.
TEST(AnswerLayouts, RowsStayInsideTheirPayloads)
{
    const uint32_t tags[] = {0xDFE102, 0xDFE105, 0xDFE109, 0xDFE10A, 0xDFE10B, 0xDFE121, 0xDFE122,
                             0xDFE123, 0xDFE124, 0xDFE125, 0xDFE126, 0xDFE127, 0xDFE131, 0xDFE132,
                             0xDFE158, 0xDFE159, 0xDFE163};
    std::vector<const kv::AnswerLayout*> rows;
    for (uint32_t tag : tags)
        rows.push_back(kv::FindAnswerLayout(tag));
    for (uint8_t kind : {0x11, 0x12, 0x15, 0x16, 0x17, 0x18, 0x19, 0x20, 0x21, 0x22})
        rows.push_back(kv::FindAnswerLayout(kv::kDataQueryTag, kind));
    std::vector<const kv::PayloadLayout*> layouts = {&kv::PaymentDetailLayout(), &kv::ReceiptPaymentLayout()};
    for (const kv::AnswerLayout* row : rows) {
        ASSERT_NE(row, nullptr);
        layouts.push_back(&row->main);
        if (row->entry.size)
            layouts.push_back(&row->entry);
        if (row->dataTag == kv::kDataQueryTag) {
            EXPECT_STREQ(row->main.fields[0].member, "index");
            EXPECT_EQ(row->main.fields[0].offset, 0);
        }
        EXPECT_EQ(row->carriesPassword, row->dataTag == 0xDFE131) << std::hex << row->dataTag;
    }
    for (const kv::PayloadLayout* layout : layouts) {
        // Marks each byte as it is claimed, so a second claim on the same byte reports the overlap
        // and where it occurs.
        std::vector<bool> used(layout->size, false);
        for (const kv::PayloadField& field : layout->fields) {
            ASSERT_LE(field.offset + field.width * field.count, layout->size) << field.member;
            for (int b = field.offset; b < field.offset + field.width * field.count; ++b) {
                EXPECT_FALSE(used[b]) << field.member << " overlaps at " << b;
                used[b] = true;
            }
        }
    }
}

}  // namespace
