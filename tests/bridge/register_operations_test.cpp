// The register operations against the fake library: connecting and the
// pairing wait, opening a sale, items, the discount, payments and the card wait.
#include <gtest/gtest.h>

#include "bridge_harness.h"

using namespace std::chrono_literals;
using vrk::Amount;
using Lines = std::vector<std::string>;

namespace vrktest {
namespace {

// The fake clock's time as the sink renders it between dashes; the connect and sale expectations
// compare it literally.
const std::string kDateLine = "---------------- 17.05.2024 10:30:00 ----------------";

// Each test gets its own temporary folder and a harness built on it, so Ayar.ini, the recorded
// library calls and the sink lines all start empty.
class RegisterOperationsTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Members initialise in declaration order, so folder must stay above b, whose initialiser
    // reads folder.path().
    BridgeHarness b{folder.path()};

    // A sale opened with one item of 9.
    void OpenSaleWithItem()
    {
        ASSERT_TRUE(b.ops.vrkSatisBaslat());
        ASSERT_TRUE(b.ops.vrkKalemEkle("EKMEK SİRKESİ", 1, 9, 1));
        // Only the sink lines and recorded calls are cleared; the open receipt 4097 and its
        // balance of 9 stay, so later expectations see just what the test itself causes.
        b.sink.lines.clear();
        b.library.calls.clear();
    }
};

// With the default fake the pairing check answers yes on its first call, so one check and no pause
// sit between start_service and the cashier login (cashier 1, password 1234); the device serial
// and port then appear under [Device] in Ayar.ini.
TEST_F(RegisterOperationsTest, ConnectPairsLogsInAndKeepsTheSettings)
{
    b.ops.vrkBaglan();

    EXPECT_TRUE(b.ops.state().Baglandi);
    EXPECT_EQ(b.library.calls, (Lines{"config_add_device(QR0000124707)", "config_add_serial_interface(/dev/ttyUSB0)",
                                      "start_service()", "is_device_paired(QR0000124707)",
                                      "login_cashier(QR0000124707, 1, 1234)"}));
    // Only "Kontrol ediliyor...(0)" shows here because the first pairing check already succeeded,
    // and the count line is followed at once by the success banner.
    EXPECT_EQ(b.sink.lines, (Lines{"", "", kDateLine, "Yazarkasa ile eşleşme bekleniyor...", "Seri No : QR0000124707",
                                   "Port : /dev/ttyUSB0", "Son Fiş No : 0", "Kontrol ediliyor...(0)",
                                   "*** BAĞLANTI SAĞLANDI *** :)", kDateLine, "", "* Kasiyer 1 giriş yaptı"}));
    const std::string ini = ReadText(folder.path() + "Ayar.ini");
    EXPECT_NE(ini.find("[Device]\neQRKodu=QR0000124707\ncbPort=/dev/ttyUSB0\n"), std::string::npos) << ini;
}

// The terminal text is trimmed before it reaches the library and an empty port goes as null, while
// Ayar.ini stores both texts untouched; pairedFromCheck 0 keeps pairing from succeeding, so only
// the first two calls matter here.
TEST_F(RegisterOperationsTest, TextsGoTrimmedAndAnEmptyOneAsNull)
{
    b.view.terminal = "  QR0000124707 ";
    b.view.port = "";
    b.library.pairedFromCheck = 0;
    b.ops.vrkBaglan();
    EXPECT_EQ(b.library.calls[0], "config_add_device(QR0000124707)");
    EXPECT_EQ(b.library.calls[1], "config_add_serial_interface(null)");
    // The settings file gets the texts as shown.
    EXPECT_NE(ReadText(folder.path() + "Ayar.ini").find("\neQRKodu=  QR0000124707 \ncbPort=\n"), std::string::npos);
}

// With pairedFromCheck 0 no check ever succeeds: 50 checks, each followed by a 250ms pause, give
// 50 × 250ms = 12500ms, no login is attempted and the failure text is kept in the state.
TEST_F(RegisterOperationsTest, PairingWaitGivesUpAfterFiftyChecks)
{
    b.library.pairedFromCheck = 0;
    b.ops.vrkBaglan();

    EXPECT_FALSE(b.ops.state().Baglandi);
    EXPECT_EQ(b.library.CallsNamed("is_device_paired").size(), 50u);
    EXPECT_TRUE(b.library.CallsNamed("login_cashier").empty());
    EXPECT_EQ(b.clock.pauses.size(), 50u);
    EXPECT_EQ(b.clock.Paused(250ms), 12500ms);
    // From returns the sink lines starting at the given one, so this shows the 50th count line
    // followed directly by the failure banner.
    EXPECT_EQ(b.sink.From("Kontrol ediliyor...(50)"), (Lines{"Kontrol ediliyor...(50)", "!!! BAĞLANTI SAĞLANAMADI !!! :)"}));
    EXPECT_EQ(b.ops.state().vrkYazarkasaHatasi, "! Cihaz Eşleştirilemedi !");
}

// Pairing succeeds on check 13, so checks 1 to 12 fail and each costs a 250ms pause: 12 × 250ms =
// 3000ms.
TEST_F(RegisterOperationsTest, PairingAfterThreeSecondsCountsTheAttemptsInOneLine)
{
    b.library.pairedFromCheck = 13;
    b.ops.vrkBaglan();

    EXPECT_TRUE(b.ops.state().Baglandi);
    Lines progress;
    // History entries that start with "= " are the updates of the single count line, one per
    // failed check.
    for (const std::string& h : b.sink.history)
        if (h.rfind("= ", 0) == 0)
            progress.push_back(h);
    ASSERT_EQ(progress.size(), 12u);
    EXPECT_EQ(progress.front(), "= Kontrol ediliyor...(1)");
    EXPECT_EQ(progress.back(), "= Kontrol ediliyor...(12)");
    // The count line is left at 12, and the success banner follows it.
    EXPECT_EQ(b.sink.From("Kontrol ediliyor...(12)").at(1), "*** BAĞLANTI SAĞLANDI *** :)");
    EXPECT_EQ(b.clock.elapsed, 3000ms);
}

// The fake opens receipt 4097; it becomes both the current and the last receipt id and is written
// to Ayar.ini as Son Fiş No under [Genel].
TEST_F(RegisterOperationsTest, SaleOpensAndKeepsTheReceiptId)
{
    EXPECT_TRUE(b.ops.vrkSatisBaslat());
    EXPECT_EQ(b.ops.state().receiptId, 4097);
    EXPECT_EQ(b.ops.state().receiptIdSON, 4097);
    EXPECT_EQ(b.sink.lines, (Lines{"", "Yeni Fiş başlatılıyor...", "", kDateLine,
                                   "---------------- SATIŞ BAŞLAYABİLİR (Fiş No : 4097)"}));
    EXPECT_EQ(b.settings.vrkAyarGetir("Son Fiş No", "", "Genel"), "4097");
}

// A harness built on an existing Ayar.ini reads it at construction: Son Fiş No 4096 becomes the
// last receipt and the comma decimal 12,5 becomes 1250 hundredths in the view. The refused begin
// (-1060) makes the current receipt fall back to 4096.
TEST_F(RegisterOperationsTest, SaleThatCannotOpenFallsBackToTheLastReceipt)
{
    WriteText(folder.path() + "Ayar.ini", "[Genel]\nSon Fiş No=4096\nceAraToplam=12,5\n");
    BridgeHarness restarted(folder.path());
    restarted.library.beginResults = {-1060};

    EXPECT_FALSE(restarted.ops.vrkSatisBaslat());
    EXPECT_EQ(restarted.ops.state().receiptId, 4096);
    EXPECT_EQ(restarted.view.subtotal, Amount::Hundredths(1250));
    EXPECT_EQ(restarted.sink.From("! İşlem başlatılamadı : -1060 => ÖKC eşlenmemiş"),
              (Lines{"! İşlem başlatılamadı : -1060 => ÖKC eşlenmemiş",
                     "### Son fiş yapılacak aktif işlemlere atandı... (Fiş No : 4096)"}));
}

// A begin result of 0 is treated as a failure too; the error text for 0 is empty (see the last
// test), so the logged line ends in "=> ".
TEST_F(RegisterOperationsTest, ReceiptIdZeroIsAFailureWithAnEmptyText)
{
    b.library.beginResults = {0};
    EXPECT_FALSE(b.ops.vrkSatisBaslat());
    EXPECT_TRUE(b.sink.Contains("! İşlem başlatılamadı : 0 => "));
    EXPECT_EQ(b.ops.state().receiptId, 0);  // no last receipt to fall back to
}

// A key an operator adds to Ayar.ini while the program runs survives the program's next write.
TEST_F(RegisterOperationsTest, SettingsWriteKeepsWhatAnotherHandAdded)
{
    // The settings are written once by connect, extended by hand, then rewritten by the sale
    // start; all three checks pass only if that write merges into the file on disk.
    b.ops.vrkBaglan();
    const std::string ini = folder.path() + "Ayar.ini";
    WriteText(ini, ReadText(ini) + "[Yazici]\nKagit=80mm\n");
    ASSERT_TRUE(b.ops.vrkSatisBaslat());
    const std::string after = ReadText(ini);
    EXPECT_NE(after.find("[Yazici]\nKagit=80mm\n"), std::string::npos) << after;
    EXPECT_NE(after.find("Son Fiş No=4097"), std::string::npos) << after;
    EXPECT_NE(after.find("eQRKodu=QR0000124707"), std::string::npos) << after;
}

// A value with no number in it reads as 0.
TEST_F(RegisterOperationsTest, SettingsWithoutANumberReadAsZero)
{
    WriteText(folder.path() + "Ayar.ini", "[Genel]\nSon Fiş No=on iki\n");
    BridgeHarness restarted(folder.path());
    EXPECT_EQ(restarted.ops.state().receiptIdSON, 0);
}

struct ItemNameCase {
    const char* given;
    const char* sent;
};

// Cases for the 20-character cut plus the library's byte cut: twelve Ğ (24 bytes) pass, where a
// thirteenth would make 26, and in the Ş case the cut falls after the blank (23 bytes) and the
// blank is then trimmed.
constexpr ItemNameCase kItemNameCases[] = {
    {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},    // 25 characters: the first 20
    {"ÜLKER ÇİKOLATALI GOFRET", "ÜLKER ÇİKOLATALI GOF"},      // 20 characters in 23 bytes
    {"ĞĞĞĞĞĞĞĞĞĞĞĞĞĞĞĞĞĞĞĞ", "ĞĞĞĞĞĞĞĞĞĞĞĞ"},               // 40 bytes: cut to 24 on a whole letter
    {"ABCDEFGHIJKLMNOPQRSŞ", "ABCDEFGHIJKLMNOPQRSŞ"},          // 21 bytes stay
    {"ŞŞŞŞŞŞŞŞŞŞŞ ŞŞŞŞŞŞŞ", "ŞŞŞŞŞŞŞŞŞŞŞ"},                  // a blank left at the cut is trimmed
    {"   YOĞURT   ", "YOĞURT"},
};

class ItemNameTest : public RegisterOperationsTest, public ::testing::WithParamInterface<ItemNameCase> {};

// The item goes to the library and to the log line under the same cut name.
TEST_P(ItemNameTest, IsCutToTwentyCharactersAndTheLibrarysByteLimit)
{
    ASSERT_TRUE(b.ops.vrkSatisBaslat());
    ASSERT_TRUE(b.ops.vrkKalemEkle(GetParam().given, 1, 9, 1));
    const std::string sent = GetParam().sent;
    EXPECT_EQ(b.library.CallsNamed("print_receipt_product_item").at(0),
              "print_receipt_product_item(QR0000124707, " + sent + ", 0, 1, 1, 9)");
    EXPECT_EQ(b.sink.lines.back(), "*Kalem Eklendi -> " + sent + " | 1 | 9");
}

INSTANTIATE_TEST_SUITE_P(Names, ItemNameTest, ::testing::ValuesIn(kItemNameCases));

// KalemleriEkle adds the harness's items, 62 in total, kept as 6200 hundredths and saved as "62"
// under ceAraToplam; the last logged item is ÜZÜM SİRKESİ.
TEST_F(RegisterOperationsTest, ItemsRaiseTheBalanceInExactHundredths)
{
    ASSERT_TRUE(b.ops.vrkSatisBaslat());
    b.ops.KalemleriEkle();
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount::Hundredths(6200));
    EXPECT_EQ(b.view.subtotal, Amount::Hundredths(6200));
    EXPECT_EQ(b.settings.vrkAyarGetir("ceAraToplam", "", "Genel"), "62");
    EXPECT_EQ(b.sink.lines.back(), "*Kalem Eklendi -> ÜZÜM SİRKESİ | 1 | 9");
    EXPECT_EQ(b.sink.Count("*Kalem Eklendi -> YOĞURT | 1,75 | 20"), 1);

    // 0.1 + 0.2 of a double would not come back to 0.
    ASSERT_TRUE(b.ops.vrkKalemEkle("A", 1, 0.1, 1));
    ASSERT_TRUE(b.ops.vrkKalemEkle("B", 1, 0.2, 1));
    // Paying exactly 62 + 0.1 + 0.2 = 62.3 must bring the hundredths balance back to exactly zero.
    EXPECT_TRUE(b.ops.vrkOdeme("Nakit", 62.3));
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount{});
}

// The fake rejects this item with -1041: the failure is logged twice, the receipt is voided once,
// and the balance, including the earlier 9, returns to zero.
TEST_F(RegisterOperationsTest, FailingItemIsLoggedTwiceAndTheReceiptVoided)
{
    OpenSaleWithItem();
    EXPECT_FALSE(b.ops.vrkKalemEkle("KALEM", 1, 5, 9));
    const std::string failure = "### Ürün eklenemedi : -1041 => Ürün kısım bilgisi geçersiz";
    EXPECT_EQ(b.sink.lines, (Lines{"Kalem Ekleniyor -> KALEM | 1 | 5", failure, failure, "Son Fiş İptal Ediliyor...",
                                   "Fiş İptal Edildi."}));
    EXPECT_EQ(b.library.CallsNamed("print_receipt_void").size(), 1u);
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount{});
}

TEST_F(RegisterOperationsTest, DiscountLargerThanTheBalanceIsNotSent)
{
    OpenSaleWithItem();
    // 901 hundredths exceeds the 900 balance, so it is refused before any library call is made.
    EXPECT_FALSE(b.ops.vrkAltIskontoEkle(Amount::Hundredths(901)));
    EXPECT_TRUE(b.library.calls.empty());
    EXPECT_EQ(b.sink.lines, (Lines{"İskonto tutarı, Fiş tutarından büyük olamaz !..."}));
}

// 150 hundredths reach the library as 1.5 together with receipt 4097 and lower the balance to 900
// − 150 = 750; a refused discount (-4) leaves the balance as it was.
TEST_F(RegisterOperationsTest, DiscountAppliedAndRefused)
{
    OpenSaleWithItem();
    EXPECT_TRUE(b.ops.vrkAltIskontoEkle(Amount::Hundredths(150)));
    EXPECT_EQ(b.library.calls, (Lines{"receipt_adjustment_by_section(QR0000124707, Indirim, 2, 2, 1.5, 0, 4097)"}));
    EXPECT_EQ(b.sink.lines, (Lines{"*İskonto Eklendi. (1,50TL)"}));
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount::Hundredths(750));

    b.library.adjustmentResults = {-4};
    EXPECT_FALSE(b.ops.vrkAltIskontoEkle(Amount::Hundredths(100)));
    // The doubled backslash makes the expected line end in the two characters backslash and n, not
    // in a line break.
    EXPECT_EQ(b.sink.lines.back(), "Error: -4 => İşlem Sıralama Hatası\\n");
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount::Hundredths(750));
}

// The first void fails with -4, stores an error and shows a hash line; the next void shows that
// stored error first, then succeeds and clears it.
TEST_F(RegisterOperationsTest, VoidShowsAPendingErrorFirst)
{
    b.library.voidResults = {-4, 0};
    b.ops.vrkFisIptal();
    EXPECT_EQ(b.sink.lines, (Lines{"Son Fiş İptal Ediliyor...", "! Son Fiş İptal Edilemedi !", "##########################"}));
    b.sink.lines.clear();
    b.ops.vrkFisIptal();
    EXPECT_EQ(b.sink.lines, (Lines{"! Son Fiş İptal Edilemedi !", "Son Fiş İptal Ediliyor...", "Fiş İptal Edildi."}));
    EXPECT_TRUE(b.ops.state().vrkYazarkasaHatasi.empty());
}

TEST_F(RegisterOperationsTest, CashPaymentCompletesTheSale)
{
    OpenSaleWithItem();
    // 9.004 is rounded to 9.00 for the log line and sent as 9; cash is payment type 1 and needs no
    // pause.
    EXPECT_TRUE(b.ops.vrkOdeme("Nakit", 9.004));  // rounded to two decimals
    EXPECT_EQ(b.library.calls, (Lines{"payment_item(QR0000124707, Nakit, 1, 9, 0, 4097)"}));
    EXPECT_EQ(b.sink.lines, (Lines{"Yazarkasaya \"9,00\"TL \"Nakit\" Ödeme gönderiliyor...",
                                   "\"Nakit\" Ödeme Ekledi - Fiş No : 4097",
                                   "---------------- SATIŞ TAMAMLANDI (Fiş No : 4097)", kDateLine, "", "", ""}));
    EXPECT_TRUE(b.clock.pauses.empty());
}

TEST_F(RegisterOperationsTest, FailedPaymentWithNothingDueCompletesNothing)
{
    ASSERT_TRUE(b.ops.vrkSatisBaslat());
    EXPECT_FALSE(b.ops.vrkOdeme("Nakit", 0));  // nothing sold: the register refuses
    // Without a successful payment the completion banner must not appear.
    EXPECT_FALSE(b.sink.Contains("---------------- SATIŞ TAMAMLANDI (Fiş No : 4097)"));
}

// The fake gives one result per payment, hence three zeros; the payment names map to types 3, 1
// and 2.
TEST_F(RegisterOperationsTest, PaymentNamesGiveTheLibrarysPaymentTypes)
{
    OpenSaleWithItem();
    b.library.paymentResults = {0, 0, 0};
    b.ops.vrkOdeme("Kredi Kartı", 1);
    b.ops.vrkOdeme("Nakit", 1);
    b.ops.vrkOdeme("Yemek Çeki", 1);
    EXPECT_EQ(b.library.CallsNamed("payment_item"),
              (Lines{"payment_item(QR0000124707, Kredi Kartı, 3, 1, 0, 4097)",
                     "payment_item(QR0000124707, Nakit, 1, 1, 0, 4097)",
                     "payment_item(QR0000124707, Yemek Çeki, 2, 1, 0, 4097)"}));
}

// A card payment answered 0 is complete at once, so the receipt status is never queried.
TEST_F(RegisterOperationsTest, CardPaymentAnsweredZeroCompletesWithoutAQuery)
{
    OpenSaleWithItem();
    EXPECT_TRUE(b.ops.vrkOdeme("Kredi Kartı", 9));
    EXPECT_TRUE(b.library.CallsNamed("query_receipt_status").empty());
    EXPECT_EQ(b.sink.lines.at(1), "Ödeme\ttamamlandı.");
    EXPECT_EQ(b.sink.lines.at(2), "\"Kredi Kartı\" Ödeme Ekledi - Fiş No : 4097");
}

// Payment result 4 starts the card wait. Each query follows 5000ms of 250ms pauses, and a 500ms
// pause comes only after an answer that keeps the wait going, so two queries give 10000ms plus one
// 500ms pause.
TEST_F(RegisterOperationsTest, CardPaymentStillUnderWayIsAskedAboutUntilComplete)
{
    OpenSaleWithItem();
    b.library.paymentResults = {4};
    b.library.statusAnswers = {{1, 0}, {0, 5}};  // asked once more, then complete

    EXPECT_TRUE(b.ops.vrkOdeme("Kredi Kartı", 9));
    EXPECT_EQ(b.library.CallsNamed("query_receipt_status"),
              (Lines{"query_receipt_status(QR0000124707, 4097)", "query_receipt_status(QR0000124707, 4097)"}));
    EXPECT_EQ(b.clock.Paused(250ms), 2 * 5000ms);
    EXPECT_EQ(b.clock.Paused(500ms), 500ms);
    EXPECT_EQ(b.sink.lines, (Lines{"Yazarkasaya \"9,00\"TL \"Kredi Kartı\" Ödeme gönderiliyor...",
                                   "Kartı okuttuktan sonra bekleyiniz.", "Ödeme sonuçlanması bekleniyor...",
                                   "Kartı okuttuktan sonra bekleyiniz.", "Ödeme sonuçlanması bekleniyor...",
                                   "Ödeme\ttamamlandı.", "\"Kredi Kartı\" Ödeme Ekledi - Fiş No : 4097",
                                   "---------------- SATIŞ TAMAMLANDI (Fiş No : 4097)", kDateLine, "", "", ""}));
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount{});
}

// An incomplete answer at the first query ends the wait after its 5000ms with no 500ms pause: the
// payment fails, the receipt is voided once, and the balance stays 900 hundredths.
TEST_F(RegisterOperationsTest, CardPaymentReportedIncompleteAtTheFirstQueryFails)
{
    OpenSaleWithItem();
    b.library.paymentResults = {4};
    b.library.statusAnswers = {{0, 4}};

    EXPECT_FALSE(b.ops.vrkOdeme("Kredi Kartı", 9));
    EXPECT_EQ(b.sink.From("! Ödeme\ttamamlanamadı !"),
              (Lines{"! Ödeme\ttamamlanamadı !", "! \"Kredi Kartı\" Ödeme Eklenemedi ! "}));
    EXPECT_EQ(b.library.CallsNamed("print_receipt_void").size(), 1u);
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount::Hundredths(900));
    EXPECT_EQ(b.clock.elapsed, 5000ms);
}

// The wait stops at 120 queries even though 200 answers are queued; each round costs 5000ms +
// 500ms, so 120 × 5500ms = 660000ms.
TEST_F(RegisterOperationsTest, CardPaymentNeverSettledGivesUpAfterOneHundredTwentyQueries)
{
    OpenSaleWithItem();
    b.library.paymentResults = {4};
    b.library.statusAnswers.assign(200, {4, 0});

    EXPECT_FALSE(b.ops.vrkOdeme("Kredi Kartı", 9));
    EXPECT_EQ(b.library.CallsNamed("query_receipt_status").size(), 120u);
    EXPECT_EQ(b.clock.elapsed, 120 * 5500ms);
    EXPECT_EQ(b.sink.From("! \"Kredi Kartı\" Ödeme Eklenemedi ! "),
              (Lines{"! \"Kredi Kartı\" Ödeme Eklenemedi ! ", "İşlem devam ediyor"}));
}

// A payment result of -9 fails both the payment check and the payment itself, each step voiding
// once, so there are two voids and no pause.
TEST_F(RegisterOperationsTest, RefusedCardPaymentVoidsTwice)
{
    OpenSaleWithItem();
    b.library.paymentResults = {-9};

    EXPECT_FALSE(b.ops.vrkOdeme("Kredi Kartı", 9));
    EXPECT_EQ(b.sink.lines, (Lines{"Yazarkasaya \"9,00\"TL \"Kredi Kartı\" Ödeme gönderiliyor...",
                                   "! \"Kredi Kartı\" Ödeme kontrolü sağlanamadı ! ", "Yazarkasa cevap vermiyor",
                                   "! Ödeme\ttamamlanamadı !", "! \"Kredi Kartı\" Ödeme Eklenemedi ! ",
                                   "Yazarkasa cevap vermiyor"}));
    EXPECT_EQ(b.library.CallsNamed("print_receipt_void").size(), 2u);
    EXPECT_TRUE(b.clock.pauses.empty());
}

// The error texts must come back with their Turkish letters as UTF-8, and code 0 maps to an empty
// text.
TEST_F(RegisterOperationsTest, ErrorTextsKeepTheirTurkishLetters)
{
    EXPECT_EQ(b.ops.vrkKV_strerror(0), "");
    EXPECT_EQ(b.ops.vrkKV_strerror(-1040), "Ürün açıklaması izin verilen uzunlukta değil");
    EXPECT_EQ(b.ops.vrkKV_strerror(-4), "İşlem Sıralama Hatası");
    EXPECT_EQ(b.ops.vrkKV_strerror(-1060), "ÖKC eşlenmemiş");
}

}  // namespace
}  // namespace vrktest
