// Information receipts: the register's record of an invoice, e-invoice,
// e-archive invoice, advance payment or bill collection issued elsewhere.
#include <string>

#include "command_runner.h"
#include "easy_context.h"
#include "request_dates.h"

namespace kv::easy {
namespace {

// The value each fill writes into r.type. kEInvoice and kEArchive also choose which instance of
// kEInfo is used.
enum InfoReceiptType : int32_t { kInvoice = 1, kEInvoice = 2, kEArchive = 3, kAdvance = 4, kCollection = 5 };

// Every length check uses param1's size as its limit, including checks on texts that are copied
// into param2 or param4.
constexpr std::size_t kInfoTextSize = sizeof info_receipt_args::param1;

struct BillIn {
    const char* taxNumber;
    const char* serial;
    int number;
};

// The checks run in the listed order, each paired with the code it stands for. The fill's result
// reports whether the number could be used.
constexpr Command<BillIn, info_receipt_args> kBill{
    .shape = {.label = "KV_bill_info_receipt", .type = CommandType::InfoReceipt},
    .checks = {{TextOver<&BillIn::taxNumber, kInfoTextSize>, KV_ERROR_TAXID_LENGTH},
               {TextOver<&BillIn::serial, kInfoTextSize>, KV_ERROR_INVOICE_SERIAL_LENGTH}},
    .fill =
        [](const BillIn& in, info_receipt_args& r) {
            r.type = kInvoice;
            CopyFixed(r.param1, sizeof r.param1, in.taxNumber);
            // The serial and the number as one text, of which the field keeps what fits.
            const std::string joined = in.serial + std::to_string(in.number);
            CopyFixed(r.param2, sizeof r.param2, joined.c_str());
            // A negative number makes the fill return false, even though the fields above were
            // already written.
            return in.number >= 0;
        },
};

struct EInfoIn {
    const char* taxNumber;
    int number;
};

// One constant command for each receipt type, so the type is fixed when the program is compiled.
// This shape has no label.
template <InfoReceiptType Type>
constexpr Command<EInfoIn, info_receipt_args> kEInfo{
    .shape = {.type = CommandType::InfoReceipt},
    .checks = {{TextOver<&EInfoIn::taxNumber, kInfoTextSize>, KV_ERROR_TAXID_LENGTH}},
    .fill =
        [](const EInfoIn& in, info_receipt_args& r) {
            r.type = Type;
            CopyFixed(r.param1, sizeof r.param1, in.taxNumber);
            // PutId writes the number into param3, and its success becomes the fill's result.
            return PutId(in.number, r.param3);
        },
};

// Any type other than kEInvoice is sent as kEArchive. Only the e-invoice and e-archive exports
// call this.
int send_einfo_receipt(const char* terminal, InfoReceiptType type, const char* taxNumber, int number)
{
    const EInfoIn in{taxNumber, number};
    if (type == kEInvoice)
        return RunCommand(kEInfo<kEInvoice>, terminal, in);
    return RunCommand(kEInfo<kEArchive>, terminal, in);
}

struct AdvanceIn {
    const char* taxNumber;
    const char* text;
    double amount;
};

constexpr Command<AdvanceIn, info_receipt_args> kAdvanceReceipt{
    .shape = {.type = CommandType::InfoReceipt},
    .checks = {{TextOver<&AdvanceIn::taxNumber, kInfoTextSize>, KV_ERROR_TAXID_LENGTH},
               {[](const AdvanceIn& in) { return in.text == nullptr; }}},
    .fill =
        [](const AdvanceIn& in, info_receipt_args& r) {
            r.type = kAdvance;
            CopyFixed(r.param1, sizeof r.param1, in.taxNumber);
            CopyFixed(r.param2, sizeof r.param2, in.text);
            // Whether the amount can be written into param3 decides the fill's result.
            return PutMoney(in.amount, r.param3);
        },
};

struct CollectionIn {
    const char* firstText;
    const char* serial;
    double amount;
    const char* thirdText;
    const TFiscalReportDate* date;
};

constexpr Command<CollectionIn, info_receipt_args> kCollectionReceipt{
    .shape = {.type = CommandType::InfoReceipt},
    .checks = {{TextOver<&CollectionIn::serial, kInfoTextSize>, KV_ERROR_INVOICE_SERIAL_LENGTH},
               {[](const CollectionIn& in) {
                   // All three pointers are refused together here. The fill below dereferences
                   // date, so it relies on this check.
                   return in.firstText == nullptr || in.thirdText == nullptr || in.date == nullptr;
               }}},
    .fill =
        [](const CollectionIn& in, info_receipt_args& r) {
            r.type = kCollection;
            CopyFixed(r.param1, sizeof r.param1, in.firstText);
            CopyFixed(r.param2, sizeof r.param2, in.serial);
            CopyFixed(r.param4, sizeof r.param4, in.thirdText);
            const std::optional<int32_t> date = RequestDate(in.date->day, in.date->month, in.date->year);
            // A date that RequestDate rejects leaves param5 at 0. Because of the && below, the
            // fill then returns false without writing the amount.
            r.param5 = date.value_or(0);
            return date.has_value() && PutMoney(in.amount, r.param3);
        },
};

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_bill_info_receipt(const char* terminal, const char* tax_number, const char* invoice_serial,
                                   int invoice_number)
{
    // Each export only packs its arguments into the input struct. Checks, filling and sending all
    // happen in RunCommand.
    return RunCommand(kBill, terminal, BillIn{tax_number, invoice_serial, invoice_number});
}

KV_EXPORT int KV_ebill_info_receipt(const char* terminal, const char* tax_number, int number)
{
    return send_einfo_receipt(terminal, kEInvoice, tax_number, number);
}

KV_EXPORT int KV_earchive_info_receipt(const char* terminal, const char* tax_number, int number)
{
    return send_einfo_receipt(terminal, kEArchive, tax_number, number);
}

KV_EXPORT int KV_advance_info_receipt(const char* terminal, const char* tax_number, const char* text, double amount)
{
    return RunCommand(kAdvanceReceipt, terminal, AdvanceIn{tax_number, text, amount});
}

KV_EXPORT int KV_collection_info_receipt(const char* terminal, const char* first_text, const char* invoice_serial,
                                         double amount, const char* third_text, const TFiscalReportDate* date)
{
    return RunCommand(kCollectionReceipt, terminal, CollectionIn{first_text, invoice_serial, amount, third_text, date});
}

}  // extern "C"
