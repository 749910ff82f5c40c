// A receipt file is never sold twice: the program is killed at points of a
// sale (the test's log throws what no handler of the core catches), a new
// program starts over the same folder, and the register's answer about the
// receipt settles the file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "bridge_harness.h"
#include "sample_receipt.h"

using Lines = std::vector<std::string>;

namespace vrktest {
namespace {

struct Killed {};

class CrashRecoveryTest : public ::testing::Test {
protected:
    TempFolder folder;

    // Runs the first program until the log shows the line, where it dies.
    void SellUntilKilledAt(const std::string& line, const std::string& name = "1234.ini")
    {
        BridgeHarness first(folder.path());
        first.DropReceipt(name, vrk::SampleReceiptText(1234, "QR0000124707", "/dev/ttyUSB0", kTurkish));
        first.sink.onLine = [&](const std::string& l) {
            if (l == line)
                throw Killed{};
        };
        EXPECT_THROW(first.watcher.Pass(), Killed);
        sold = first.library.CallsNamed("payment_item").size();
    }

    std::size_t sold = 0;
};

TEST_F(CrashRecoveryTest, KilledBetweenPaymentAndFilingIsNotSoldAgain)
{
    SellUntilKilledAt("\"Nakit\" Ödeme Ekledi - Fiş No : 4097");
    ASSERT_EQ(sold, 1u);
    ASSERT_EQ(FilesIn(folder.path() + "vrk/"), (Lines{".acik-fis", "1234.ini"}));  // the sale's record is there

    BridgeHarness restarted(folder.path());
    restarted.library.statusAnswers = {{0, 5}};
    restarted.watcher.Pass();

    EXPECT_TRUE(restarted.library.CallsNamed("begin_sale_receipt").empty());
    EXPECT_TRUE(restarted.library.CallsNamed("payment_item").empty());
    EXPECT_EQ(restarted.library.CallsNamed("query_receipt_status"),
              (Lines{"query_receipt_status(QR0000124707, 4097)"}));
    EXPECT_EQ(FilesIn(folder.path() + "vrk/onay/"), (Lines{"1234.ini"}));
    EXPECT_EQ(FilesIn(folder.path() + "vrk/"), Lines{});
    EXPECT_TRUE(restarted.sink.Contains("Yarım kalan fiş soruluyor : 1234.ini (Fiş No : 4097)"));
    EXPECT_TRUE(restarted.sink.Contains("* Yarım kalan fiş ödenmiş, onaylandı : 1234.ini"));
}

// The record keeps a name as it is, blanks at its ends, line breaks and all:
// the file it names is the one settled, not sold again.
class OddNameTest : public CrashRecoveryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OddNameTest, IsSettledByItsRecordAfterACrash)
{
    const std::string name = GetParam();
    SellUntilKilledAt("\"Nakit\" Ödeme Ekledi - Fiş No : 4097", name);
    BridgeHarness restarted(folder.path());
    restarted.library.statusAnswers = {{0, 5}};
    restarted.watcher.Pass();

    EXPECT_TRUE(restarted.library.CallsNamed("begin_sale_receipt").empty());
    EXPECT_EQ(FilesIn(folder.path() + "vrk/onay/"), Lines{name});
    EXPECT_EQ(FilesIn(folder.path() + "vrk/"), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Names, OddNameTest, ::testing::Values(" 5 .ini", "a\nb.ini", "tab\t.ini", "50%41.ini", "%.ini"));

TEST_F(CrashRecoveryTest, UnsettledSaleWaitsForTheRegisterAndSellsNothingElse)
{
    SellUntilKilledAt("\"Nakit\" Ödeme Ekledi - Fiş No : 4097");
    BridgeHarness restarted(folder.path());
    restarted.DropReceipt("9.ini", vrk::SampleReceiptText(9, "QR0000124707", "/dev/ttyUSB0", kTurkish));
    restarted.library.statusAnswers = {{-1112, 0}, {0, 4}, {0, 4}, {0, 5}};

    for (int tick = 0; tick < 3; ++tick)
        restarted.watcher.Pass();
    EXPECT_TRUE(restarted.library.CallsNamed("begin_sale_receipt").empty());
    EXPECT_EQ(FilesIn(folder.path() + "vrk/"), (Lines{".acik-fis", "1234.ini", "9.ini"}));
    // Each state is told once, however many ticks it lasts.
    EXPECT_EQ(restarted.sink.Count("! Yarım kalan fiş sonuçlanmadı, bekleniyor : 1234.ini (0 => Ödeme tamamlanmadı)"), 1);

    restarted.watcher.Pass();
    EXPECT_EQ(FilesIn(folder.path() + "vrk/onay/"), (Lines{"1234.ini", "9.ini"}));
    EXPECT_EQ(restarted.library.CallsNamed("payment_item").size(), 1u);  // only 9.ini was sold
}

TEST_F(CrashRecoveryTest, KilledBeforeThePaymentVoidsAndSellsTheFileOnce)
{
    SellUntilKilledAt("*İskonto Eklendi. (14,00TL)");
    ASSERT_EQ(sold, 0u);

    BridgeHarness restarted(folder.path());
    restarted.library.statusAnswers = {{0, 3}};
    restarted.library.receiptOpen = true;  // the register still holds the receipt
    restarted.watcher.Pass();

    EXPECT_EQ(restarted.library.CallsNamed("print_receipt_void").size(), 1u);
    EXPECT_TRUE(restarted.sink.Contains("* Yarım kalan fiş satılmamış, yeniden işlenecek : 1234.ini"));
    EXPECT_EQ(restarted.library.CallsNamed("payment_item").size(), 1u);
    EXPECT_EQ(FilesIn(folder.path() + "vrk/onay/"), (Lines{"1234.ini"}));
}

TEST_F(CrashRecoveryTest, ReceiptTheRegisterDoesNotKnowIsSoldAnew)
{
    SellUntilKilledAt("*Kalem Eklendi -> YOĞURT | 1,75 | 20");
    BridgeHarness restarted(folder.path());
    restarted.library.statusAnswers = {{0, 1}};
    restarted.watcher.Pass();
    EXPECT_TRUE(restarted.library.CallsNamed("print_receipt_void").empty());
    EXPECT_EQ(restarted.library.CallsNamed("payment_item").size(), 1u);
    EXPECT_EQ(FilesIn(folder.path() + "vrk/onay/"), (Lines{"1234.ini"}));
}

TEST_F(CrashRecoveryTest, VerdictThatCouldNotBeFiledIsFiledLaterWithoutAskingTheRegister)
{
    BridgeHarness first(folder.path());
    first.DropReceipt("1234.ini", vrk::SampleReceiptText(1234, "QR0000124707", "/dev/ttyUSB0", kTurkish));
    WriteText(first.Vrk("onay"), "a file where the folder should be");
    first.watcher.Pass();
    first.watcher.Pass();
    EXPECT_EQ(first.sink.Count("!!! Fiş dosyası kaydedilemedi : 1234.ini"), 1);
    EXPECT_EQ(first.library.CallsNamed("begin_sale_receipt").size(), 1u);
    EXPECT_NE(ReadText(first.Vrk("1234.ini")).find("\nOnay=1\n"), std::string::npos);

    std::filesystem::remove(first.Vrk("onay"));
    BridgeHarness restarted(folder.path());
    restarted.watcher.Pass();
    EXPECT_TRUE(restarted.library.CallsNamed("query_receipt_status").empty());
    EXPECT_TRUE(restarted.library.CallsNamed("begin_sale_receipt").empty());
    EXPECT_EQ(FilesIn(folder.path() + "vrk/onay/"), (Lines{"1234.ini"}));
    EXPECT_TRUE(restarted.sink.Contains("Fiş dosyası kayıttan yeniden kaydediliyor : 1234.ini"));
}

// Once a payment went out, a receipt the register holds no payment on is not
// sold again: the file is rejected.
TEST_F(CrashRecoveryTest, KilledAsThePaymentWentOutAndNothingPaidRejectsTheFile)
{
    SellUntilKilledAt("Yazarkasaya \"100,00\"TL \"Nakit\" Ödeme gönderiliyor...");
    BridgeHarness restarted(folder.path());
    restarted.library.statusAnswers = {{0, 3}};
    restarted.library.receiptOpen = true;  // open with its items, no payment
    restarted.watcher.Pass();

    EXPECT_EQ(restarted.library.CallsNamed("print_receipt_void").size(), 1u);
    EXPECT_TRUE(restarted.sink.Contains("* Yarım kalan fiş ödenmemiş, reddedildi : 1234.ini"));
    EXPECT_TRUE(restarted.library.CallsNamed("begin_sale_receipt").empty());
    EXPECT_EQ(FilesIn(folder.path() + "vrk/red/"), (Lines{"1234.ini"}));
    EXPECT_EQ(FilesIn(folder.path() + "vrk/"), Lines{});
}

// A receipt left half paid blocks the folder: what settles it is said once,
// in the log and in a balloon, however many ticks it lasts.
TEST_F(CrashRecoveryTest, HalfPaidReceiptSaysOnceWhatSettlesIt)
{
    SellUntilKilledAt("\"Nakit\" Ödeme Ekledi - Fiş No : 4097");
    BridgeHarness restarted(folder.path());
    restarted.library.statusAnswers = {{0, 4}, {0, 4}, {0, 4}};
    for (int tick = 0; tick < 3; ++tick)
        restarted.watcher.Pass();

    const std::string settles = "!!! Yazarkasada ödemesi tamamlanmamış fiş var : 1234.ini (Fiş No : 4097)";
    const std::string whatToDo =
        "Ödemeyi yazarkasada tamamlayın ya da fişi yazarkasada iptal edin; yazarkasa bildirince fiş dosyası sonuçlanır.";
    EXPECT_EQ(restarted.sink.Count(settles), 1);
    EXPECT_EQ(restarted.sink.From(settles), (Lines{settles, whatToDo}));
    EXPECT_EQ(restarted.view.notices, Lines{settles + "\n" + whatToDo});
    EXPECT_TRUE(restarted.library.CallsNamed("print_receipt_void").empty());
    EXPECT_EQ(FilesIn(folder.path() + "vrk/"), (Lines{".acik-fis", "1234.ini"}));
}

// Killed once the record of the sale is written, before the register holds
// anything the record names: the file is sold anew, once.
struct EarlyKillCase {
    const char* line;
    bool receiptLeftOpen;  // the register still holds the receipt it opened
};

const EarlyKillCase kEarlyKillCases[] = {
    {"Yeni Fiş başlatılıyor...", false},
    {"---------------- SATIŞ BAŞLAYABİLİR (Fiş No : 4097)", true},
};

void PrintTo(const EarlyKillCase& c, std::ostream* os)
{
    *os << c.line;
}

class EarlyKillTest : public CrashRecoveryTest, public ::testing::WithParamInterface<EarlyKillCase> {};

TEST_P(EarlyKillTest, SellsTheFileOnce)
{
    SellUntilKilledAt(GetParam().line);
    ASSERT_EQ(FilesIn(folder.path() + "vrk/"), (Lines{".acik-fis", "1234.ini"}));
    BridgeHarness restarted(folder.path());
    restarted.library.receiptOpen = GetParam().receiptLeftOpen;
    restarted.watcher.Pass();
    restarted.watcher.Pass();  // after a receipt left open is voided
    EXPECT_EQ(restarted.library.CallsNamed("payment_item").size(), 1u);
    EXPECT_EQ(FilesIn(folder.path() + "vrk/onay/"), (Lines{"1234.ini"}));
    EXPECT_EQ(FilesIn(folder.path() + "vrk/"), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Points, EarlyKillTest, ::testing::ValuesIn(kEarlyKillCases));

// While writes go beyond this many bytes of a file, they fail part-way, as on
// a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Without the record of the sale no receipt is opened, so nothing is sold that
// a crash could sell twice and nothing is opened and voided at every tick. It
// is said once while it lasts; the file is sold once the record can be written.
enum class RecordFault { FolderInItsPlace, WriteCutShort };

void PrintTo(RecordFault fault, std::ostream* os)
{
    *os << (fault == RecordFault::FolderInItsPlace ? "FolderInItsPlace" : "WriteCutShort");
}

class UnwritableRecordTest : public CrashRecoveryTest, public ::testing::WithParamInterface<RecordFault> {
protected:
    void TickWithoutRoom(BridgeHarness& b)
    {
        if (GetParam() == RecordFault::FolderInItsPlace) {
            std::filesystem::create_directories(b.Vrk(".acik-fis"));
            b.watcher.Pass();
            std::filesystem::remove(b.Vrk(".acik-fis"));
            return;
        }
        const FileSizeLimit full(16);
        b.watcher.Pass();
    }
    std::string Said(const std::string& name) const
    {
        return "!!! Yarım kalan fiş kaydı yazılamıyor, satış yapılmadı, bekleniyor : " + name + " (" + folder.path() +
               "vrk/.acik-fis)";
    }
};

TEST_P(UnwritableRecordTest, OpensNoReceiptAndIsSaidOnceUntilTheRecordCanBeWritten)
{
    BridgeHarness b(folder.path());
    b.DropReceipt("1.ini", vrk::SampleReceiptText(1, "QR0000124707", "/dev/ttyUSB0", kTurkish));
    for (int tick = 0; tick < 3; ++tick)
        TickWithoutRoom(b);
    EXPECT_TRUE(b.library.CallsNamed("begin_sale_receipt").empty());
    EXPECT_TRUE(b.library.CallsNamed("print_receipt_void").empty());
    EXPECT_EQ(b.sink.Count(Said("1.ini")), 1) << ::testing::PrintToString(b.sink.lines);
    EXPECT_EQ(FilesIn(b.Vrk()), Lines{"1.ini"});

    b.watcher.Pass();
    EXPECT_EQ(FilesIn(b.Vrk("onay/")), Lines{"1.ini"});
    EXPECT_EQ(b.library.CallsNamed("begin_sale_receipt").size(), 1u);

    // Out of room again: said again.
    b.DropReceipt("2.ini", vrk::SampleReceiptText(2, "QR0000124707", "/dev/ttyUSB0", kTurkish));
    TickWithoutRoom(b);
    TickWithoutRoom(b);
    EXPECT_EQ(b.sink.Count(Said("2.ini")), 1);
    EXPECT_EQ(b.library.CallsNamed("begin_sale_receipt").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnwritableRecordTest,
                         ::testing::Values(RecordFault::FolderInItsPlace, RecordFault::WriteCutShort));

// What a kill left of the program's temporary files is gone at the next start.
TEST_F(CrashRecoveryTest, StaleTemporaryFilesAreRemovedAtStart)
{
    std::filesystem::create_directories(folder.path() + "vrk");
    WriteText(folder.path() + "vrk/..acik-fis.tmp-Ab12Cd", "half a record");
    WriteText(folder.path() + "vrk/.1234.ini.tmp-Ef34Gh", "half a receipt");
    WriteText(folder.path() + ".Ayar.ini.tmp-Ij56Kl", "half the settings");
    BridgeHarness restarted(folder.path());
    EXPECT_EQ(FilesIn(folder.path() + "vrk/"), Lines{});
    EXPECT_EQ(FilesIn(folder.path()), Lines{});
}

}  // namespace
}  // namespace vrktest
