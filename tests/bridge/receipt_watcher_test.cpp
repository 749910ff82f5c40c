// The folder watcher against the fake library: the sample file through a whole
// sale, file variants, the stop when no sale can be opened, and filing.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <sstream>

#include "bridge_harness.h"
#include "sample_receipt.h"
#include "texts.h"

using vrk::Amount;
using Lines = std::vector<std::string>;

namespace vrktest {
namespace {

// SampleReceiptText and every file the watcher rewrites begin with this UTF-8 BOM.
const std::string kBom = "\xEF\xBB\xBF";

// The [Fis] lines the caller passes go after ID=7, then comes the rest. The default single item is
// 2 × 5 = 10, which matches the AltToplam=10 most tests use.
std::string Receipt(const std::string& fis, const std::string& rest = "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=2\nFiyat=5\n")
{
    return "[YazarKasa]\nSeriNo=QR0000124707\nPort=/dev/ttyUSB0\n[Fis]\nID=7\n" + fis + rest;
}

class ReceiptWatcherTest : public ::testing::Test {
protected:
    TempFolder folder;
    // The harness is declared after the folder, so the folder is constructed first and its path
    // exists for the harness.
    BridgeHarness b{folder.path()};

    std::vector<std::string> Approved() const { return FilesIn(b.Vrk("onay/")); }
    std::vector<std::string> Rejected() const { return FilesIn(b.Vrk("red/")); }
    // FilesIn lists files only, so the onay and red folders never show up here, while the
    // .acik-fis record of an open sale does.
    std::vector<std::string> Waiting() const { return FilesIn(b.Vrk()); }
    // The register calls after connecting.
    Lines SaleCalls() const
    {
        const auto& c = b.library.calls;
        // Every call up to and including the first login_cashier, that is the connection setup, is
        // dropped. With no login at all, every call is kept.
        const auto login = std::find_if(c.begin(), c.end(), [](const std::string& s) { return s.rfind("login_cashier(", 0) == 0; });
        return Lines(login == c.end() ? c.begin() : login + 1, c.end());
    }
};

TEST_F(ReceiptWatcherTest, SampleFileBecomesAWholeSaleAndIsApproved)
{
    const std::string sample = vrk::SampleReceiptText(1234, "QR0000124707", "/dev/ttyUSB0", kTurkish);
    // 29 lines, as HasTheTwentyNineLinesInTheUsersFormat spells them out.
    ASSERT_EQ(vrk::SplitLines(sample.substr(kBom.size())).size(), 29u);
    b.DropReceipt("1234.ini", sample);

    b.watcher.Pass();

    // The second item name is cut to 20 characters. Items go in file order, then the 14 discount,
    // then one cash payment of 114 - 14 = 100. 4097 is the receipt number the sale was opened
    // with, as the log lines below show.
    EXPECT_EQ(SaleCalls(), (Lines{
        "begin_sale_receipt(QR0000124707)",
        "print_receipt_product_item(QR0000124707, EKMEK SİRKESİ, 0, 1, 1, 9)",
        "print_receipt_product_item(QR0000124707, ÜLKER ÇİKOLATALI GOF, 0, 5, 2, 11)",
        "print_receipt_product_item(QR0000124707, YOĞURT, 0, 1.75, 3, 20)",
        "print_receipt_product_item(QR0000124707, ÜZÜM SİRKESİ, 0, 1, 4, 15)",
        "receipt_adjustment_by_section(QR0000124707, Indirim, 2, 2, 14, 0, 4097)",
        "payment_item(QR0000124707, Nakit, 1, 100, 0, 4097)",
    }));
    // The fake clock's date frames the sale, once after it opens and once after it completes.
    const std::string date = "---------------- 17.05.2024 10:30:00 ----------------";
    EXPECT_EQ(b.sink.From("Yeni Fiş başlatılıyor..."), (Lines{
        "Yeni Fiş başlatılıyor...", "", date, "---------------- SATIŞ BAŞLAYABİLİR (Fiş No : 4097)",
        "*Kalem Eklendi -> EKMEK SİRKESİ | 1 | 9",
        "*Kalem Eklendi -> ÜLKER ÇİKOLATALI GOF | 5 | 11",
        "*Kalem Eklendi -> YOĞURT | 1,75 | 20",
        "*Kalem Eklendi -> ÜZÜM SİRKESİ | 1 | 15",
        "*İskonto Eklendi. (14,00TL)",
        "Yazarkasaya \"100,00\"TL \"Nakit\" Ödeme gönderiliyor...",
        "\"Nakit\" Ödeme Ekledi - Fiş No : 4097",
        "---------------- SATIŞ TAMAMLANDI (Fiş No : 4097)", date, "", "", "",
    }));
    EXPECT_EQ(Approved(), (Lines{"1234.ini"}));
    EXPECT_TRUE(Waiting().empty());
    const std::string filed = ReadText(b.Vrk("onay/1234.ini"));
    EXPECT_EQ(filed.substr(0, 3), kBom);
    EXPECT_NE(filed.find("\nOnay=1\n"), std::string::npos);
    EXPECT_EQ(vrk::SplitLines(filed.substr(3)).size(), 29u);  // every line kept, Onay rewritten in place
    // The hint ends with the last sale's total, 114,00, in the user's format.
    EXPECT_EQ(b.view.hint, "Vrk-Lura Connection vs.1.02.02(Son İşlem : 114,00");
    // The record of the open sale is removed once the file is filed.
    EXPECT_FALSE(std::filesystem::exists(b.Vrk(".acik-fis")));
}

TEST_F(ReceiptWatcherTest, ApprovedFileIsFiledWithoutARegisterCall)
{
    // A file that already says Onay=1 goes to onay without any sale calls after the login.
    b.DropReceipt("5.ini", Receipt("AltToplam=10\nOnay=1\n"));
    b.watcher.Pass();
    EXPECT_TRUE(SaleCalls().empty());
    EXPECT_EQ(Approved(), (Lines{"5.ini"}));
}

TEST_F(ReceiptWatcherTest, SplitPaymentsAfterParcaliReplaceTheSinglePayment)
{
    // Once [Parcali] appears, the "#" sections after it are the payments. The [Odeme#0] before it
    // is not paid, and neither is the single OdemeTuru. Type 1 is sent as Kredi Kartı with 3, and
    // type 0 as Nakit with 1.
    b.DropReceipt("5.ini", Receipt("AltToplam=10\nOdemeTuru=0\nOnay=0\n",
                                   "[Odeme#0]\nOdemeTuru=0\nTutar=99\n"
                                   "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=2\nFiyat=5\n"
                                   "[Parcali]\n[Odeme#1]\nOdemeTuru=1\nTutar=4\n[Odeme#2]\nOdemeTuru=0\nTutar=6\n"));
    b.watcher.Pass();
    EXPECT_EQ(b.library.CallsNamed("payment_item"), (Lines{
        "payment_item(QR0000124707, Kredi Kartı, 3, 4, 0, 4097)",
        "payment_item(QR0000124707, Nakit, 1, 6, 0, 4097)",
    }));
    EXPECT_EQ(Approved(), (Lines{"5.ini"}));
}

TEST_F(ReceiptWatcherTest, ItemsAreSoldInFileOrderAndNoZeroDiscountIsSent)
{
    // [2] stands before [1] in the file and is sold first, so the order is file order, not section
    // number. A zero IndirimTutari sends no adjustment.
    b.DropReceipt("5.ini", "[YazarKasa]\nSeriNo=QR0000124707\n[Fis]\nAltToplam=3\nIndirimTutari=0\n"
                           "[2]\nKalemAdi=IKI\nKisimNo=2\nMiktar=1\nFiyat=2\n[1]\nKalemAdi=BIR\nKisimNo=1\nMiktar=1\nFiyat=1\n");
    b.watcher.Pass();
    EXPECT_EQ(SaleCalls(), (Lines{
        "begin_sale_receipt(QR0000124707)",
        "print_receipt_product_item(QR0000124707, IKI, 0, 1, 2, 2)",
        "print_receipt_product_item(QR0000124707, BIR, 0, 1, 1, 1)",
        "payment_item(QR0000124707, Nakit, 1, 3, 0, 4097)",
    }));
}

TEST_F(ReceiptWatcherTest, FileWithoutItemsIsRejectedWhenThePaymentIsRefused)
{
    // Without items the single payment is still AltToplam less the discount, 10 - 2 = 8, and no
    // adjustment is sent. The payment is refused, and the file goes to red with Onay=0.
    b.DropReceipt("5.ini", Receipt("AltToplam=10\nIndirimTutari=2\n", ""));
    b.watcher.Pass();
    EXPECT_EQ(SaleCalls().at(1), "payment_item(QR0000124707, Nakit, 1, 8, 0, 4097)");
    EXPECT_TRUE(b.library.CallsNamed("receipt_adjustment_by_section").empty());
    EXPECT_EQ(Rejected(), (Lines{"5.ini"}));
    EXPECT_NE(ReadText(b.Vrk("red/5.ini")).find("\nOnay=0\n"), std::string::npos);
}

TEST_F(ReceiptWatcherTest, PaymentWhoseAnswerWasLostIsApprovedWhenTheRegisterHoldsTheReceiptPaid)
{
    b.DropReceipt("5.ini", Receipt("AltToplam=10\n"));
    b.library.paymentResults = {4};    // no answer within the library's wait
    b.library.voidResults = {-48};     // the register closed the receipt meanwhile
    b.library.statusAnswers = {{0, 5}};
    b.watcher.Pass();
    EXPECT_EQ(Approved(), (Lines{"5.ini"}));
    EXPECT_TRUE(b.sink.Contains("* Yazarkasa fişin ödendiğini bildirdi, onaylandı (Fiş No : 4097)"));
    // After an approval the operations state's running total is back to zero.
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount{});
    EXPECT_EQ(b.library.CallsNamed("print_receipt_void").size(), 1u);  // only the payment's own void
    // The second pass shows that a receipt the register already closed is not voided again.
    b.watcher.Pass();
    EXPECT_EQ(b.library.CallsNamed("print_receipt_void").size(), 1u);  // nothing left open to void
}

// A payment whose outcome is unknown (no answer, a send that failed, a card
// whose state query fails, a part of a split payment) never decides the
// verdict: the file waits with its record, nothing else is sold, and the
// receipt's state on the register decides, asked at once and at each tick.
struct UnknownOutcomeCase {
    const char* name;
    const char* payments;  // the file after its item
    // Answers the fake gives, in order, to the payment and void calls.
    std::deque<int> paymentResults, voidResults;
    std::deque<FakeFiscalLibrary::StatusAnswer> statusAnswers;  // the last one repeats
    const char* filedIn;  // after three ticks; empty: still waiting
};

// kCard is one card part paying all 10. kSplit is two parts without OdemeTuru, 4 and 6, which are
// sent as cash, as in SecondFileAfterASplitOneGetsItsSinglePayment.
const char* const kCard = "[Parcali]\n[O#1]\nOdemeTuru=1\nTutar=10\n";
const char* const kSplit = "[Parcali]\n[O#1]\nTutar=4\n[O#2]\nTutar=6\n";

// In these rows the status answer that ends the queue settles the case. {0, 5} files the receipt
// in onay, {0, 1} and {0, 3} file it in red, and {0, 4} leaves it waiting.
const UnknownOutcomeCase kUnknownOutcomeCases[] = {
    {"CashWithoutAnswerPaidOnTheRegister", "", {4}, {-48}, {{4, 0}, {0, 5}}, "onay/"},
    {"CashNotSentAndNotPaid", "", {-1112}, {}, {{0, 1}}, "red/"},
    {"CashWithoutAnswerLeftOpenIsVoided", "", {4}, {4, 0}, {{0, 3}}, "red/"},
    {"CardWhoseQueriesFailPaidLater", kCard, {4}, {-48}, {{-1112, 0}, {-1060, 0}, {0, 5}}, "onay/"},
    {"SplitPartWithoutAnswerLeftHalfPaid", kSplit, {0, 4}, {-48}, {{0, 4}}, ""},
    {"SplitPartRefusedAfterAPaidOneFinishedAtTheRegister", kSplit, {0, -45}, {-48, -48}, {{0, 4}, {0, 4}, {0, 5}},
     "onay/"},
    // The library's "memory ran out", before the payment went out or after.
    {"CashOutOfMemoryPaidOnTheRegister", "", {-1006}, {-48}, {{0, 5}}, "onay/"},
};

void PrintTo(const UnknownOutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnknownOutcomeTest : public ReceiptWatcherTest, public ::testing::WithParamInterface<UnknownOutcomeCase> {};

TEST_P(UnknownOutcomeTest, IsDecidedByTheReceiptsStateOnTheRegister)
{
    const UnknownOutcomeCase& c = GetParam();
    b.DropReceipt("1.ini", Receipt("AltToplam=10\n", std::string("[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=2\nFiyat=5\n") + c.payments));
    b.DropReceipt("2.ini", Receipt("AltToplam=10\n"));
    // The two sales get 4097 and 4098, so 2.ini can be sold only as the second sale.
    b.library.beginResults = {4097, 4098};
    b.library.paymentResults = c.paymentResults;
    b.library.voidResults = c.voidResults;
    b.library.statusAnswers = c.statusAnswers;
    // The queue is padded to at least eight answers with copies of the last one, so "the last one
    // repeats" holds however many status queries the three passes make.
    b.library.statusAnswers.resize(std::max<std::size_t>(c.statusAnswers.size(), 8), c.statusAnswers.back());

    b.watcher.Pass();
    // The unknown outcome is reported during the first pass itself.
    EXPECT_TRUE(b.sink.Contains("! Ödemenin sonucu bilinmiyor, yazarkasa bekleniyor : 1.ini (Fiş No : 4097)"));
    b.watcher.Pass();
    b.watcher.Pass();

    // An empty filedIn means the file is still waiting. 2.ini must not have been sold, and the
    // half-paid notice is shown only once.
    if (*c.filedIn == '\0') {
        EXPECT_EQ(Waiting(), (Lines{".acik-fis", "1.ini", "2.ini"}));
        EXPECT_EQ(b.library.CallsNamed("begin_sale_receipt").size(), 1u) << "nothing else is sold meanwhile";
        EXPECT_EQ(b.view.notices.size(), 1u) << ::testing::PrintToString(b.sink.lines);
        return;
    }
    const bool approved = std::string(c.filedIn) == "onay/";
    // 2.ini is sold in a later pass only after 1.ini is settled, whichever folder 1.ini went to.
    EXPECT_EQ(Approved(), approved ? (Lines{"1.ini", "2.ini"}) : (Lines{"2.ini"})) << "sold once the first is settled";
    EXPECT_EQ(Rejected(), approved ? Lines{} : (Lines{"1.ini"}));
    EXPECT_NE(ReadText(b.Vrk(c.filedIn + std::string("1.ini"))).find(approved ? "\nOnay=1\n" : "\nOnay=0\n"),
              std::string::npos);
    EXPECT_TRUE(Waiting().empty());
}

INSTANTIATE_TEST_SUITE_P(Payments, UnknownOutcomeTest, ::testing::ValuesIn(kUnknownOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A payment the register answered 0 is paid, whatever fails after the answer:
// here a log line that cannot be allocated.
struct PaidAtOnceCase {
    const char* fis;
    const char* failingLine;
};

// Each row names a log line that comes after the register answered 0 for the payment. Failing
// there must still leave the file approved.
const PaidAtOnceCase kPaidAtOnceCases[] = {
    {"AltToplam=10\n", "\"Nakit\" Ödeme Ekledi - Fiş No : 4097"},
    {"AltToplam=10\nOdemeTuru=1\n", "Ödeme\ttamamlandı."},
    {"AltToplam=10\nOdemeTuru=1\n", "\"Kredi Kartı\" Ödeme Ekledi - Fiş No : 4097"},
};

void PrintTo(const PaidAtOnceCase& c, std::ostream* os)
{
    *os << c.failingLine;
}

class PaidAtOnceTest : public ReceiptWatcherTest, public ::testing::WithParamInterface<PaidAtOnceCase> {};

TEST_P(PaidAtOnceTest, NothingAfterTheAnswerFilesTheReceiptAsRejected)
{
    const PaidAtOnceCase& c = GetParam();
    b.DropReceipt("5.ini", Receipt(c.fis));
    // Throwing bad_alloc on the chosen line stands for an allocation that fails after the
    // payment's answer.
    b.sink.onLine = [&](const std::string& line) {
        if (line == c.failingLine)
            throw std::bad_alloc();
    };
    b.watcher.Pass();
    EXPECT_EQ(Approved(), (Lines{"5.ini"})) << ::testing::PrintToString(b.sink.lines);
    EXPECT_TRUE(Rejected().empty());
    // The approval still resets the running total, although the pass was cut short.
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount{});
}

INSTANTIATE_TEST_SUITE_P(Payments, PaidAtOnceTest, ::testing::ValuesIn(kPaidAtOnceCases));

TEST_F(ReceiptWatcherTest, BadSectionRejectsTheFileWithTheTextsLoggedTwice)
{
    // With KisimNo=9 the item call fails, so no payment is ever sent.
    b.DropReceipt("5.ini", Receipt("AltToplam=10\n", "[1]\nKalemAdi=ÇAY\nKisimNo=9\nMiktar=2\nFiyat=5\n"));
    b.watcher.Pass();
    // The error code and its text appear in the log twice, as the test name says.
    EXPECT_EQ(b.sink.Count("### Ürün eklenemedi : -1041 => Ürün kısım bilgisi geçersiz"), 2);
    EXPECT_TRUE(b.library.CallsNamed("payment_item").empty());
    EXPECT_EQ(Rejected(), (Lines{"5.ini"}));
    // The last file failed: the open receipt is voided once more at the end of the tick.
    EXPECT_EQ(b.library.CallsNamed("print_receipt_void").size(), 2u);
}

TEST_F(ReceiptWatcherTest, NoSaleForTheSecondOfThreeFilesStopsTheTick)
{
    const std::string text = Receipt("AltToplam=10\n");
    for (const char* name : {"1.ini", "2.ini", "3.ini"})
        b.DropReceipt(name, text);
    // The first sale opens as 4097. The second gets -4, a refusal that stops the tick before 3.ini
    // is read, and the open receipt is voided last.
    b.library.beginResults = {4097, -4};

    b.watcher.Pass();

    EXPECT_EQ(Approved(), (Lines{"1.ini"}));
    EXPECT_EQ(Waiting(), (Lines{"2.ini", "3.ini"}));
    EXPECT_EQ(ReadText(b.Vrk("2.ini")), text);  // untouched
    EXPECT_EQ(ReadText(b.Vrk("3.ini")), text);
    EXPECT_EQ(b.library.CallsNamed("begin_sale_receipt").size(), 2u);
    EXPECT_EQ(b.library.calls.back(), "print_receipt_void(QR0000124707)");

    // Files left untouched by the stopped tick are taken on the next pass.
    b.watcher.Pass();  // the next tick takes them
    EXPECT_EQ(Approved(), (Lines{"1.ini", "2.ini", "3.ini"}));
}

TEST_F(ReceiptWatcherTest, RejectedFileDoesNotStopAnApprovedOne)
{
    // 1.ini is rejected on its bad section, and 2.ini, already approved, is still filed in the
    // same pass.
    b.DropReceipt("1.ini", Receipt("AltToplam=10\n", "[1]\nKalemAdi=ÇAY\nKisimNo=9\nMiktar=2\nFiyat=5\n"));
    b.DropReceipt("2.ini", Receipt("AltToplam=10\nOnay=1\n"));
    b.watcher.Pass();
    EXPECT_EQ(Rejected(), (Lines{"1.ini"}));
    EXPECT_EQ(Approved(), (Lines{"2.ini"}));
}

TEST_F(ReceiptWatcherTest, SecondFileAfterASplitOneGetsItsSinglePayment)
{
    // 1.ini pays by split parts. 2.ini's OdemeTuru=1 must go out as one card payment, so nothing
    // of the split carries over to the next file. The second sale is 4098.
    b.DropReceipt("1.ini", Receipt("AltToplam=10\n", "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=2\nFiyat=5\n[Parcali]\n[P#1]\nTutar=10\n"));
    b.DropReceipt("2.ini", Receipt("AltToplam=10\nOdemeTuru=1\n"));
    b.watcher.Pass();
    EXPECT_EQ(b.library.CallsNamed("payment_item"), (Lines{
        "payment_item(QR0000124707, Nakit, 1, 10, 0, 4097)",
        "payment_item(QR0000124707, Kredi Kartı, 3, 10, 0, 4098)",
    }));
    EXPECT_EQ(Approved(), (Lines{"1.ini", "2.ini"}));
}

TEST_F(ReceiptWatcherTest, PaymentsThatLeaveABalanceDoNotApproveTheFile)
{
    // Parcali without a "#" section pays nothing: no sale is opened for it.
    b.DropReceipt("5.ini", Receipt("AltToplam=10\n", "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=2\nFiyat=5\n[Parcali]\n"));
    b.watcher.Pass();
    EXPECT_TRUE(SaleCalls().empty());
    // What is due is 10,00, and the empty Parcali pays 0,00.
    EXPECT_TRUE(b.sink.Contains("! Ödemeler fiş tutarını karşılamıyor, reddedildi : 5.ini (Tutar : 10,00, Ödeme : 0,00)"));
    EXPECT_EQ(Rejected(), (Lines{"5.ini"}));
    EXPECT_NE(ReadText(b.Vrk("red/5.ini")).find("\nOnay=0\n"), std::string::npos);
}

// What the items come to is each line as the register prices it, less the
// discount; what the file pays must cover it.
struct ShortCase {
    const char* name;
    const char* fis;
    const char* rest;
    const char* logged;  // empty when the file is sold
};

// SplitPartsShortByACent: 3 × 33,33 = 99,99. SinglePayment: 1,5 × 6,67 = 10,005, which rounds to
// 10,01, against 10,00 paid. DiscountLowersWhatIsDue: 2 × 6 - 2 = 10,00 against 9,99. The last two
// rows are sold: 3 × 3,33 = 9,99 is covered exactly, and 20 against 10 is cash that gives change.
const ShortCase kShortCases[] = {
    {"SplitPartsShortByACent", "AltToplam=100\n",
     "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=1\nFiyat=100\n[Parcali]\n[O#1]\nTutar=33,33\n[O#2]\nTutar=33,33\n"
     "[O#3]\nTutar=33,33\n",
     "(Tutar : 100,00, Ödeme : 99,99)"},
    {"SinglePaymentShortOfTheRoundedLine", "AltToplam=10\n", "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=1,5\nFiyat=6,67\n",
     "(Tutar : 10,01, Ödeme : 10,00)"},
    {"DiscountLowersWhatIsDue", "AltToplam=12\nIndirimTutari=2\n",
     "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=2\nFiyat=6\n[Parcali]\n[O#1]\nTutar=9,99\n",
     "(Tutar : 10,00, Ödeme : 9,99)"},
    {"LineRoundedDownIsCoveredByItsOwnAmount", "AltToplam=9,99\n", "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=3\nFiyat=3,33\n",
     ""},
    {"MoreThanDueIsCashToGiveChange", "AltToplam=10\n",
     "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=1\nFiyat=10\n[Parcali]\n[O#1]\nTutar=20\n", ""},
};

class ShortPaymentTest : public ReceiptWatcherTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortPaymentTest, RejectsTheFileBeforeAnyRegisterCall)
{
    const ShortCase& c = GetParam();
    b.DropReceipt("5.ini", Receipt(c.fis, c.rest));
    b.watcher.Pass();
    if (*c.logged == '\0') {
        EXPECT_EQ(Approved(), (Lines{"5.ini"}));
        return;
    }
    // The short payment is found while reading the file, so no sale call is made.
    EXPECT_TRUE(SaleCalls().empty());
    EXPECT_TRUE(b.sink.Contains("! Ödemeler fiş tutarını karşılamıyor, reddedildi : 5.ini " + std::string(c.logged)))
        << ::testing::PrintToString(b.sink.lines);
    EXPECT_EQ(Rejected(), (Lines{"5.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Files, ShortPaymentTest, ::testing::ValuesIn(kShortCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The parts are walked as the register takes them, against what is still
// due of the items' 100: only cash gives change, and only as the last part;
// a part of 0 would be taken for all that is still due.
struct LayoutCase {
    const char* name;
    const char* fis;
    // An empty parts text makes the payment the single one, from [Fis].
    const char* parts;  // split parts after [Parcali] as "type:amount ..."; empty for the single payment
    const char* logged;  // the rejection's line after the file name; empty when the file is sold
    Lines paid;          // payments sent when sold, as "name, type, amount"
};

// The Kalan figures trace the walk. 100 - 7 = 93 is left before the 100 card part, and 100 - 60 =
// 40 before the 50 one. After 110 cash nothing is left, yet -10 is reported as a zero-or-negative
// part. A 0 part after the balance is reached is skipped rather than rejected.
const LayoutCase kLayoutCases[] = {
    {"CardAboveWhatTheCashLeft", "AltToplam=100\n", "0:7 1:100",
     "! Kart ödemesi kalan tutardan büyük, reddedildi : 5.ini (Kalan : 93,00, Ödeme : 100,00)", {}},
    {"CardAboveWhatTheCardLeft", "AltToplam=100\n", "1:60 1:50",
     "! Kart ödemesi kalan tutardan büyük, reddedildi : 5.ini (Kalan : 40,00, Ödeme : 50,00)", {}},
    {"SingleCardAboveTheItems", "AltToplam=150\nOdemeTuru=1\n", "",
     "! Kart ödemesi kalan tutardan büyük, reddedildi : 5.ini (Kalan : 100,00, Ödeme : 150,00)", {}},
    {"PartAfterTheBalanceIsReached", "AltToplam=100\n", "0:100 0:5",
     "! Fiş tutarı karşılandıktan sonra ödeme var, reddedildi : 5.ini (Kalan : 0,00, Ödeme : 5,00)", {}},
    {"PartAfterCashThatGaveChange", "AltToplam=100\n", "0:150 1:5",
     "! Fiş tutarı karşılandıktan sonra ödeme var, reddedildi : 5.ini (Kalan : 0,00, Ödeme : 5,00)", {}},
    {"EmptyPartWhileSomethingIsDue", "AltToplam=100\n", "1:0 0:100",
     "! Ödeme tutarı sıfır ya da eksi, reddedildi : 5.ini (Kalan : 100,00, Ödeme : 0,00)", {}},
    {"NegativePart", "AltToplam=100\n", "0:110 0:-10",
     "! Ödeme tutarı sıfır ya da eksi, reddedildi : 5.ini (Kalan : 0,00, Ödeme : -10,00)", {}},
    {"SingleCashAboveTheItemsGivesChange", "AltToplam=150\n", "", "", {"Nakit, 1, 150"}},
    {"LastCashPartAboveWhatIsLeftGivesChange", "AltToplam=100\n", "0:50 0:60", "", {"Nakit, 1, 50", "Nakit, 1, 60"}},
    {"CardThenCashWithChange", "AltToplam=100\n", "1:50 0:60", "", {"Kredi Kartı, 3, 50", "Nakit, 1, 60"}},
    {"EmptyPartAfterTheBalanceIsNotSent", "AltToplam=100\n", "0:100 1:0", "", {"Nakit, 1, 100"}},
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaymentLayoutTest : public ReceiptWatcherTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PaymentLayoutTest, IsRejectedBeforeAnyRegisterCallWhenTheRegisterWouldRefuseAPart)
{
    const LayoutCase& c = GetParam();
    std::string rest = "[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=1\nFiyat=100\n";
    if (*c.parts != '\0') {
        rest += "[Parcali]\n";
        // Each "type:amount" token becomes an [Odeme#n] section, numbered from 1 in the order
        // given.
        std::istringstream parts(c.parts);
        int n = 0;
        for (std::string part; parts >> part;) {
            const std::size_t colon = part.find(':');
            rest += "[Odeme#" + std::to_string(++n) + "]\nOdemeTuru=" + part.substr(0, colon) + "\nTutar=" +
                    part.substr(colon + 1) + "\n";
        }
    }
    b.DropReceipt("5.ini", Receipt(c.fis, rest));
    b.watcher.Pass();
    if (*c.logged != '\0') {
        EXPECT_TRUE(SaleCalls().empty()) << ::testing::PrintToString(SaleCalls());
        EXPECT_TRUE(b.sink.Contains(c.logged)) << ::testing::PrintToString(b.sink.lines);
        EXPECT_EQ(Rejected(), (Lines{"5.ini"}));
        return;
    }
    Lines paid;
    // Every payment call in this suite ends with ", 0, 4097", so only the name, type and amount
    // differ.
    for (const std::string& p : c.paid)
        paid.push_back("payment_item(QR0000124707, " + p + ", 0, 4097)");
    EXPECT_EQ(b.library.CallsNamed("payment_item"), paid);
    EXPECT_EQ(Approved(), (Lines{"5.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Files, PaymentLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiptWatcherTest, UnreadableAmountRejectsTheFileBeforeAnyRegisterCall)
{
    // The log quotes the section and the line it could not read.
    b.DropReceipt("5.ini", Receipt("AltToplam=12,3x\n"));
    b.watcher.Pass();
    EXPECT_TRUE(SaleCalls().empty());
    EXPECT_TRUE(b.sink.Contains("! Fiş dosyası okunamadı, reddedildi : 5.ini ([Fis] AltToplam=12,3x)"));
    EXPECT_EQ(Rejected(), (Lines{"5.ini"}));
}

TEST_F(ReceiptWatcherTest, FileStillBeingWrittenIsNotTaken)
{
    using namespace std::chrono_literals;
    // The fake clock's time is taken first. young.ini is then set 600 ms old, while the other
    // drops default to a minute old and are set 30 s old below.
    const auto now = b.clock.SinceEpoch();
    b.DropReceipt("young.ini", Receipt("AltToplam=10\n"));
    SetModified(b.Vrk("young.ini"), now - 600ms);
    b.DropReceipt("partial.ini", "[YazarKasa]\nSeriNo=QR0000124707\n");
    // 2 << 20 bytes of ";" push the file past the limit the log reports as "> 1 MB".
    b.DropReceipt("huge.ini", Receipt("AltToplam=10\n") + std::string(2 << 20, ';'));
    for (const char* name : {"partial.ini", "huge.ini"})
        SetModified(b.Vrk(name), now - 30s);

    b.watcher.Pass();
    // young.ini is 600 ms old and must stay unchanged for a full second, so it is due in 400 ms.
    // The watcher waits 401 ms.
    EXPECT_EQ(b.watcher.NextTick(), 401ms) << "the next tick comes when the young file has not changed for a second";
    // The second pass changes nothing, and each waiting reason is logged only once.
    b.watcher.Pass();
    EXPECT_TRUE(SaleCalls().empty());
    EXPECT_EQ(Waiting(), (Lines{"huge.ini", "partial.ini", "young.ini"}));
    EXPECT_EQ(b.sink.Count("! Fiş dosyası henüz okunamıyor, bekletiliyor : partial.ini ([Fis])"), 1);
    EXPECT_EQ(b.sink.Count("! Fiş dosyası henüz okunamıyor, bekletiliyor : huge.ini (> 1 MB)"), 1);

    // Pausing for the watcher's own wait moves the fake clock on, so young.ini has now been
    // unchanged for a second.
    b.clock.Pause(b.watcher.NextTick());
    b.watcher.Pass();
    EXPECT_EQ(Approved(), (Lines{"young.ini"}));
    // With nothing left waiting, the tick goes back to its regular length.
    EXPECT_EQ(b.watcher.NextTick(), vrk::ReceiptWatcher::kTick);
}

// A file that can never be read must not wait for ever: once it has not
// changed for a minute it is rejected, moved as it is.
TEST_F(ReceiptWatcherTest, FileThatStaysUnreadableIsRejectedAsItIsAfterAMinute)
{
    using namespace std::chrono_literals;
    // "[Fiş]" is not [Fis], since case folding covers ASCII only, so this file has no [Fis]
    // section. The last file ends in a lone lead byte.
    const std::string noFis = "[YazarKasa]\nSeriNo=QR0000124707\n[Fiş]\nAltToplam=10\n";
    const std::string huge = Receipt("AltToplam=10\n") + std::string(2 << 20, ';');
    const std::string cutShort = Receipt("AltToplam=10\n") + "; \xC3";
    b.DropReceipt("fis.ini", noFis);
    b.DropReceipt("huge.ini", huge);
    b.DropReceipt("cut.ini", cutShort);
    // The files are 59 s old, so the first pass keeps them waiting, and one more second makes the
    // minute.
    for (const char* name : {"fis.ini", "huge.ini", "cut.ini"})
        SetModified(b.Vrk(name), b.clock.SinceEpoch() - 59s);

    b.watcher.Pass();
    EXPECT_EQ(Waiting(), (Lines{"cut.ini", "fis.ini", "huge.ini"}));
    EXPECT_TRUE(b.sink.Contains("! Fiş dosyası henüz okunamıyor, bekletiliyor : cut.ini (son karakteri yarım)"));

    b.clock.Pause(1s);
    b.watcher.Pass();
    EXPECT_TRUE(Waiting().empty());
    EXPECT_EQ(Rejected(), (Lines{"cut.ini", "fis.ini", "huge.ini"}));
    // The content is moved unchanged: no Onay is written into it.
    EXPECT_EQ(ReadText(b.Vrk("red/fis.ini")), noFis);
    EXPECT_EQ(ReadText(b.Vrk("red/huge.ini")), huge);
    EXPECT_EQ(ReadText(b.Vrk("red/cut.ini")), cutShort);
    EXPECT_TRUE(b.sink.Contains("! Fiş dosyası bir dakikadır okunamıyor, reddedildi : fis.ini ([Fis])"));
    EXPECT_TRUE(b.sink.Contains("! Fiş dosyası bir dakikadır okunamıyor, reddedildi : huge.ini (> 1 MB)"));
    EXPECT_TRUE(SaleCalls().empty());
}

// Text in another encoding is rejected at once, before any register call, and kept as it was.
TEST_F(ReceiptWatcherTest, TextThatIsNotUtf8IsRejectedAsItIs)
{
    struct Case {
        const char* name;
        std::string text;
        const char* logged;
    };
    const std::string utf16 = std::string("\xFF\xFE[\0Y\0", 6);
    const std::string zeros = std::string("[\0Y\0a\0z\0", 8);
    const Case cases[] = {
        {"1254.ini", Receipt("AltToplam=10\n", "[1]\nKalemAdi=\xDE" "EKER\nKisimNo=1\nMiktar=1\nFiyat=10\n"), "(satır 8)"},
        {"utf16.ini", utf16, "(satır 1)"},
        {"zeros.ini", zeros, "(satır 1)"},
    };
    for (const Case& c : cases)
        b.DropReceipt(c.name, c.text);
    b.watcher.Pass();
    EXPECT_TRUE(SaleCalls().empty());
    EXPECT_TRUE(Waiting().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadText(b.Vrk("red/") + c.name), c.text);
        EXPECT_TRUE(b.sink.Contains("! Fiş dosyası UTF-8 metni değil, reddedildi : " + std::string(c.name) + " " + c.logged));
    }
}

TEST_F(ReceiptWatcherTest, NameTakenInTheTargetFolderGetsAFreeSuffix)
{
    std::filesystem::create_directories(b.Vrk("onay"));
    // 5.ini and 5-1.ini are taken, so the new file lands as 5-2.ini and the earlier files keep
    // their contents.
    WriteText(b.Vrk("onay/5.ini"), "earlier");
    WriteText(b.Vrk("onay/5-1.ini"), "earlier too");
    b.DropReceipt("5.ini", Receipt("AltToplam=10\n"));

    b.watcher.Pass();

    EXPECT_EQ(Approved(), (Lines{"5-1.ini", "5-2.ini", "5.ini"}));
    EXPECT_EQ(ReadText(b.Vrk("onay/5.ini")), "earlier");
    EXPECT_NE(ReadText(b.Vrk("onay/5-2.ini")).find("Onay=1"), std::string::npos);
    EXPECT_TRUE(Waiting().empty());
    b.watcher.Pass();
    EXPECT_EQ(b.library.CallsNamed("begin_sale_receipt").size(), 1u);  // not sold again
}

TEST_F(ReceiptWatcherTest, NothingHappensUntilConnectedOrWithoutTheFolder)
{
    // pairedFromCheck at 0 keeps the harness from connecting, so the waiting file is left
    // untouched.
    b.library.pairedFromCheck = 0;
    b.DropReceipt("5.ini", Receipt("AltToplam=10\n"));
    b.watcher.Pass();
    EXPECT_TRUE(b.library.CallsNamed("begin_sale_receipt").empty());
    EXPECT_EQ(Waiting(), (Lines{"5.ini"}));

    TempFolder empty;
    // A program folder without vrk/ still connects on a pass, but the pass does not create vrk/.
    BridgeHarness other(empty.path());
    other.watcher.Pass();
    EXPECT_TRUE(other.ops.state().Baglandi);
    EXPECT_FALSE(std::filesystem::exists(other.Vrk()));
}

TEST_F(ReceiptWatcherTest, ReceiptLeftOpenIsVoidedAtTheNextTick)
{
    // The first pass connects. The sale is then opened and an item added straight through the
    // operations, with no file behind them. The call log is cleared so that the next pass's void
    // is the only call left to check.
    b.watcher.Pass();
    ASSERT_TRUE(b.ops.vrkSatisBaslat());
    ASSERT_TRUE(b.ops.vrkKalemEkle("ÇAY", 1, 5, 1));
    b.library.calls.clear();
    b.watcher.Pass();
    EXPECT_EQ(b.library.calls, (Lines{"print_receipt_void(QR0000124707)"}));
    EXPECT_EQ(b.ops.state().vrkAltToplam, Amount{});
}

}  // namespace
}  // namespace vrktest
