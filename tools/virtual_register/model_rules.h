// The rules of the register model, on its state: what a command changes and
// when the register refuses it. Every function runs under the model's lock
// and returns ResponseCode::Ok or the register's refusal: GeneralError for a
// value the register does not take or nothing to act on, SequenceError for a
// command the state does not allow (no receipt open, one still open, ...),
// ZReportFirst for sales in the period or no receipt number left.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "answer_layouts.h"
#include "register_model.h"
#include "response_texts.h"

namespace kv {

constexpr int kItemListRoom = 30;    // items of one item-list command and of one details block
constexpr int kMaxReceiptNo = 4095;  // 12 bits of the receipt id

struct ModelContext {
    ModelState& s;
    const ModelOptions& options;
    std::time_t now;
};

// What a receipt comes to.
struct ReceiptTotals {
    int64_t total = 0;  // items after their adjustments, then the subtotal adjustments
    int64_t vat = 0;
    int64_t paid = 0;
    int64_t cash = 0, card = 0, credit = 0, currency = 0;  // payments by kind
    int itemCount = 0;                                     // items not voided
    std::array<int64_t, 8> vatGross{}, vatOf{};            // by VAT id 1-8
    int64_t Due() const { return paid < total ? total - paid : 0; }
};

ReceiptTotals TotalsOf(const Receipt& receipt);
// The items a receipt lists: those not voided, in order.
std::vector<const ReceiptItem*> ListedItems(const Receipt& receipt);
int32_t ReceiptIdOf(int zNo, int receiptNo);

// Sale receipt (model_receipt.cpp).
ResponseCode OpenReceipt(ModelContext& c, int32_t& id);
// All or nothing: one refused item leaves the receipt as it was.
ResponseCode SellItems(ModelContext& c, std::vector<ReceiptItem> items);
struct AdjustRequest {
    std::string descr;
    int64_t amount = 0;
    int type = 0;  // 1 discount on the last item, 2-3 on the subtotal; 4 surcharge on the last item, 5-6 on the subtotal
    int mode = 0;  // 1 by rate (hundredths of a percent), 2 by amount
};
ResponseCode AdjustReceipt(ModelContext& c, const AdjustRequest& request);
ResponseCode VoidReceipt(ModelContext& c);
ResponseCode VoidItem(ModelContext& c, const ReceiptItem& item);
ResponseCode Subtotal(ModelContext& c, int64_t& amount);
// The "receipt status" of a payment's answer, as the library reads it.
constexpr int kPaymentClosedReceipt = 1;
constexpr int kPaymentOpenReceipt = 2;  // still due, or a card payment awaiting the bank

struct PaymentOutcome {
    int receiptStatus = 0;  // kPaymentClosedReceipt or kPaymentOpenReceipt
    int64_t change = 0;
    Receipt receipt;  // as the payment left it
};
ResponseCode Pay(ModelContext& c, int32_t receiptId, ReceiptPayment payment, PaymentOutcome& out);
struct ReceiptStatusReport {
    int status = 1;
    int itemCount = 0;
    int64_t due = 0;
};
ReceiptStatusReport StatusOf(ModelContext& c, int32_t receiptId);
ResponseCode PharmacyItem(ModelContext& c, int64_t amount);

// Reports, information receipts, the journal (model_reports.cpp).
ResponseCode ZReport(ModelContext& c);
ResponseCode InfoReceipt(ModelContext& c, int type, const std::string& param1, const std::string& param2,
                         int64_t param3, const std::string& param4);
ResponseCode PrintInfoLine(ModelContext& c, int style, const std::string& text);
// Lines of a journal report or query. Dates (DDMMYY, first two) with times
// (HHMM, last two), or Z and receipt numbers (first Z, first receipt, last Z,
// last receipt): a first parameter above 4095 can only be a date.
ResponseCode JournalRange(const ModelState& s, const int64_t (&params)[4], int& begin, int& end);
ResponseCode SetClock(ModelContext& c, int64_t ddmmyy, int64_t hhmm, std::time_t wallClock);
void Journal(ModelContext& c, int zNo, int receiptNo, int style, std::string text);
// Adds the receipt's sales to the day; called once when it is paid.
void BookSale(ModelContext& c, const Receipt& receipt);
// Numbers the next receipt; ZReportFirst when the period has no number left.
ResponseCode NextReceiptNo(ModelContext& c, int& receiptNo);

// "1234" for 12.34 and "-1234" style texts of the journal.
std::string Money(int64_t hundredths);
int YymmddOf(std::time_t t);
int HhmmOf(std::time_t t);

}  // namespace kv
