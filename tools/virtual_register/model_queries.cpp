// The register model's answers that span more than one fixed layout: the
// payment with its detail item, the sale receipt details in blocks, the two
// lists, and the data query by its kind.
#include <algorithm>
#include <array>

#include "answer_layouts.h"
#include "bcd.h"
#include "model_answers.h"

namespace kv {
namespace {

// The data query kinds are compared against the single byte that IntToBcd makes from the request's
// "index", not against the index itself. DailyData turns that byte back with BcdToInt for its own
// "index" member.
constexpr uint8_t kDailyData = 0x11, kPastDailyData = 0x12, kPluSale = 0x15, kFiscalEntry = 0x16;
constexpr uint8_t kJournalSummary = 0x17, kJournalRange = 0x18, kJournalLine = 0x19;
constexpr uint8_t kValue1 = 0x20, kValue2 = 0x21, kActiveCashier = 0x22;

// The receipt totals both the payment detail and the details header begin with.
AnswerObject& SetReceiptTotals(AnswerObject& a, const Receipt& r, std::time_t when)
{
    // TotalsOf is computed once from the receipt's listed items, adjustments and payments, and all
    // money members below come from it.
    const ReceiptTotals t = TotalsOf(r);
    a.Set("date", YymmddOf(when)).Set("time", HhmmOf(when));
    a.Set("receiptNo", r.receiptNo).Set("zNo", r.zNo);
    a.Set("totalVat", t.vat).Set("netTotal", t.total);
    // Cash is reported net of change, so it is the cash the drawer keeps: 5000 paid in cash with
    // change 750 reports 4250.
    a.Set("paymentCash", t.cash - r.change).Set("paymentCCard", t.card).Set("paymentCredit", t.credit);
    a.Set("paymentCurrency", t.currency);
    return a;
}

// head is taken by value, so callers that std::move their payload in get it appended to and handed
// back without copying its buffer.
std::vector<uint8_t> Concat(std::vector<uint8_t> head, const std::vector<uint8_t>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A count as the first byte of IntToBcd with width 1. It is used for the block numbers and the
// payment count of the receipt details.
std::vector<uint8_t> CountByte(int count)
{
    return {IntToBcd(static_cast<uint64_t>(count), 1)[0]};
}

// Money in hundredths where the answer counts in ten-thousandths.
int64_t TenThousandths(int64_t hundredths)
{
    // For example, 1250 hundredths becomes 125000 ten-thousandths.
    return hundredths * 100;
}

// Serves both the live day (s.day with the current Z and time) and a stored Z record. Section,
// currency and VAT names and rates always come from the current state, even for a past Z.
AnswerObject DailyData(const ModelState& s, uint8_t kind, int zNo, int receiptNo, std::time_t when,
                       const DayTotals& d, int64_t cumulativeTotal, int64_t cumulativeVat)
{
    AnswerObject a;
    a.Set("index", BcdToInt(&kind, 1)).Set("date", YymmddOf(when)).Set("time", HhmmOf(when));
    // The "ej no" member is always 1.
    a.Set("receipt no", receiptNo).Set("z no", zNo).Set("ej no", 1);
    // Counts of adjustments and cancels are read in hundredths, as quantities.
    a.Set("surcharge qty", d.surchargeQty * 100).Set("discount qty", d.discountQty * 100);
    a.Set("item cancel qty", d.itemCancelQty * 100);
    a.Set("fiscal receipt num", d.fiscalReceipts).Set("nonfiscal receipt num", d.nonfiscalReceipts);
    a.Set("sale Receipt num", d.saleReceipts).Set("void receipt num", d.voidReceipts);
    a.Set("invioce receipt num", d.invoiceReceipts).Set("food receipt num", d.foodReceipts);
    a.Set("parking receipt num", d.parkingReceipts);
    // There are twelve fixed section slots; slot k shows section id k + 1. An undefined id gets an
    // empty name, but its amount and quantity are still sent. A quantity of 25000 is sent as 250.
    std::array<std::string, 12> sectionNames;
    std::array<int64_t, 12> sectionQty{};
    for (std::size_t k = 0; k < sectionNames.size(); ++k) {
        const auto section = s.sections.find(static_cast<int>(k) + 1);
        sectionNames[k] = section != s.sections.end() ? section->second.descr : std::string();
        sectionQty[k] = d.sectionQty[k] / 100;  // sold in ten-thousandths, read in hundredths
    }
    a.SetInts("section amount", d.sectionAmount).SetTexts("section name", sectionNames);
    a.SetInts("section qty", sectionQty);
    a.Set("surcharge total", d.surchargeTotal).Set("discount total", d.discountTotal);
    a.Set("cash total", d.cashTotal).Set("credit total", d.creditTotal).Set("credit card total", d.cardTotal);
    // There are six currency slots for currency ids 1 to 6, and both totals are scaled from
    // hundredths to ten-thousandths.
    std::array<int64_t, 6> currencyTotal{}, currencyLocal{};
    std::array<std::string, 6> currencyNames;
    for (std::size_t k = 0; k < currencyNames.size(); ++k) {
        const auto currency = s.currencies.find(static_cast<int>(k) + 1);
        currencyNames[k] = currency != s.currencies.end() ? currency->second.descr : std::string();
        currencyTotal[k] = TenThousandths(d.currencyTotal[k]);
        currencyLocal[k] = TenThousandths(d.currencyLocal[k]);
    }
    a.SetInts("currency total", currencyTotal).SetTexts("currency name", currencyNames);
    a.SetInts("currency total in local", currencyLocal);
    a.Set("void receipt total", d.voidReceiptTotal).Set("item cancel total", d.itemCancelTotal);
    a.Set("invioce receipt total", d.invoiceTotal).Set("food receipt total", d.foodTotal);
    // There are eight VAT slots for ids 1 to 8. A rate not defined now is sent as 0, while the
    // per-VAT totals come straight from the day's arrays.
    std::array<int64_t, 8> rates{};
    for (std::size_t k = 0; k < rates.size(); ++k) {
        const auto rate = s.vatRates.find(static_cast<int>(k) + 1);
        rates[k] = rate != s.vatRates.end() ? rate->second : 0;
    }
    a.SetInts("vat total", d.vatTotal).SetInts("vat rate", rates).SetInts("vat total vat", d.vatTotalVat);
    a.Set("z total", d.zTotal).Set("z total vat", d.zTotalVat);
    a.Set("cumulative total", cumulativeTotal).Set("cumulative vat", cumulativeVat);
    a.Set("cash num", d.cashNum).Set("credit num", d.creditNum).Set("credit card num", d.cardNum);
    a.Set("pharmacy num", d.pharmacyNum).Set("advance num", d.advanceNum).Set("tahsilat num", d.collectionNum);
    a.Set("pharmacy total", d.pharmacyTotal).Set("advance total", d.advanceTotal);
    a.Set("tahsilat total", d.collectionTotal);
    return a;
}

// A linear search that returns the first record with that Z number, or nullptr when there is none.
const ZRecord* FindZ(const ModelState& s, int64_t zNo)
{
    const auto found = std::ranges::find_if(s.zReports, [zNo](const ZRecord& z) { return z.zNo == zNo; });
    return found != s.zReports.end() ? &*found : nullptr;
}

// One of the four marks of the journal summary: Z number, receipt number, date, time.
void SetMark(AnswerObject& a, const char* name, int zNo, int receiptNo, std::time_t when)
{
    // Member names are built from the prefix, e.g. "firstZ" gives "firstZ z no" and "firstZ date".
    // The temporary c_str() pointers suffice because AnswerObject copies its keys.
    const std::string prefix(name);
    a.Set((prefix + " z no").c_str(), zNo).Set((prefix + " receipt no").c_str(), receiptNo);
    // A time of 0 marks an absent record, so date and time are sent as 0 rather than formatted
    // from time 0.
    a.Set((prefix + " date").c_str(), when != 0 ? YymmddOf(when) : 0);
    a.Set((prefix + " time").c_str(), when != 0 ? HhmmOf(when) : 0);
}

}  // namespace

// The main answer under 0xDFE102 carries status, change and id. The receipt's totals and item
// count follow as a secondary payment detail payload.
RegisterAnswer PaymentAnswer(ModelContext& c, const PaymentOutcome& out)
{
    const Receipt& r = out.receipt;
    AnswerObject main;
    main.Set("receipt status", out.receiptStatus).Set("change", out.change).Set("receipt id", r.id);
    AnswerObject detail;
    // After a partial payment the receipt is still open and r.closed is 0, so the detail is dated
    // with the current time.
    SetReceiptTotals(detail, r, r.closed != 0 ? r.closed : c.now).Set("itemCount", TotalsOf(r).itemCount);
    RegisterAnswer answer = DataAnswer(0xDFE102, EncodeAnswer(0xDFE102, main));
    answer.secondary.push_back({kPaymentDetailTag, EncodeAnswer(PaymentDetailLayout(), detail)});
    return answer;
}

RegisterAnswer ReceiptDetailsAnswer(ModelContext& c, int32_t receiptId, int block)
{
    // Only paid receipts have details. An unknown id and a voided receipt both answer NoRecords.
    const auto found = c.s.receipts.find(receiptId);
    if (found == c.s.receipts.end() || found->second.state != ReceiptState::Paid)
        return CodeAnswer(ResponseCode::NoRecords);
    const Receipt& r = found->second;
    const std::vector<const ReceiptItem*> items = ListedItems(r);
    const int count = static_cast<int>(items.size());
    // Items are paged kItemListRoom at a time, and there is always at least one block, even with
    // no items. A block below 1 is treated as block 1, and one past the last is refused.
    const int blocks = std::max(1, (count + kItemListRoom - 1) / kItemListRoom);
    block = std::max(block, 1);
    if (block > blocks)
        return CodeAnswer(ResponseCode::GeneralError);

    const AnswerLayout* row = FindAnswerLayout(0xDFE10B);
    AnswerObject header;
    // totalItemCount is the count for the whole receipt, not for this block.
    SetReceiptTotals(header, r, r.closed).Set("totalItemCount", count);
    std::vector<uint8_t> payload = EncodeAnswer(row->main, header);
    // Block 2 starts at index kItemListRoom. The loop stops at count, so the last block may be
    // short.
    const int first = (block - 1) * kItemListRoom;
    for (int k = first; k < std::min(count, first + kItemListRoom); ++k) {
        const ReceiptItem& item = *items[static_cast<std::size_t>(k)];
        AnswerObject a;
        a.Set("descr", item.descr).Set("qty", item.qty).Set("price", item.price).Set("section", item.section);
        a.Set("plu", item.plu).Set("discount", item.discount).Set("surcharge", item.surcharge);
        payload = Concat(std::move(payload), EncodeAnswer(row->entry, a));
    }
    // Payments are not paged: every payment follows its count byte in a separate secondary
    // payload.
    std::vector<uint8_t> payments = CountByte(static_cast<int>(r.payments.size()));
    for (const ReceiptPayment& p : r.payments) {
        AnswerObject a;
        a.Set("type", p.type).Set("operatorId", p.operatorId).Set("amount", p.amount).Set("descr", p.descr);
        payments = Concat(std::move(payments), EncodeAnswer(ReceiptPaymentLayout(), a));
    }
    RegisterAnswer answer = DataAnswer(0xDFE10B, std::move(payload));
    // Total blocks first, then the block being sent.
    answer.secondary.push_back({kReceiptBlockTag, Concat(CountByte(blocks), CountByte(block))});
    answer.secondary.push_back({kReceiptPaymentsTag, std::move(payments)});
    return answer;
}

RegisterAnswer SectionListAnswer(ModelContext& c)
{
    const AnswerLayout* row = FindAnswerLayout(0xDFE158);
    // The count sent is the number of sections capped at the layout's room, and the loop stops at
    // the first id beyond the room.
    const int count = std::min<int>(static_cast<int>(c.s.sections.size()), row->room);
    std::vector<uint8_t> payload = EncodeAnswer(row->main, AnswerObject().Set("sectionCount", count));
    for (const auto& [id, e] : c.s.sections) {
        if (id > row->room)
            break;
        AnswerObject a;
        a.Set("sectionId", id).Set("descr", e.descr).Set("price", e.price).Set("vatid", e.vatId).Set("limit", e.limit);
        payload = Concat(std::move(payload), EncodeAnswer(row->entry, a));
    }
    return DataAnswer(row->dataTag, std::move(payload));
}

RegisterAnswer VatListAnswer(ModelContext& c)
{
    const AnswerLayout* row = FindAnswerLayout(0xDFE159);
    // VAT entries are counted and bounded by the layout's room the same way as sections.
    const int count = std::min<int>(static_cast<int>(c.s.vatRates.size()), row->room);
    std::vector<uint8_t> payload = EncodeAnswer(row->main, AnswerObject().Set("vatCount", count));
    for (const auto& [id, rate] : c.s.vatRates) {
        if (id > row->room)
            break;
        payload = Concat(std::move(payload), EncodeAnswer(row->entry, AnswerObject().Set("vatid", id).Set("vatRate", rate)));
    }
    return DataAnswer(row->dataTag, std::move(payload));
}

RegisterAnswer DataQueryAnswer(ModelContext& c, const ModelRequest& request)
{
    const ModelState& s = c.s;
    const int64_t index = request.Int("index");
    const uint8_t kind = IntToBcd(static_cast<uint64_t>(index), 1)[0];
    const int64_t param1 = request.Int("param1");
    AnswerObject a;
    switch (kind) {
    case kDailyData:
        // The live day reports the current Z number, the last receipt number and the current time.
        a = DailyData(s, kind, s.zNo, s.lastReceiptNo, c.now, s.day, s.cumulativeTotal, s.cumulativeVat);
        break;
    case kPastDailyData: {
        const ZRecord* z = FindZ(s, param1);
        if (z == nullptr)
            return CodeAnswer(ResponseCode::NoRecords);
        // A past day reports the Z number, receipt number, time and totals saved in its Z record.
        a = DailyData(s, kind, z->zNo, z->receiptNo, z->time, z->totals, z->cumulativeTotal, z->cumulativeVat);
        break;
    }
    case kPluSale: {
        // An undefined PLU is refused, while a defined PLU with no sales today answers zero
        // quantity and amount.
        if (!s.plus.contains(static_cast<int>(param1)))
            return CodeAnswer(ResponseCode::PluNotDefined);
        const auto sold = s.day.plu.find(static_cast<int>(param1));
        const PluSales sales = sold != s.day.plu.end() ? sold->second : PluSales{};
        // Quantities are read in thousandths here.
        a.Set("index", index).Set("pluNo", param1).Set("qty", sales.qty / 10).Set("amount", sales.amount);
        break;
    }
    case kFiscalEntry: {
        const ZRecord* z = FindZ(s, param1);
        if (z == nullptr)
            return CodeAnswer(ResponseCode::NoRecords);
        a.Set("index", index).Set("z index", z->zNo).Set("ej no", 1);
        a.Set("date", YymmddOf(z->time)).Set("time", HhmmOf(z->time));
        a.Set("z total", z->totals.zTotal).Set("z total vat", z->totals.zTotalVat);
        a.Set("cumulative total", z->cumulativeTotal).Set("cumulative vat", z->cumulativeVat);
        break;
    }
    case kJournalSummary: {
        a.Set("index", index);
        // First and last Z are taken by position in zReports, not by the largest or smallest Z
        // number.
        const ZRecord* firstZ = s.zReports.empty() ? nullptr : &s.zReports.front();
        const ZRecord* lastZ = s.zReports.empty() ? nullptr : &s.zReports.back();
        SetMark(a, "firstZ", firstZ ? firstZ->zNo : 0, firstZ ? firstZ->receiptNo : 0, firstZ ? firstZ->time : 0);
        SetMark(a, "lastZ", lastZ ? lastZ->zNo : 0, lastZ ? lastZ->receiptNo : 0, lastZ ? lastZ->time : 0);
        const Receipt* firstSale = nullptr;
        const Receipt* lastSale = nullptr;
        // Only paid receipts count. On equal close times, the strict < keeps the earliest-seen
        // receipt as first sale, while >= lets the latest-seen become last sale.
        for (const auto& [id, r] : s.receipts) {
            if (r.state != ReceiptState::Paid)
                continue;
            if (firstSale == nullptr || r.closed < firstSale->closed)
                firstSale = &r;
            if (lastSale == nullptr || r.closed >= lastSale->closed)
                lastSale = &r;
        }
        SetMark(a, "firstSale", firstSale ? firstSale->zNo : 0, firstSale ? firstSale->receiptNo : 0,
                firstSale ? firstSale->closed : 0);
        SetMark(a, "lastSale", lastSale ? lastSale->zNo : 0, lastSale ? lastSale->receiptNo : 0,
                lastSale ? lastSale->closed : 0);
        break;
    }
    case kJournalRange: {
        // JournalRange fills begin and end from the four parameters, and any refusal code it
        // returns is answered as is.
        const int64_t params[4] = {param1, request.Int("param2"), request.Int("param3"), request.Int("param4")};
        int begin = 0, end = 0;
        if (const ResponseCode refused = JournalRange(s, params, begin, end); refused != ResponseCode::Ok)
            return CodeAnswer(refused);
        a.Set("index", index).Set("begin line no", begin).Set("end line no", end);
        break;
    }
    case kJournalLine: {
        // Journal lines are numbered from 1: param1 1 reads journal[0].
        if (param1 < 1 || param1 > static_cast<int64_t>(s.journal.size()))
            return CodeAnswer(ResponseCode::NoRecords);
        const EjLine& line = s.journal[static_cast<std::size_t>(param1 - 1)];
        a.Set("index", index).Set("line no", param1).Set("style", line.style).Set("line string", line.text);
        break;
    }
    case kValue1:
    case kValue2:
        // These two kinds always answer a value of 0.
        a.Set("index", index).Set("value", 0);
        break;
    case kActiveCashier:
        a.Set("index", index).Set("value", s.activeCashier);
        break;
    default:
        // Any other kind is refused.
        return CodeAnswer(ResponseCode::GeneralError);
    }
    // The kind selects which layout of the data query tag encodes a. A member that layout cannot
    // take throws.
    return DataAnswer(kDataQueryTag, EncodeAnswer(kDataQueryTag, a, kind));
}

}  // namespace kv
