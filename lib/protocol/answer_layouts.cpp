// The answer payload layouts, a row per data tag (and per query kind of the data query).
#include "answer_layouts.h"

#include <iterator>

namespace kv {
namespace {

using namespace layout;

// Names differ between answers and are part of the reply contract: "vatId" in
// the single entries, "vatid" in the lists; "receipt id" with a space.
constexpr PayloadField kAmount[] = {Bcd("amount", 0, 6)};
// The open receipt answer (DFE10A) is only this six-byte BCD number, spelled "receipt id" with a
// space as the reply contract requires.
constexpr PayloadField kReceiptId[] = {Bcd("receipt id", 0, 6)};
// Bytes 0, 1 and 2..7 make the 1 + 1 + 6 = 8 bytes that the ReceiptStatus row (DFE109) declares.
constexpr PayloadField kReceiptStatus[] = {Bcd("receipt status", 0, 1), Bcd("itemCount", 1, 1),
                                           Bcd("totalLoan", 2, 6)};
constexpr PayloadField kVatEntry[] = {Bcd("vatId", 0, 1), Bcd("vatRate", 1, 2)};
// Fills 30 bytes: text at 1..16, price at 17..22, VAT id at 23, limit at 24..29. The list entry
// below reads the same bytes under "vatid".
constexpr PayloadField kSectionEntry[] = {Bcd("sectionId", 0, 1), Text("descr", 1, 16), Bcd("price", 17, 6),
                                          Bcd("vatId", 23, 1), Bcd("limit", 24, 6)};
// Ends with 16 barcode bytes at 30..45, so this answer is 46 bytes, where the DefinePlu request
// carries 52.
constexpr PayloadField kPluEntry[] = {Bcd("pluId", 0, 3),      Text("descr", 3, 16), Bcd("price", 19, 6),
                                      Bcd("sectionId", 25, 1), Bcd("vatId", 26, 4),  Text("barcode", 30, 16)};
constexpr PayloadField kHeaderLine[] = {Bcd("lineNo", 0, 1), Text("descr", 1, 32), Bcd("style", 33, 1)};
constexpr PayloadField kTypeValue[] = {Bcd("type", 0, 1), Text("descr", 1, 16), Bcd("value", 17, 6)};
constexpr PayloadField kCurrency[] = {Bcd("currencyId", 0, 1), Text("descr", 1, 16), Bcd("rate", 17, 6)};
constexpr PayloadField kReceiptLimit[] = {Bcd("limit", 0, 6)};
// The four password bytes at 17..20 are why the DFE131 row sets carriesPassword, so traces of this
// plaintext print only the heading.
constexpr PayloadField kCashier[] = {Bcd("cashierId", 0, 1), Text("descr", 1, 16), Text("password", 17, 4),
                                     Bcd("isactive", 21, 1)};
constexpr PayloadField kDateTime[] = {Bcd("date", 0, 3), Bcd("time", 3, 2)};
constexpr PayloadField kVersion[] = {Text("version", 0, 16), Text("descr", 16, 48)};

// The 13-byte head of the payment answer (1 + 6 + 6). The receipt totals come from the separate
// DFE104 detail item, laid out by kPaymentDetail.
constexpr PayloadField kPaymentMain[] = {Bcd("receipt status", 0, 1), Bcd("change", 1, 6),
                                        Bcd("receipt id", 7, 6)};
// The receipt totals: the payment detail ends with "itemCount", the receipt
// details header with "totalItemCount".
#define KV_RECEIPT_TOTALS                                                                              \
    Bcd("date", 0, 3), Bcd("time", 3, 2), Bcd("receiptNo", 5, 2), Bcd("zNo", 7, 2),                   \
        Bcd("totalVat", 9, 6), Bcd("netTotal", 15, 6), Bcd("paymentCash", 21, 6),                     \
        Bcd("paymentCCard", 27, 6), Bcd("paymentCredit", 33, 6), Bcd("paymentCurrency", 39, 6)
// Both layouts are 46 bytes. The shared totals fill 0..44, and byte 45 holds the count under each
// layout's own name.
constexpr PayloadField kPaymentDetail[] = {KV_RECEIPT_TOTALS, Bcd("itemCount", 45, 1)};
constexpr PayloadField kReceiptHeader[] = {KV_RECEIPT_TOTALS, Bcd("totalItemCount", 45, 1)};
#undef KV_RECEIPT_TOTALS
// A 52-byte receipt item. Its first 40 bytes match the request's sale item (text 24, qty 6, price
// 6, section 1, PLU 3), then discount sits at 40 and surcharge at 46.
constexpr PayloadField kReceiptItem[] = {Text("descr", 0, 24),  Bcd("qty", 24, 6),      Bcd("price", 30, 6),
                                         Bcd("section", 36, 1), Bcd("plu", 37, 3),       Bcd("discount", 40, 6),
                                         Bcd("surcharge", 46, 6)};
// One 29-byte payment (1 + 6 + 6 + 16). The DFE10F item holds a count byte followed by such
// payments, and at most eight of them are listed.
constexpr PayloadField kReceiptPayment[] = {Bcd("type", 0, 1), Bcd("operatorId", 1, 6), Bcd("amount", 7, 6),
                                            Text("descr", 13, 16)};

// The count byte of the all-sections list. Thirty-byte entries follow it, and the row lists at
// most eight of them.
constexpr PayloadField kSectionCount[] = {Bcd("sectionCount", 0, 1)};
constexpr PayloadField kSectionListEntry[] = {Bcd("sectionId", 0, 1), Text("descr", 1, 16), Bcd("price", 17, 6),
                                              Bcd("vatid", 23, 1), Bcd("limit", 24, 6)};
constexpr PayloadField kVatCount[] = {Bcd("vatCount", 0, 1)};
constexpr PayloadField kVatListEntry[] = {Bcd("vatid", 0, 1), Bcd("vatRate", 1, 2)};

// Data query answers: the kind byte leads every layout and reads as "index".
constexpr PayloadField kDailyFiscalData[] = {
    Bcd("index", 0, 1),
    Bcd("date", 1, 3),
    Bcd("time", 4, 2),
    Bcd("receipt no", 6, 3),
    Bcd("z no", 9, 3),
    Bcd("ej no", 12, 2),
    Bcd("surcharge qty", 14, 3),
    Bcd("discount qty", 17, 3),
    Bcd("item cancel qty", 20, 3),
    Bcd("fiscal receipt num", 23, 3),
    Bcd("nonfiscal receipt num", 26, 3),
    Bcd("sale Receipt num", 29, 3),
    Bcd("void receipt num", 32, 3),
    Bcd("invioce receipt num", 35, 3),
    Bcd("food receipt num", 38, 3),
    Bcd("parking receipt num", 41, 3),
    Bcd("section amount", 44, 6, 12),
    Text("section name", 116, 24, 12),
    Bcd("section qty", 404, 6, 12),
    Bcd("surcharge total", 476, 6),
    Bcd("discount total", 482, 6),
    Bcd("cash total", 488, 6),
    Bcd("credit total", 494, 6),
    Bcd("credit card total", 500, 6),
    Bcd("currency total", 506, 6, 6),
    Text("currency name", 542, 12, 6),
    Bcd("currency total in local", 614, 6, 6),
    Bcd("void receipt total", 650, 6),
    Bcd("item cancel total", 656, 6),
    Bcd("invioce receipt total", 662, 6),
    Bcd("food receipt total", 668, 6),
    Bcd("vat total", 674, 6, 8),
    Bcd("vat rate", 722, 2, 8),
    Bcd("vat total vat", 738, 6, 8),
    Bcd("z total", 786, 6),
    Bcd("z total vat", 792, 6),
    Bcd("cumulative total", 798, 6),
    Bcd("cumulative vat", 804, 6),
    Bcd("cash num", 810, 3),
    Bcd("credit num", 813, 3),
    Bcd("credit card num", 816, 3),
    Bcd("pharmacy num", 819, 3),
    Bcd("advance num", 822, 3),
    Bcd("tahsilat num", 825, 3),
    Bcd("pharmacy total", 828, 6),
    Bcd("advance total", 834, 6),
    Bcd("tahsilat total", 840, 6),
};
// 16 bytes: the kind byte, a three-byte PLU number and two six-byte amounts.
constexpr PayloadField kPluSale[] = {Bcd("index", 0, 1), Bcd("pluNo", 1, 3), Bcd("qty", 4, 6),
                                     Bcd("amount", 10, 6)};
// 33 bytes: the kind byte, then eight fields ending with the cumulative VAT at 27..32.
constexpr PayloadField kFiscalReportEntry[] = {
    Bcd("index", 0, 1),       Bcd("z index", 1, 2),      Bcd("ej no", 3, 1),
    Bcd("date", 4, 3),        Bcd("time", 7, 2),         Bcd("z total", 9, 6),
    Bcd("z total vat", 15, 6), Bcd("cumulative total", 21, 6), Bcd("cumulative vat", 27, 6)};
#define KV_EJ_MARK(name, at)                                                                           \
    Bcd(name " z no", at, 2), Bcd(name " receipt no", at + 2, 2), Bcd(name " date", at + 4, 3),       \
        Bcd(name " time", at + 7, 2)
// The marks start at 1, 10, 19 and 28, nine bytes apart, so the last one ends at 36 and the answer
// is 37 bytes.
constexpr PayloadField kEjDetail[] = {Bcd("index", 0, 1), KV_EJ_MARK("firstZ", 1), KV_EJ_MARK("lastZ", 10),
                                      KV_EJ_MARK("firstSale", 19), KV_EJ_MARK("lastSale", 28)};
#undef KV_EJ_MARK
constexpr PayloadField kEjLineRange[] = {Bcd("index", 0, 1), Bcd("begin line no", 1, 4),
                                         Bcd("end line no", 5, 4)};
// 38 bytes: the kind byte, a four-byte line number, a style byte and 32 text bytes.
constexpr PayloadField kEjLine[] = {Bcd("index", 0, 1), Bcd("line no", 1, 4), Bcd("style", 5, 1),
                                    Text("line string", 6, 32)};
constexpr PayloadField kQueryValue2[] = {Bcd("index", 0, 1), Bcd("value", 1, 2)};
// The byte after the value is sent and not used.
constexpr PayloadField kQueryValue1[] = {Bcd("index", 0, 1), Bcd("value", 1, 1)};

// Pairs a field list with its payload size for the rows that are written out in full (payment,
// receipt details and the lists).
constexpr PayloadLayout L(std::span<const PayloadField> fields, uint16_t size)
{
    return {fields, size};
}

// Builds a single-layout row for a tag other than the data query. The query kind is 0 and the
// entry is empty with no room, since a fixed answer has no repeated part.
constexpr AnswerLayout Fixed(uint32_t tag, CommandType type, std::span<const PayloadField> fields, uint16_t size,
                             bool carriesPassword = false)
{
    return {tag, 0, type, AnswerShape::Fields, {fields, size}, {}, 0, carriesPassword};
}
// Every data-query row shares DFE170 and differs only in the kind byte that leads the payload.
constexpr AnswerLayout Query(uint8_t kind, std::span<const PayloadField> fields, uint16_t size)
{
    return {kDataQueryTag, kind, CommandType::DataQuery, AnswerShape::Fields, {fields, size}, {}, 0, false};
}

// FindAnswerLayout scans these rows in order and takes the first match. Kinds 0x11 and 0x12 share
// the 846-byte daily layout, whose repeated runs take size × count bytes: section amounts run from
// 44 to 44 + 6 × 12 = 116, where the names begin.
constexpr AnswerLayout kAnswers[] = {
    {kPaymentResultTag, 0, CommandType::Payment, AnswerShape::PaymentResult, L(kPaymentMain, 13), {}, 0, false},
    Fixed(0xDFE105, CommandType::Subtotal, kAmount, 6),
    Fixed(0xDFE109, CommandType::ReceiptStatus, kReceiptStatus, 8),
    Fixed(0xDFE10A, CommandType::OpenReceipt, kReceiptId, 6),
    {kReceiptDetailsTag, 0, CommandType::ReceiptDetails, AnswerShape::ReceiptDetails, L(kReceiptHeader, 46),
     L(kReceiptItem, 52), 30, false},
    Fixed(0xDFE121, CommandType::ReadVat, kVatEntry, 3),
    Fixed(0xDFE122, CommandType::ReadSection, kSectionEntry, 30),
    Fixed(0xDFE123, CommandType::ReadPlu, kPluEntry, 46),
    Fixed(0xDFE124, CommandType::ReadHeaderLine, kHeaderLine, 34),
    Fixed(0xDFE125, CommandType::ReadTypeValue, kTypeValue, 23),
    Fixed(0xDFE126, CommandType::ReadCurrency, kCurrency, 23),
    Fixed(0xDFE127, CommandType::ReadReceiptLimit, kReceiptLimit, 6),
    Fixed(0xDFE131, CommandType::ReadCashier, kCashier, 22, true),
    Fixed(0xDFE132, CommandType::ReadDateTime, kDateTime, 5),
    {0xDFE158, 0, CommandType::ReadAllSections, AnswerShape::List, L(kSectionCount, 1), L(kSectionListEntry, 30), 8,
     false},
    {0xDFE159, 0, CommandType::ReadAllVats, AnswerShape::List, L(kVatCount, 1), L(kVatListEntry, 3), 8, false},
    Fixed(0xDFE163, CommandType::ReadVersion, kVersion, 64),
    Query(0x11, kDailyFiscalData, 846),
    Query(0x12, kDailyFiscalData, 846),
    Query(0x15, kPluSale, 16),
    Query(0x16, kFiscalReportEntry, 33),
    Query(0x17, kEjDetail, 37),
    Query(0x18, kEjLineRange, 9),
    Query(0x19, kEjLine, 38),
    Query(0x20, kQueryValue2, 3),
    Query(0x21, kQueryValue2, 3),
    Query(0x22, kQueryValue1, 3),
};

// The 46-byte payment detail (DFE104), which the payment answer carries right after its data item.
constexpr PayloadLayout kPaymentDetailLayout{kPaymentDetail, 46};
constexpr PayloadLayout kReceiptPaymentLayout{kReceiptPayment, 29};

}  // namespace

// A linear scan. For any tag but DFE170 the kind is ignored and the tag alone picks the row. For
// DFE170, a kind without a row (e.g. 0x13) gives nullptr, meaning no decoder.
const AnswerLayout* FindAnswerLayout(uint32_t dataTag, uint8_t queryKind)
{
    for (const AnswerLayout& row : kAnswers) {
        if (row.dataTag == dataTag && (dataTag != kDataQueryTag || row.queryKind == queryKind))
            return &row;
    }
    return nullptr;
}

// Looks up with the default kind 0, which no data-query row has, so DFE170 always gives false. Of
// the rows shown, only DFE131 gives true.
bool AnswerCarriesPassword(uint32_t dataTag)
{
    const AnswerLayout* row = FindAnswerLayout(dataTag);
    return row != nullptr && row->carriesPassword;
}

const PayloadLayout& PaymentDetailLayout()
{
    return kPaymentDetailLayout;
}

const PayloadLayout& ReceiptPaymentLayout()
{
    return kReceiptPaymentLayout;
}

}  // namespace kv
