// Register operations: payments and the wait for a card payment to complete.
#include <exception>

#include "messages.h"
#include "register_operations.h"

namespace vrk {

namespace rv = register_values;

namespace {

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

int PaymentTypeOf(std::string_view name)
{
    if (name == msg::kCard)
        return rv::kPaymentCard;
    if (name == msg::kCash)
        return rv::kPaymentCash;
    return rv::kPaymentOther;
}

// A result after which the register may or may not have taken the payment.
bool LeavesTheOutcomeOpen(int r)
{
    return r > 0 || r == rv::kResultSendFailed || r == rv::kResultEmptyReply || r == rv::kResultCryptoError ||
           r == rv::kResultMemory;
}

}  // namespace

PaymentOutcome RegisterOperations::vrkOdemeGonder(int OdemeTipi, Amount Tutar)
{
    return Pay(OdemeTipi == rv::kFilePaymentCard ? msg::kCard : msg::kCash, Tutar.ToDouble());
}

PaymentOutcome RegisterOperations::Pay(std::string_view Odeme, double Tutar)
{
    const Amount amount = Amount::FromDouble(Tutar);
    const int type = PaymentTypeOf(Odeme);
    const std::string name(Odeme);  // passed as it is, not trimmed
    PaymentOutcome outcome = PaymentOutcome::Unknown;
    try {
        Log(std::string(msg::kToRegister) + Quoted(FormatAmount(amount, numbers_)) + "TL " + Quoted(name) +
            std::string(msg::kSendingPayment));
        clock_.ProcessEvents();
        int r = library_.payment_item(TextArgument(Terminal()), TextArgument(name), type, amount.ToDouble(), 0, s_.receiptId);
        if (r == 0) {
            // Taken: settled here, before anything that could throw, so that
            // nothing after the answer can count it as refused.
            outcome = PaymentOutcome::Paid;
            s_.vrkAltToplam -= amount;
        } else {
            // Only the payment's own answer can say that the register refused it.
            outcome = LeavesTheOutcomeOpen(r) ? PaymentOutcome::Unknown : PaymentOutcome::Refused;
        }
        if (r < 0) {
            s_.vrkYazarkasaHatasi = "! " + Quoted(name) + std::string(msg::kPaymentNotChecked) + "\r\n" + vrkKV_strerror(r);
            library_.print_receipt_void(TextArgument(Terminal()));
            Log(s_.vrkYazarkasaHatasi);
        }
        // For a payment taken at once, this only logs it.
        if (YazarkasaOdemeAktarKontrol(name, s_.receiptId, type, r) && outcome != PaymentOutcome::Paid) {
            outcome = PaymentOutcome::Paid;
            s_.vrkAltToplam -= amount;
        }
    } catch (const std::exception& e) {
        s_.vrkYazarkasaHatasi = std::string(msg::kRegisterUnreachable) + "\r\n" + e.what();
    }
    const bool paid = outcome == PaymentOutcome::Paid;
    view_.ShowSubtotal(s_.vrkAltToplam);
    SaveBalance();
    // Only a payment that went through completes the sale; a failed one with
    // nothing left to pay does not.
    if (paid && s_.vrkAltToplam == Amount{}) {
        Log(std::string(msg::kSaleComplete) + FormatInteger(s_.receiptId) + ")");
        Log(DateLine());
        Log("");
        Log("");
        Log("");
    }
    return outcome;
}

bool RegisterOperations::YazarkasaOdemeAktarKontrol(std::string_view Odeme, int32_t receiptId, int paymentType, int& r)
{
    ReceiptStatus status;
    status.status_code = rv::kStatusPaymentCompleted;
    bool completed = true;
    try {
        for (int passes = 0; paymentType == rv::kPaymentCard && passes < rv::kCardQueries;) {
            if (r > 0) {
                Log(std::string(msg::kReadCard) + "\r\n" + std::string(msg::kAwaitingPayment));
                for (int step = 0; step < rv::kCardWaitSteps; ++step) {
                    clock_.ProcessEvents();
                    clock_.Pause(rv::kCardWaitStep);
                }
                r = library_.query_receipt_status(TextArgument(Terminal()), receiptId, &status);
            }
            if (r < 0) {
                Log(msg::kPaymentIncomplete);
                completed = false;
                break;
            }
            if (r == 0) {
                if (status.status_code == rv::kStatusPaymentCompleted) {
                    Log(msg::kPaymentComplete);
                    s_.vrkYazarkasaHatasi.clear();
                } else {
                    Log(msg::kPaymentIncomplete);
                    completed = false;
                }
                break;
            }
            clock_.Pause(rv::kCardQueryPause);
            ++passes;
            clock_.ProcessEvents();
        }
        if (r != 0 || status.status_code != rv::kStatusPaymentCompleted) {
            s_.vrkYazarkasaHatasi = "! " + Quoted(Odeme) + std::string(msg::kPaymentNotAdded) + "\r\n" + vrkKV_strerror(r);
            library_.print_receipt_void(TextArgument(Terminal()));
            Log(s_.vrkYazarkasaHatasi);
            completed = false;
        } else {
            Log(Quoted(Odeme) + std::string(msg::kPaymentAdded) + FormatInteger(receiptId));
        }
    } catch (const std::exception&) {
        completed = false;
        s_.vrkYazarkasaHatasi = msg::kRegisterUnreachable;
    }
    return completed;
}

}  // namespace vrk
