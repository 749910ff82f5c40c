// The bridge's own texts: window captions it sets from the core, and every
// status-log message, byte for byte.
#pragma once

#include <string_view>

namespace vrk::msg {

inline constexpr std::string_view kApplicationTitle = "Vrk-Lura Connection vs.1.02.02";
// The trailing "..." here and in similar texts is three ASCII dots, not a single ellipsis
// character.
inline constexpr std::string_view kInBackground = "Arka planda çalışmaya devam ediyor...";
// Opens a parenthesis and stops after the colon and space; the parenthesis is not closed within
// this text.
inline constexpr std::string_view kLastOperation = "(Son İşlem : ";

// Connecting and pairing.
inline constexpr std::string_view kNotPaired = "! Cihaz Eşleştirilemedi !";
inline constexpr std::string_view kWaitingForPairing = "Yazarkasa ile eşleşme bekleniyor...";
// Like kPort and kLastReceiptNo, this is a label that ends in a colon and one space and carries no
// value of its own.
inline constexpr std::string_view kSerialNo = "Seri No : ";
inline constexpr std::string_view kPort = "Port : ";
inline constexpr std::string_view kLastReceiptNo = "Son Fiş No : ";
// Ends in an unclosed parenthesis right after the dots, with no space between them.
inline constexpr std::string_view kChecking = "Kontrol ediliyor...(";
inline constexpr std::string_view kConnected = "*** BAĞLANTI SAĞLANDI *** :)";
inline constexpr std::string_view kNotConnected = "!!! BAĞLANTI SAĞLANAMADI !!! :)";
// The digit 1 is fixed in the literal, not a placeholder.
inline constexpr std::string_view kCashierLoggedIn = "* Kasiyer 1 giriş yaptı";
// This text has its space after the dashes, and kDashesAfter has it before them, so a word placed
// between the two gets one space on each side.
inline constexpr std::string_view kDashes = "---------------- ";
inline constexpr std::string_view kDashesAfter = " ----------------";

// Void.
inline constexpr std::string_view kVoiding = "Son Fiş İptal Ediliyor...";
inline constexpr std::string_view kVoidFailed = "! Son Fiş İptal Edilemedi !";
inline constexpr std::string_view kVoidFailedRule = "##########################";
inline constexpr std::string_view kVoided = "Fiş İptal Edildi.";

// Sale receipt.
inline constexpr std::string_view kStartingReceipt = "Yeni Fiş başlatılıyor...";
// Opens with a run of dashes and a space, then opens "(Fiş No : " without closing it;
// kSaleComplete is built the same way.
inline constexpr std::string_view kSaleMayBegin = "---------------- SATIŞ BAŞLAYABİLİR (Fiş No : ";
inline constexpr std::string_view kCannotStart = "! İşlem başlatılamadı : ";  // %d => %s
inline constexpr std::string_view kFellBackToLast = "### Son fiş yapılacak aktif işlemlere atandı... (Fiş No : ";
inline constexpr std::string_view kSaleComplete = "---------------- SATIŞ TAMAMLANDI (Fiş No : ";

// Items and discount.
inline constexpr std::string_view kAddingItem = "Kalem Ekleniyor -> ";
// kAddingItem and kItemAdded end in an arrow and a space; kItemSeparator has a space on both sides
// of its bar.
inline constexpr std::string_view kItemAdded = "*Kalem Eklendi -> ";
inline constexpr std::string_view kItemSeparator = " | ";
inline constexpr std::string_view kItemFailed = "### Ürün eklenemedi : ";  // %d => %s
inline constexpr std::string_view kDiscountTooLarge = "İskonto tutarı, Fiş tutarından büyük olamaz !...";
inline constexpr std::string_view kAddingDiscount = "İskonto Ekleniyor...";
// The one English text among these messages; the "\n" in its comment is not part of the literal.
inline constexpr std::string_view kDiscountFailed = "Error: ";  // %d => %s\n
inline constexpr std::string_view kDiscountAdded = "*İskonto Eklendi. (";  // %s)
// Spelled with a plain ASCII capital I, not the dotted capital used elsewhere in these texts, so
// every byte is ASCII.
inline constexpr std::string_view kDiscountName = "Indirim";

// Payments.
inline constexpr std::string_view kCash = "Nakit";
inline constexpr std::string_view kCard = "Kredi Kartı";
inline constexpr std::string_view kToRegister = "Yazarkasaya ";
inline constexpr std::string_view kSendingPayment = " Ödeme gönderiliyor...";
inline constexpr std::string_view kPaymentNotChecked = " Ödeme kontrolü sağlanamadı ! ";
inline constexpr std::string_view kRegisterUnreachable = "Yazarkasaya ulaşılamıyor, lütfen tekrar deneyiniz...";
inline constexpr std::string_view kReadCard = "Kartı okuttuktan sonra bekleyiniz.";
inline constexpr std::string_view kAwaitingPayment = "Ödeme sonuçlanması bekleniyor...";
// The two words are separated by a tab character, not a space, here and in kPaymentComplete.
inline constexpr std::string_view kPaymentIncomplete = "! Ödeme\ttamamlanamadı !";
inline constexpr std::string_view kPaymentComplete = "Ödeme\ttamamlandı.";
inline constexpr std::string_view kPaymentNotAdded = " Ödeme Eklenemedi ! ";
// Ends with the receipt-number label and its trailing space, with no parenthesis, unlike
// kReceiptNo.
inline constexpr std::string_view kPaymentAdded = " Ödeme Ekledi - Fiş No : ";

// Receipt files and the folder watcher (the bridge's own texts on this platform).
inline constexpr std::string_view kUnreadableFile = "! Fiş dosyası okunamadı, reddedildi : ";
inline constexpr std::string_view kFileNotReady = "! Fiş dosyası henüz okunamıyor, bekletiliyor : ";
// Marked with three exclamation marks, as are kFilingFailed, kHalfPaid and kJournalUnwritable,
// where most rejection texts here use one.
inline constexpr std::string_view kJournalUnreadable = "!!! Yarım kalan fiş kaydı okunamadı, otomatik fiş servisi bekliyor : ";
inline constexpr std::string_view kBalanceOpen = "! Ödemeler fiş tutarını karşılamadı, fiş reddedildi. Kalan : ";
inline constexpr std::string_view kPaidOnTheRegister = "* Yazarkasa fişin ödendiğini bildirdi, onaylandı (Fiş No : ";
inline constexpr std::string_view kFilingFailed = "!!! Fiş dosyası kaydedilemedi : ";
inline constexpr std::string_view kAskingOpenReceipt = "Yarım kalan fiş soruluyor : ";
inline constexpr std::string_view kOpenReceiptPaid = "* Yarım kalan fiş ödenmiş, onaylandı : ";
inline constexpr std::string_view kOpenReceiptNotSold = "* Yarım kalan fiş satılmamış, yeniden işlenecek : ";
inline constexpr std::string_view kOpenReceiptUnsettled = "! Yarım kalan fiş sonuçlanmadı, bekleniyor : ";
inline constexpr std::string_view kFileNeverReadable = "! Fiş dosyası bir dakikadır okunamıyor, reddedildi : ";  // name (why)
inline constexpr std::string_view kNotUtf8 = "! Fiş dosyası UTF-8 metni değil, reddedildi : ";  // name (satır n)
inline constexpr std::string_view kLineNo = "satır ";
// kCannotOpen and kCutShort are lower-case reasons with no leading mark or colon.
inline constexpr std::string_view kCannotOpen = "açılamadı";
inline constexpr std::string_view kCutShort = "son karakteri yarım";
inline constexpr std::string_view kPaymentsShort = "! Ödemeler fiş tutarını karşılamıyor, reddedildi : ";  // name (Tutar : x, Ödeme : y)
inline constexpr std::string_view kDue = "Tutar : ";
inline constexpr std::string_view kPaying = ", Ödeme : ";
// A payment part the register would refuse: name (Kalan : x, Ödeme : y).
inline constexpr std::string_view kCardAboveDue = "! Kart ödemesi kalan tutardan büyük, reddedildi : ";
inline constexpr std::string_view kPaymentAfterBalance = "! Fiş tutarı karşılandıktan sonra ödeme var, reddedildi : ";
inline constexpr std::string_view kPaymentWithoutAmount = "! Ödeme tutarı sıfır ya da eksi, reddedildi : ";
inline constexpr std::string_view kLeft = "Kalan : ";
inline constexpr std::string_view kUnknownTerminal = "! Fiş dosyasındaki yazarkasa tanınmıyor, reddedildi : ";  // name (SeriNo=…)
inline constexpr std::string_view kOutcomeUnknown = "! Ödemenin sonucu bilinmiyor, yazarkasa bekleniyor : ";  // name (Fiş No : id)
inline constexpr std::string_view kOpenReceiptNotPaid = "* Yarım kalan fiş ödenmemiş, reddedildi : ";
inline constexpr std::string_view kHalfPaid = "!!! Yazarkasada ödemesi tamamlanmamış fiş var : ";  // name (Fiş No : id)
// One literal that spans two source lines; it contains no line break.
inline constexpr std::string_view kHalfPaidWhatToDo =
    "Ödemeyi yazarkasada tamamlayın ya da fişi yazarkasada iptal edin; yazarkasa bildirince fiş dosyası sonuçlanır.";
// Unlike the label in kSaleMayBegin, this one begins with a space.
inline constexpr std::string_view kReceiptNo = " (Fiş No : ";  // id)
inline constexpr std::string_view kFilingAgain = "Fiş dosyası kayıttan yeniden kaydediliyor : ";
inline constexpr std::string_view kJournalUnwritable =
    "!!! Yarım kalan fiş kaydı yazılamıyor, satış yapılmadı, bekleniyor : ";  // name (path of the record)
inline constexpr std::string_view kUnexpectedError = "! Beklenmeyen hata : ";
inline constexpr std::string_view kSampleNotWritten = "! Örnek satış dosyası yazılamadı : ";

}  // namespace vrk::msg
