// Payments: synchronous, and card payments on a worker thread that report to
// the application's callback.
#include <memory>
#include <mutex>
#include <string>

#include "command_runner.h"
#include "easy_context.h"

namespace kv::easy {
namespace {

struct PaymentIn {
    const char* descr;
    int type;
    double amount;
    int index;
    int receiptId;
};

bool FillPayment(const PaymentIn& in, payment_args& r)
{
    CopyFixed(r.descr, sizeof r.descr, in.descr);  // the first 16 bytes
    r.type = in.type;
    r.index = in.index;
    return PutMoney(in.amount, r.amount) && PutId(in.receiptId, r.receipt_id);
}

int DeliverPayment(const char*, const payment_result& answer, payment_result& out)
{
    out = answer;
    out.time_value = answer.date != 0 || answer.time != 0 ? yymmdd_hhmm_to_time_t(answer.date, answer.time) : 0;
    return 0;
}

constexpr Command<PaymentIn, payment_args> kPayment{
    .shape = {.label = "KV_payment_item", .type = CommandType::Payment, .wait = Wait::Payment,
              .print = RawReply::Stderr},
    .checks = {{TextOver<&PaymentIn::descr, kDescriptionLength>, KV_ERROR_PRODUCT_ITEM_DESCRIPTION_LENGTH}},
    .fill = FillPayment,
};

// The record is checked before the payment goes out, so that no money is
// taken for an answer that has nowhere to go.
constexpr Command<PaymentIn, payment_args, payment_result, payment_result> kDetailedPayment{
    .shape = {.label = "KV_payment_item",
              .type = CommandType::Payment,
              .reply = ReplyMode::Parsed,
              .replySize = kLargeReplyBufferSize,
              .wait = Wait::Payment,
              .print = RawReply::Stderr,
              .clear = Clear::AfterSend,
              .onParseFailure = ParseFailure::Unchanged},
    .checks = {kPayment.checks[0]},
    .fill = FillPayment,
    .deliver = DeliverPayment,
};

// The card payments' workers wait 10 s of their own.
template <typename Row>
constexpr Row OnCardWait(Row row)
{
    row.shape.wait = Wait::CardPayment;
    return row;
}
constexpr auto kCardPayment = OnCardWait(kPayment);
constexpr auto kCardDetailedPayment = OnCardWait(kDetailedPayment);

// A synchronous payment takes the terminal's plain callback away, so that a
// late answer of an earlier card payment does not reach it.
void ClearPaymentCallback(const char* terminal)
{
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    if (device_entry* entry = context.FindDevice(TerminalKey(terminal)))
        entry->on_payment = nullptr;
}

enum class CardForm : uint8_t { Plain, Detailed, Cs };

// One card payment: what it pays and the callback it reports to.
struct CardJob {
    CardForm form = CardForm::Plain;
    std::string terminal;
    std::string descr;
    double amount = 0;
    int index = 0;
    int receiptId = 0;
    payment_callback plain = nullptr;
    payment_detailed_callback detailed = nullptr;
    cs_payment_detailed_callback cs = nullptr;
};

// A job of each form, reporting to its callback.
CardJob ReportingTo(payment_callback callback)
{
    CardJob job;
    job.plain = callback;
    return job;
}

CardJob ReportingTo(payment_detailed_callback callback)
{
    CardJob job;
    job.form = CardForm::Detailed;
    job.detailed = callback;
    return job;
}

CardJob ReportingTo(cs_payment_detailed_callback callback)
{
    CardJob job;
    job.form = CardForm::Cs;
    job.cs = callback;
    return job;
}

// The answer reaches the callback in the library's record of its kind, which
// outlives the job (a callback may keep the pointer).
void RunCardJob(const CardJob& job)
{
    const PaymentIn in{job.descr.c_str(), PAYMENT_TYPE_CARD, job.amount, job.index, job.receiptId};
    const char* terminal = job.terminal.c_str();
    payment_result answer{};
    const int result = job.form == CardForm::Plain ? RunCommand(kCardPayment, terminal, in)
                                                   : RunCommand(kCardDetailedPayment, terminal, in, &answer);
    // No answer in time: the register's late answer goes to the terminal's
    // callback through the device events.
    if (result == KV_OPERATION_IN_PROGRESS)
        return;
    easy_context& context = Context();
    if (job.form == CardForm::Plain && job.plain != nullptr)
        job.plain(result);
    else if (job.form == CardForm::Detailed)
        context.handedOut.paymentAnswer.Lend(job.detailed, result, answer);
    else if (job.form == CardForm::Cs)
        context.handedOut.csPaymentAnswer.Lend(job.cs, result, ToCsPaymentResult(answer));
}

int StartCardPaymentSteps(const char* terminal, const char* descr, double amount, int index, int receiptId,
                          const CardJob& callbacks)
{
    // Refused now, not on the worker.
    const PaymentIn in{descr, PAYMENT_TYPE_CARD, amount, index, receiptId};
    if (const int refused = RefusalBeforeSend(kCardPayment, terminal, in))
        return refused;

    auto job = std::make_shared<CardJob>(callbacks);
    job->descr = descr;
    job->amount = amount;
    job->index = index;
    job->receiptId = receiptId;
    easy_context& context = Context();
    const std::lock_guard<kv::FairMutex> lock(context.mutex);
    device_entry* entry = context.FindDevice(TerminalKey(terminal));
    if (entry == nullptr)
        return KV_DEVICE_NOT_REGISTERED;
    job->terminal = entry->terminal;
    // Started under the mutex: its payment waits for it like any command.
    if (!context.environment->StartWorker([job] { RunCardJob(*job); }))
        return KV_ERROR_MEMORY;
    entry->on_payment = callbacks.plain;
    entry->on_payment_detailed = callbacks.detailed;
    entry->on_cs_payment_detailed = callbacks.cs;
    return 0;
}

// The body of the three card payment exports.
int StartCardPayment(const char* terminal, const char* descr, double amount, int index, int receiptId,
                     const CardJob& callbacks)
{
    return Guarded([&] { return StartCardPaymentSteps(terminal, descr, amount, index, receiptId, callbacks); });
}

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_payment_item(const char* terminal, const char* descr, int payment_type, double amount, int index,
                              int receipt_id)
{
    ClearPaymentCallback(terminal);
    return RunCommand(kPayment, terminal, PaymentIn{descr, payment_type, amount, index, receipt_id});
}

KV_EXPORT int KV_payment_item_detailed(const char* terminal, const char* descr, int payment_type, double amount,
                                       int index, int receipt_id, payment_result* result)
{
    ClearPaymentCallback(terminal);
    return RunCommand(kDetailedPayment, terminal, PaymentIn{descr, payment_type, amount, index, receipt_id}, result);
}

KV_EXPORT int CS_KV_payment_item_detailed(const char* terminal, const char* descr, int payment_type, double amount,
                                          int index, int receipt_id, cs_payment_result* result)
{
    return CsFromPlain<payment_result>(
        result,
        [&](payment_result* plain) {
            return KV_payment_item_detailed(terminal, descr, payment_type, amount, index, receipt_id, plain);
        },
        [](const payment_result& answer, cs_payment_result& cs) { cs = ToCsPaymentResult(answer); });
}

KV_EXPORT int KV_payment_item_credit(const char* terminal, const char* descr, double amount, int index,
                                     int receipt_id, payment_callback callback)
{
    return StartCardPayment(terminal, descr, amount, index, receipt_id, ReportingTo(callback));
}

KV_EXPORT int KV_payment_item_credit_detailed(const char* terminal, const char* descr, double amount, int index,
                                              int receipt_id, payment_detailed_callback callback)
{
    return StartCardPayment(terminal, descr, amount, index, receipt_id, ReportingTo(callback));
}

KV_EXPORT int CS_KV_payment_item_credit_detailed(const char* terminal, const char* descr, double amount, int index,
                                                 int receipt_id, cs_payment_detailed_callback callback)
{
    return StartCardPayment(terminal, descr, amount, index, receipt_id, ReportingTo(callback));
}

}  // extern "C"
