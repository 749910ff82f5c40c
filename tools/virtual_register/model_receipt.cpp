// The sale receipt of the register model: opening, items, adjustments, voids,
// payments and the status a receipt id reports.
#include <algorithm>
#include <cstdio>

#include "model_rules.h"

namespace kv {
namespace {

// a / b rounded half up, for a >= 0 and b > 0.
int64_t RoundDiv(int64_t a, int64_t b)
{
    // Halves are rounded away from zero, also for negatives: 15/10 gives 2, and -15/10 gives -2.
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

int64_t NetOf(const ReceiptItem& item)
{
    // The item's amount after its own item-level discount and surcharge, excluding subtotal
    // adjustments.
    return item.amount - item.discount + item.surcharge;
}

// Receipt lines of 32 characters: the text on the left, the amount on the right.
std::string Line(const std::string& left, const std::string& right)
{
    const std::size_t width = 32;
    // The left text is cut to leave room for the right text plus one space, then spaces pad the
    // line to 32. With a 6-character right, at most 25 characters of the left survive. A right
    // text of 32 or more leaves no left text and is not cut.
    std::string line = left.substr(0, width - std::min(width, right.size() + 1));
    line.append(width - std::min(width, line.size() + right.size()), ' ');
    return line + right;
}

void JournalOfReceipt(ModelContext& c, const Receipt& r, int style, const std::string& text)
{
    // Journal lines are filed under the receipt's own Z and receipt numbers.
    Journal(c, r.zNo, r.receiptNo, style, text);
}

ReceiptItem* LastListedItem(Receipt& r)
{
    // Searches from the end so item adjustments fall on the latest item that is not voided.
    for (auto it = r.items.rbegin(); it != r.items.rend(); ++it)
        if (!it->voided)
            return &*it;
    return nullptr;
}

const char* PaymentName(int type)
{
    static const char* const kNames[] = {"NAKIT", "CEK", "KREDI KARTI", "YEMEK CEKI", "DOVIZ", "DOVIZ (TL)"};
    // Types 1 to 6 index the table; any other type gets "ODEME".
    return type >= 1 && type <= 6 ? kNames[type - 1] : "ODEME";
}

// Items and adjustments go onto an open receipt that has no payment yet.
ResponseCode CheckOpenForSale(const ModelState& s)
{
    // Refused both without an open receipt and once a payment has been taken.
    if (!s.open || !s.open->payments.empty())
        return ResponseCode::SequenceError;
    return ResponseCode::Ok;
}

// Completes the item from its PLU entry and prices it; refused when its PLU,
// section or VAT rate is not defined, or it exceeds its section's limit.
ResponseCode PrepareItem(const ModelState& s, ReceiptItem& item)
{
    // The PLU only fills fields the request left zero or empty, so given values take precedence.
    if (item.plu != 0) {
        const auto plu = s.plus.find(item.plu);
        if (plu == s.plus.end())
            return ResponseCode::PluNotDefined;
        if (item.section == 0)
            item.section = plu->second.sectionId;
        if (item.descr.empty())
            item.descr = plu->second.descr;
        if (item.price == 0)
            item.price = plu->second.price;
    }
    const auto section = s.sections.find(item.section);
    if (section == s.sections.end())
        return ResponseCode::SectionNotDefined;
    // The VAT rate comes through the section's vatId, not from the PLU.
    const auto vat = s.vatRates.find(section->second.vatId);
    if (vat == s.vatRates.end())
        return ResponseCode::VatNotDefined;
    // Quantity is checked after the lookups, so an undefined PLU, section or VAT is reported
    // first.
    if (item.qty <= 0)
        return ResponseCode::GeneralError;
    item.vatId = vat->first;
    item.vatRate = vat->second;
    // qty is in ten-thousandths of a unit: 15000 at price 1999 gives 29985000 / 10000 = 2998.5,
    // rounded to 2999.
    item.amount = RoundDiv(item.qty * item.price, 10000);
    // A limit of 0 or below means no section limit.
    if (section->second.limit > 0 && item.amount > section->second.limit)
        return ResponseCode::SectionLimitExceeded;
    return ResponseCode::Ok;
}

bool OverReceiptLimit(const ModelState& s, const Receipt& r)
{
    // A receipt limit of 0 or below disables the check.
    return s.receiptLimit > 0 && TotalsOf(r).total > s.receiptLimit;
}

void CloseAsPaid(ModelContext& c, Receipt& r, int64_t change)
{
    const ReceiptTotals t = TotalsOf(r);
    r.state = ReceiptState::Paid;
    r.closed = c.now;
    r.change = change;
    // A card payment (type 3) leaves approval queries that StatusOf counts down.
    const bool card = std::ranges::any_of(r.payments, [](const ReceiptPayment& p) { return p.type == 3; });
    r.approvalQueriesLeft = card ? c.options.cardApprovalQueries : 0;
    if (change > 0)
        JournalOfReceipt(c, r, 1, Line("PARA USTU", "*" + Money(change)));
    JournalOfReceipt(c, r, 1, Line("KDV", "*" + Money(t.vat)));
    // In Pay, r is *s.open, so the copy into receipts must come before open.reset(), which
    // destroys r.
    BookSale(c, r);
    c.s.lastFiscalTime = c.now;
    c.s.receipts[r.id] = r;
    c.s.open.reset();
}

}  // namespace

int32_t ReceiptIdOf(int zNo, int receiptNo)
{
    // The low 12 bits of zNo sit above the low 12 bits of receiptNo: Z 3 and receipt 17 give 3 <<
    // 12 | 17 = 12305. Numbers above 4095 lose their high bits.
    return static_cast<int32_t>((static_cast<uint32_t>(zNo) & 0xFFF) << 12 | (static_cast<uint32_t>(receiptNo) & 0xFFF));
}

std::vector<const ReceiptItem*> ListedItems(const Receipt& receipt)
{
    // The pointers point into receipt.items and stay valid only while that vector is not changed
    // or destroyed.
    std::vector<const ReceiptItem*> items;
    for (const ReceiptItem& item : receipt.items)
        if (!item.voided)
            items.push_back(&item);
    return items;
}

ReceiptTotals TotalsOf(const Receipt& r)
{
    ReceiptTotals t;
    int64_t itemsSum = 0;
    std::array<int64_t, 8> gross{};
    std::array<int, 8> rate{};
    for (const ReceiptItem* item : ListedItems(r)) {
        ++t.itemCount;
        itemsSum += NetOf(*item);
        // An item whose VAT id is outside 1 to 8 counts in the total but in no VAT group.
        if (item->vatId >= 1 && item->vatId <= 8) {
            gross[item->vatId - 1] += NetOf(*item);
            rate[item->vatId - 1] = item->vatRate;
        }
    }
    t.total = itemsSum;
    for (const ReceiptAdjustment& a : r.adjustments)
        t.total += a.discount ? -a.amount : a.amount;
    // Subtotal adjustments fall on the VAT groups in proportion; the last
    // group takes what rounding leaves, so the groups add up to the total.
    int64_t spread = 0;
    int last = -1;
    for (int k = 0; k < 8; ++k) {
        if (gross[k] == 0)
            continue;
        // For items of 1000 in group A and 3000 in group B with a 400 subtotal discount, the total
        // is 3600; A gets 1000 * 3600 / 4000 = 900 and B gets 2700. If itemsSum is 0, every share
        // is 0 and the last group takes the whole total.
        t.vatGross[k] = itemsSum != 0 ? RoundDiv(gross[k] * t.total, itemsSum) : 0;
        spread += t.vatGross[k];
        last = k;
    }
    if (last >= 0)
        t.vatGross[last] += t.total - spread;
    for (int k = 0; k < 8; ++k) {
        // The VAT is contained in the gross, with the rate in hundredths of a percent: 1180 at
        // rate 1800 gives 1180 * 1800 / 11800 = 180.
        t.vatOf[k] = RoundDiv(t.vatGross[k] * rate[k], 10000 + rate[k]);
        t.vat += t.vatOf[k];
    }
    for (const ReceiptPayment& p : r.payments) {
        t.paid += p.amount;
        // Types 2 and 4, and any other type, are counted as credit.
        switch (p.type) {
        case 1: t.cash += p.amount; break;
        case 3: t.card += p.amount; break;
        case 5:
        case 6: t.currency += p.amount; break;
        default: t.credit += p.amount; break;
        }
    }
    return t;
}

ResponseCode OpenReceipt(ModelContext& c, int32_t& id)
{
    ModelState& s = c.s;
    // Only one receipt may be open at a time.
    if (s.open)
        return ResponseCode::SequenceError;
    if (c.options.cashierLoginRequired && s.activeCashier == 0)
        return ResponseCode::CashierLoginFirst;
    int receiptNo = 0;
    if (const ResponseCode refused = NextReceiptNo(c, receiptNo); refused != ResponseCode::Ok)
        return refused;
    Receipt r;
    r.zNo = s.zNo;
    r.receiptNo = receiptNo;
    r.id = ReceiptIdOf(r.zNo, r.receiptNo);
    r.opened = c.now;
    // Header lines with text come first, then the date and time line and the receipt and Z number
    // line.
    for (const auto& [lineNo, line] : s.headerLines)
        if (!line.descr.empty())
            JournalOfReceipt(c, r, line.style, line.descr);
    char date[16], time[8], number[16], z[16];
    std::snprintf(date, sizeof date, "%06d", YymmddOf(c.now));
    std::snprintf(time, sizeof time, "%04d", HhmmOf(c.now));
    std::snprintf(number, sizeof number, "FIS NO:%04d", receiptNo);
    std::snprintf(z, sizeof z, "Z NO:%04d", r.zNo);
    JournalOfReceipt(c, r, 1, Line(std::string("TARIH:") + date, std::string("SAAT:") + time));
    JournalOfReceipt(c, r, 1, Line(number, z));
    // The id is set only when the receipt opens.
    id = r.id;
    s.open = std::move(r);
    return ResponseCode::Ok;
}

ResponseCode SellItems(ModelContext& c, std::vector<ReceiptItem> items)
{
    ModelState& s = c.s;
    if (const ResponseCode refused = CheckOpenForSale(s); refused != ResponseCode::Ok)
        return refused;
    // The work is done on a copy, so a refusal part-way through the batch leaves the open receipt
    // unchanged; journal lines are written only after every check passes.
    Receipt r = *s.open;
    for (ReceiptItem& item : items) {
        if (const ResponseCode refused = PrepareItem(s, item); refused != ResponseCode::Ok)
            return refused;
        // The limit counts listed items already in the copy, including those added earlier in this
        // batch.
        if (static_cast<int>(ListedItems(r).size()) >= c.options.maxReceiptItems)
            return ResponseCode::TooManyItems;
        r.items.push_back(item);
    }
    if (OverReceiptLimit(s, r))
        return ResponseCode::ReceiptLimitExceeded;
    for (const ReceiptItem& item : items) {
        // Any quantity other than one unit gets its own line: 25000 shows as "2,500 X" and the
        // price, with the last of the four decimals dropped.
        if (item.qty != 10000) {
            char qty[32];
            std::snprintf(qty, sizeof qty, "%lld,%03lld X %s", static_cast<long long>(item.qty / 10000),
                          static_cast<long long>(item.qty % 10000 / 10), Money(item.price).c_str());
            JournalOfReceipt(c, r, 1, qty);
        }
        JournalOfReceipt(c, r, 1, Line(item.descr, "*" + Money(item.amount)));
    }
    s.open = std::move(r);
    return ResponseCode::Ok;
}

ResponseCode AdjustReceipt(ModelContext& c, const AdjustRequest& a)
{
    ModelState& s = c.s;
    if (const ResponseCode refused = CheckOpenForSale(s); refused != ResponseCode::Ok)
        return refused;
    // last points into this copy, and the copy replaces the open receipt only on success.
    Receipt r = *s.open;
    ReceiptItem* last = LastListedItem(r);
    if (last == nullptr)
        return ResponseCode::SequenceError;
    if (a.type < 1 || a.type > 6 || (a.mode != 1 && a.mode != 2) || a.amount <= 0)
        return ResponseCode::GeneralError;
    // Types 1 and 4 act on the last item and the others on the subtotal; types 1 to 3 discount and
    // 4 to 6 surcharge.
    const bool onItem = a.type == 1 || a.type == 4;
    const bool discount = a.type <= 3;
    const int64_t base = onItem ? NetOf(*last) : TotalsOf(r).total;
    // Mode 1 is a rate in hundredths of a percent, so 1000 on a base of 2500 gives 250. Mode 2 is
    // a fixed amount.
    const int64_t value = a.mode == 1 ? RoundDiv(base * a.amount, 10000) : a.amount;
    if (value <= 0 || (discount && value > base))
        return ResponseCode::GeneralError;
    if (onItem)
        (discount ? last->discount : last->surcharge) += value;
    else
        r.adjustments.push_back({a.descr, a.type, value, discount});
    if (OverReceiptLimit(s, r))
        return ResponseCode::ReceiptLimitExceeded;
    // Types 3 and 6 change the totals but write no journal line.
    if (a.type != 3 && a.type != 6)
        JournalOfReceipt(c, r, 1,
                         Line(a.descr.empty() ? (discount ? "INDIRIM" : "ARTIRIM") : a.descr,
                              (discount ? "*-" : "*") + Money(value)));
    s.open = std::move(r);
    return ResponseCode::Ok;
}

ResponseCode VoidReceipt(ModelContext& c)
{
    ModelState& s = c.s;
    if (!s.open)
        return ResponseCode::SequenceError;
    if (!s.open->payments.empty())
        return ResponseCode::VoidOfPaidReceipt;
    // The receipt is kept in receipts as Voided; StatusOf then answers a default report for it.
    Receipt r = std::move(*s.open);
    s.open.reset();
    r.state = ReceiptState::Voided;
    r.closed = c.now;
    JournalOfReceipt(c, r, 2, "FIS IPTAL");
    ++s.day.voidReceipts;
    s.day.voidReceiptTotal += TotalsOf(r).total;
    s.lastFiscalTime = c.now;
    s.receipts[r.id] = std::move(r);
    return ResponseCode::Ok;
}

ResponseCode VoidItem(ModelContext& c, const ReceiptItem& wanted)
{
    ModelState& s = c.s;
    if (!s.open)
        return ResponseCode::SequenceError;
    if (!s.open->payments.empty())
        return ResponseCode::VoidOfPaidReceipt;
    Receipt& r = *s.open;
    // Finds the latest listed item matching all four fields.
    auto it = std::find_if(r.items.rbegin(), r.items.rend(), [&](const ReceiptItem& item) {
        return !item.voided && item.descr == wanted.descr && item.qty == wanted.qty && item.price == wanted.price &&
               item.section == wanted.section;
    });
    if (it == r.items.rend())
        return ResponseCode::GeneralError;
    // Refused when the item carries its own adjustment or the receipt has any subtotal adjustment.
    if (it->discount != 0 || it->surcharge != 0 || !r.adjustments.empty())
        return ResponseCode::VoidOfAdjustedItem;
    // Unlike sales, this edits the open receipt in place; the item stays in items but drops out of
    // ListedItems and every total.
    it->voided = true;
    ++s.day.itemCancelQty;
    s.day.itemCancelTotal += it->amount;
    JournalOfReceipt(c, r, 1, Line("IPTAL " + it->descr, "*-" + Money(it->amount)));
    return ResponseCode::Ok;
}

ResponseCode Subtotal(ModelContext& c, int64_t& amount)
{
    if (!c.s.open)
        return ResponseCode::SequenceError;
    amount = TotalsOf(*c.s.open).total;
    JournalOfReceipt(c, *c.s.open, 1, Line("ARA TOPLAM", "*" + Money(amount)));
    return ResponseCode::Ok;
}

ResponseCode Pay(ModelContext& c, int32_t receiptId, ReceiptPayment p, PaymentOutcome& out)
{
    ModelState& s = c.s;
    // Needs an open receipt with at least one listed item. A receiptId of 0 means the open one.
    if (!s.open || ListedItems(*s.open).empty() || (receiptId != 0 && receiptId != s.open->id))
        return ResponseCode::SequenceError;
    Receipt& r = *s.open;
    // The number of payments per receipt is capped at kReceiptPaymentRoom.
    if (p.type < 1 || p.type > 6 || r.payments.size() >= std::size_t{kReceiptPaymentRoom})
        return ResponseCode::GeneralError;
    const ReceiptTotals before = TotalsOf(r);
    const int64_t due = before.Due();
    if (p.type == 5 || p.type == 6) {
        const auto currency = s.currencies.find(p.index);
        if (currency == s.currencies.end() || currency->second.value <= 0)
            return ResponseCode::GeneralError;
        // Type 5 names the amount in the currency, type 6 in lira; no amount pays the due.
        const int64_t rate = currency->second.value;
        // The currency value is a rate in ten-thousandths: with 325000, type 5 paying 1000 foreign
        // gives 1000 * 325000 / 10000 = 32500.
        if (p.amount == 0) {
            p.amount = due;
            p.foreign = RoundDiv(due * 10000, rate);
        } else if (p.type == 5) {
            p.foreign = p.amount;
            p.amount = RoundDiv(p.foreign * rate, 10000);
        } else {
            p.foreign = RoundDiv(p.amount * 10000, rate);
        }
    } else if (p.amount == 0) {
        p.amount = due;
    }
    if (p.amount <= 0)
        return ResponseCode::GeneralError;
    // Only cash may exceed the amount due; the excess becomes change.
    if (p.type != 1 && p.amount > due)
        return ResponseCode::Overpayment;
    if (p.descr.empty())
        p.descr = PaymentName(p.type);
    p.operatorId = s.activeCashier;
    // The total line is journalled once, before the first payment.
    if (r.payments.empty())
        JournalOfReceipt(c, r, 2, Line("TOPLAM", "*" + Money(before.total)));
    JournalOfReceipt(c, r, 1, Line(p.descr, "*" + Money(p.amount)));
    r.payments.push_back(p);
    const int64_t paid = before.paid + p.amount;
    // A partial payment keeps the receipt open and returns a copy of it.
    if (paid < before.total) {
        out.receiptStatus = kPaymentOpenReceipt;
        out.receipt = r;
        return ResponseCode::Ok;
    }
    const int32_t id = r.id;
    // Change is the overpayment: a total of 4250 paid with 5000 in cash gives 750.
    CloseAsPaid(c, r, paid - before.total);  // r is gone from here on
    out.receipt = s.receipts.at(id);
    out.change = out.receipt.change;
    // A card receipt reports itself as open while approval queries remain.
    out.receiptStatus = out.receipt.approvalQueriesLeft > 0 ? kPaymentOpenReceipt : kPaymentClosedReceipt;
    return ResponseCode::Ok;
}

ReceiptStatusReport StatusOf(ModelContext& c, int32_t id)
{
    ModelState& s = c.s;
    ReceiptStatusReport report;
    if (s.open && s.open->id == id) {
        const ReceiptTotals t = TotalsOf(*s.open);
        // Status 4 once paying has begun, 3 with items, and 2 when still empty.
        report.status = !s.open->payments.empty() ? 4 : t.itemCount > 0 ? 3 : 2;
        report.itemCount = t.itemCount;
        report.due = t.Due();
        return report;
    }
    const auto found = s.receipts.find(id);
    if (found == s.receipts.end()) {
        // An id this register cannot have handed out yet.
        const bool foreign = id <= 0 || (id >> 24) != 0 || ((id >> 12) & 0xFFF) > s.zNo;
        report.status = foreign ? 0 : 1;
        return report;
    }
    Receipt& r = found->second;
    if (r.state != ReceiptState::Paid)
        return report;  // a voided receipt left no record
    report.itemCount = TotalsOf(r).itemCount;
    // Each call on a card-paid receipt uses up one approval query, so repeated calls answer 4
    // until the queries run out and then 5.
    if (r.approvalQueriesLeft > 0) {
        --r.approvalQueriesLeft;
        report.status = 4;
    } else {
        report.status = 5;
    }
    return report;
}

// Only counted in the day's pharmacy totals; it leaves the receipt's items and totals unchanged.
ResponseCode PharmacyItem(ModelContext& c, int64_t amount)
{
    if (!c.s.open)
        return ResponseCode::SequenceError;
    if (amount <= 0)
        return ResponseCode::GeneralError;
    ++c.s.day.pharmacyNum;
    c.s.day.pharmacyTotal += amount;
    JournalOfReceipt(c, *c.s.open, 1, Line("ILAC KATILIM PAYI", "*" + Money(amount)));
    return ResponseCode::Ok;
}

}  // namespace kv
