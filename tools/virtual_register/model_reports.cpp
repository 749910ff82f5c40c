// Z reports, information receipts, the electronic journal and the register's
// clock in the register model.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "datetime.h"
#include "model_rules.h"

namespace kv {
namespace {

// Each journal line holds at most this many characters: Journal truncates longer text, WithAmount
// pads to it and PrintInfoLine splits text into chunks of it.
constexpr std::size_t kJournalWidth = 32;

// Pads the number to at least four digits after the label, e.g. Numbered("Z NO:", 7) gives "Z
// NO:0007".
std::string Numbered(const char* label, int number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%04d", label, number);
    return text;
}

// Right-aligns "*" plus the amount after the label so the line fills the journal width. For
// "TOPLAM" and 1234 the right part is "*12,34", so 32 - (6 + 6) = 20 spaces go between. When label
// and amount together exceed the width, std::min makes the padding zero instead of underflowing,
// and Journal then cuts the line.
std::string WithAmount(const char* label, int64_t amount)
{
    std::string line = label;
    const std::string right = "*" + Money(amount);
    line.append(kJournalWidth - std::min(kJournalWidth, line.size() + right.size()), ' ');
    return line + right;
}

}  // namespace

// Formats hundredths with a comma before the last two digits, e.g. 123456 gives "1234,56" and -5
// gives "-0,05"; the sign is taken off first so that both halves print without a minus.
std::string Money(int64_t hundredths)
{
    char text[32];
    const long long v = hundredths < 0 ? -hundredths : hundredths;
    std::snprintf(text, sizeof text, "%s%lld,%02lld", hundredths < 0 ? "-" : "", v / 100, v % 100);
    return text;
}

int YymmddOf(std::time_t t)
{
    return DateToYymmdd(t, 0);
}

int HhmmOf(std::time_t t)
{
    return TimeToHhmmss(t, 0);
}

// Every journal line is stamped with the context's current time, which is what JournalRange's date
// queries compare against.
void Journal(ModelContext& c, int zNo, int receiptNo, int style, std::string text)
{
    if (text.size() > kJournalWidth)
        text.resize(kJournalWidth);
    c.s.journal.push_back({zNo, receiptNo, c.now, style, std::move(text)});
}

// Receipt numbers run from 1 to kMaxReceiptNo within a Z period: ZReport resets the counter to 0.
// Once 4095 is used, every numbered receipt is refused until a Z report; on refusal receiptNo is
// left untouched.
ResponseCode NextReceiptNo(ModelContext& c, int& receiptNo)
{
    if (c.s.lastReceiptNo >= kMaxReceiptNo)
        return ResponseCode::ZReportFirst;
    receiptNo = ++c.s.lastReceiptNo;
    return ResponseCode::Ok;
}

// Day counters are added to and never recalculated, so a second call for the same receipt would
// count it twice.
void BookSale(ModelContext& c, const Receipt& r)
{
    DayTotals& d = c.s.day;
    const ReceiptTotals t = TotalsOf(r);
    ++d.saleReceipts;
    ++d.fiscalReceipts;
    for (const ReceiptItem* item : ListedItems(r)) {
        // The item's net amount counts its own discount and surcharge; subtotal adjustments reach
        // only the discount and surcharge totals below, not the sections or PLUs.
        const int64_t net = item->amount - item->discount + item->surcharge;
        // Only sections 1 to 12 have slots; items outside that range still reach the VAT and Z
        // totals.
        if (item->section >= 1 && item->section <= 12) {
            d.sectionAmount[item->section - 1] += net;
            d.sectionQty[item->section - 1] += item->qty;
        }
        // PLU 0 means no PLU, so such items are not tracked by PLU.
        if (item->plu != 0) {
            d.plu[item->plu].qty += item->qty;
            d.plu[item->plu].amount += net;
        }
        if (item->discount != 0) {
            ++d.discountQty;
            d.discountTotal += item->discount;
        }
        if (item->surcharge != 0) {
            ++d.surchargeQty;
            d.surchargeTotal += item->surcharge;
        }
    }
    for (const ReceiptAdjustment& a : r.adjustments) {
        ++(a.discount ? d.discountQty : d.surchargeQty);
        (a.discount ? d.discountTotal : d.surchargeTotal) += a.amount;
    }
    // A receipt paid partly or wholly by type 4 counts once in foodReceipts, however many such
    // payments it has.
    bool ticket = false;
    for (const ReceiptPayment& p : r.payments) {
        switch (p.type) {
        case 1:
            ++d.cashNum;
            d.cashTotal += p.amount;
            break;
        case 3:
            ++d.cardNum;
            d.cardTotal += p.amount;
            break;
        case 4:
            ticket = true;
            d.foodTotal += p.amount;
            break;
        case 5:
        case 6:
            // Payment indexes outside 1 to 6 are dropped from the currency totals and counted
            // nowhere else.
            if (p.index >= 1 && p.index <= 6) {
                d.currencyTotal[p.index - 1] += p.foreign;
                d.currencyLocal[p.index - 1] += p.amount;
            }
            break;
        default:
            ++d.creditNum;
            d.creditTotal += p.amount;
            break;
        }
    }
    d.cashTotal -= r.change;  // the change leaves the drawer again
    d.foodReceipts += ticket ? 1 : 0;
    for (std::size_t k = 0; k < d.vatTotal.size(); ++k) {
        d.vatTotal[k] += t.vatGross[k];
        d.vatTotalVat[k] += t.vatOf[k];
    }
    // The day totals reset at each Z report, but the cumulative totals never do, so they span all
    // periods.
    d.zTotal += t.total;
    d.zTotalVat += t.vat;
    c.s.cumulativeTotal += t.total;
    c.s.cumulativeVat += t.vat;
}

ResponseCode ZReport(ModelContext& c)
{
    ModelState& s = c.s;
    // A Z report is refused while a receipt is open.
    if (s.open)
        return ResponseCode::SequenceError;
    // The report takes the number after the period's last receipt.
    ZRecord z{s.zNo, s.lastReceiptNo + 1, c.now, s.day, s.cumulativeTotal, s.cumulativeVat};
    // The record is built before the reset below, so it keeps the closing period's totals; its
    // journal lines use the receipt number that follows the period's last receipt.
    Journal(c, z.zNo, z.receiptNo, 2, "Z RAPORU");
    Journal(c, z.zNo, z.receiptNo, 1, Numbered("Z NO:", z.zNo));
    Journal(c, z.zNo, z.receiptNo, 1, WithAmount("TOPLAM", s.day.zTotal));
    Journal(c, z.zNo, z.receiptNo, 1, WithAmount("TOPKDV", s.day.zTotalVat));
    Journal(c, z.zNo, z.receiptNo, 1, WithAmount("KUM.TOPLAM", s.cumulativeTotal));
    s.zReports.push_back(std::move(z));
    // Z numbers wrap from 0xFFF back to 1, e.g. 4095 is followed by 1.
    s.zNo = s.zNo < 0xFFF ? s.zNo + 1 : 1;
    s.lastReceiptNo = 0;
    s.day = {};
    // SetClock refuses any time before this minute, so the clock cannot go back past the Z report.
    s.lastFiscalTime = c.now;
    return ResponseCode::Ok;
}

ResponseCode InfoReceipt(ModelContext& c, int type, const std::string& param1, const std::string& param2,
                         int64_t param3, const std::string& param4)
{
    static const char* const kKinds[] = {"FATURA", "E-FATURA", "E-ARSIV FATURA", "AVANS", "TAHSILAT"};
    ModelState& s = c.s;
    if (s.open)
        return ResponseCode::SequenceError;
    // Types 1 to 5 index kKinds as type - 1, which is why the range is checked first.
    if (type < 1 || type > 5)
        return ResponseCode::GeneralError;
    int receiptNo = 0;
    // The info receipt uses up a receipt number like a sale does, so it too is refused once the
    // period has none left.
    if (const ResponseCode refused = NextReceiptNo(c, receiptNo); refused != ResponseCode::Ok)
        return refused;
    DayTotals& d = s.day;
    ++d.nonfiscalReceipts;
    if (type <= 3)
        ++d.invoiceReceipts;
    else if (type == 4) {
        ++d.advanceNum;
        d.advanceTotal += param3;
    } else {
        ++d.collectionNum;
        d.collectionTotal += param3;
    }
    Journal(c, s.zNo, receiptNo, 2, "BILGI FISI");
    Journal(c, s.zNo, receiptNo, 1, Numbered("FIS NO:", receiptNo));
    Journal(c, s.zNo, receiptNo, 1, kKinds[type - 1]);
    if (!param1.empty())
        Journal(c, s.zNo, receiptNo, 1, param1);
    if (!param2.empty())
        Journal(c, s.zNo, receiptNo, 1, param2);
    if (!param4.empty())
        Journal(c, s.zNo, receiptNo, 1, param4);
    // param3 is printed as a zero-padded number for types 2 and 3, as an amount for types 4 and 5,
    // and not at all for type 1.
    if (type == 2 || type == 3)
        Journal(c, s.zNo, receiptNo, 1, Numbered("NO:", static_cast<int>(param3)));
    else if (type >= 4)
        Journal(c, s.zNo, receiptNo, 1, WithAmount("TUTAR", param3));
    s.lastFiscalTime = c.now;
    return ResponseCode::Ok;
}

ResponseCode PrintInfoLine(ModelContext& c, int style, const std::string& text)
{
    const ModelState& s = c.s;
    // With a receipt open the lines are filed under that receipt; otherwise they go under the last
    // receipt number, and no new number is taken. Empty text writes no line.
    const int zNo = s.open ? s.open->zNo : s.zNo;
    const int receiptNo = s.open ? s.open->receiptNo : s.lastReceiptNo;
    // Long text is split into 32-character pieces, e.g. 70 characters give lines of 32, 32 and 6.
    for (std::size_t at = 0; at < text.size(); at += kJournalWidth)
        Journal(c, zNo, receiptNo, style, text.substr(at, kJournalWidth));
    return ResponseCode::Ok;
}

ResponseCode JournalRange(const ModelState& s, const int64_t (&p)[4], int& begin, int& end)
{
    if (s.journal.empty())
        return ResponseCode::NoRecords;
    std::function<bool(const EjLine&)> matches;
    // A first parameter above the highest receipt number is read as a date; otherwise all four are
    // Z and receipt numbers.
    if (p[0] > kMaxReceiptNo) {
        const time_t fromDay = DdmmyyToTime(static_cast<uint32_t>(p[0]));
        const time_t toDay = DdmmyyToTime(static_cast<uint32_t>(p[1]));
        const int32_t fromTime = HhmmToSeconds(static_cast<uint32_t>(p[2]));
        const int32_t toTime = HhmmToSeconds(static_cast<uint32_t>(p[3]));
        if (fromDay < 0 || toDay < 0 || fromTime < 0 || toTime < 0)
            return ResponseCode::GeneralError;
        const std::time_t from = fromDay + fromTime;
        // Times have minute precision, so the end runs to the last second of the final minute.
        const std::time_t to = toDay + toTime + 59;  // the whole last minute
        matches = [from, to](const EjLine& line) { return line.time >= from && line.time <= to; };
    } else {
        // Pairs compare Z number first and then receipt number: for (2,10) to (3,5), Z 2 receipt
        // 15 and Z 3 receipt 1 both match.
        const auto first = std::make_pair(p[0], p[1]);
        const auto last = std::make_pair(p[2], p[3]);
        matches = [first, last](const EjLine& line) {
            const auto at = std::make_pair(int64_t{line.zNo}, int64_t{line.receiptNo});
            return at >= first && at <= last;
        };
    }
    // begin is the 1-based position of the first match and end is one past the last match, also
    // 1-based. Matches at indexes 3 and 5 give begin 4 and end 7. Lines between the matches that
    // do not match still fall inside the range.
    begin = end = 0;
    for (std::size_t k = 0; k < s.journal.size(); ++k) {
        if (!matches(s.journal[k]))
            continue;
        if (begin == 0)
            begin = static_cast<int>(k) + 1;
        end = static_cast<int>(k) + 2;
    }
    return begin == 0 ? ResponseCode::NoRecords : ResponseCode::Ok;
}

ResponseCode SetClock(ModelContext& c, int64_t ddmmyy, int64_t hhmm, std::time_t wallClock)
{
    ModelState& s = c.s;
    if (s.open)
        return ResponseCode::SequenceError;
    const time_t day = DdmmyyToTime(static_cast<uint32_t>(ddmmyy));
    const int32_t seconds = HhmmToSeconds(static_cast<uint32_t>(hhmm));
    if (day < 0 || seconds < 0)
        return ResponseCode::GeneralError;
    const std::time_t t = day + seconds;
    // Only minutes are compared, so a time within the same minute as the last fiscal event is
    // accepted even if its seconds are earlier.
    if (t / 60 < s.lastFiscalTime / 60)
        return ResponseCode::DateBeforeLastFiscal;
    // Only the difference from the given wall clock is stored, not the time itself.
    s.clockOffset = t - wallClock;
    return ResponseCode::Ok;
}

}  // namespace kv
