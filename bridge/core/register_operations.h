// The bridge's register operations: connecting and pairing, voiding, opening a
// sale receipt, items, the subtotal discount, payments with the wait for a
// card payment, and the library's error texts. The buttons and the folder
// watcher call them; every step is written to the status log.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "bridge_clock.h"
#include "bridge_view.h"
#include "fiscal_library.h"
#include "numbers.h"
#include "settings.h"
#include "status_log.h"

namespace vrk {

// Fixed values of the register conversation.
namespace register_values {
inline constexpr int kCashierId = 1;
inline constexpr const char* kCashierPassword = "1234";
inline constexpr int kPairingChecks = 50;
inline constexpr std::chrono::milliseconds kPairingPause{250};
inline constexpr std::size_t kItemNameCharacters = 20;
inline constexpr std::size_t kItemNameBytes = 24;  // the library refuses longer descriptions
inline constexpr int kAdjustmentByAmount = 2;
inline constexpr int kDiscountSubtotal = 2;
inline constexpr int kPaymentCash = 1;
inline constexpr int kPaymentOther = 2;
inline constexpr int kPaymentCard = 3;
inline constexpr int kFilePaymentCard = 1;  // a receipt file's OdemeTuru for a card
inline constexpr int32_t kStatusPaymentCompleted = 5;
// Results that leave open whether the register acted: the library's "not sent
// or no reply" and an empty reply (also the register's general error "01"),
// an answer that did not authenticate, memory that ran out (before the
// command went out; after, the library answers -1); every positive one is the
// daemon's "no answer in time" (4) or "not registered" (2).
inline constexpr int kResultSendFailed = -1112;
inline constexpr int kResultEmptyReply = -1;
inline constexpr int kResultCryptoError = -3;
inline constexpr int kResultMemory = -1006;
inline constexpr int kCardQueries = 120;
inline constexpr int kCardWaitSteps = 20;
inline constexpr std::chrono::milliseconds kCardWaitStep{250};
inline constexpr std::chrono::milliseconds kCardQueryPause{500};
}  // namespace register_values

// What became of a payment: the register took it, refused it, or left no
// answer that tells (then only the receipt's state on the register can).
enum class PaymentOutcome { Paid, Refused, Unknown };

// What a pairing check writes besides its count: nothing, or the register it
// waits for before and whether it paired after.
enum class PairingLog { CountOnly, Full };

// The bridge's state around the register.
struct BridgeState {
    bool Baglandi = false;            // connected and paired
    int32_t receiptId = 0;            // the current sale's id, or the last failure to open one
    int32_t receiptIdSON = 0;         // the last id the register handed out ("Son Fiş No")
    Amount vrkAltToplam;              // items less discount less payments of the open receipt
    std::string vrkYazarkasaHatasi;   // last error text not yet shown; the next void shows it
};

class RegisterOperations {
public:
    RegisterOperations(FiscalLibrary& library, BridgeView& view, StatusLog& log, BridgeClock& clock,
                       Settings& settings, NumberFormat numbers);

    void vrkBaglan();
    bool vrkEslesmeKontrol(PairingLog KontrolYaz);  // true when paired
    bool vrkFisIptal();  // true when the register voided the receipt
    bool vrkSatisBaslat();
    bool vrkKalemEkle(std::string_view KalemAdi, double Miktar, double KdvDahilFiyat, int KisimNo);
    void KalemleriEkle();  // the four test items
    bool vrkAltIskontoEkle(Amount Tutar);
    PaymentOutcome vrkOdemeGonder(int OdemeTipi, Amount Tutar);
    bool vrkOdeme(std::string_view Odeme, double Tutar) { return Pay(Odeme, Tutar) == PaymentOutcome::Paid; }
    // vrkOdeme, telling a refusal from an outcome the answers left unknown.
    PaymentOutcome Pay(std::string_view Odeme, double Tutar);
    // r is the payment's result and is updated by the status queries.
    bool YazarkasaOdemeAktarKontrol(std::string_view Odeme, int32_t receiptId, int paymentType, int& r);
    std::string vrkKV_strerror(int Err);

    const BridgeState& state() const { return s_; }
    void ResetBalance() { s_.vrkAltToplam = Amount{}; }
    FiscalLibrary& library() { return library_; }
    // The terminal number as the library gets it: eQRKodu trimmed.
    std::string Terminal() const;
    // Whether the library knows the terminal: only those a connect attempt configured.
    bool KnowsTerminal(std::string_view terminal) const { return configured_.count(std::string(terminal)) > 0; }
    std::string DateLine() const;
    void Log(std::string_view message, LogLine where = LogLine::Append) { log_.vrkDurumBilgisi(message, where); }

private:
    void SaveBalance();
    std::string ItemName(std::string_view KalemAdi) const;

    FiscalLibrary& library_;
    BridgeView& view_;
    StatusLog& log_;
    BridgeClock& clock_;
    Settings& settings_;
    NumberFormat numbers_;
    BridgeState s_;
    std::set<std::string> configured_;  // terminals the library took
};

}  // namespace vrk
