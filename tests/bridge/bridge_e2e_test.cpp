// The bridge's core end to end: receipt files through the real library, its
// daemon and a virtual register on a pseudo-terminal, with the program's own
// timings on the real clock. The register's journal tells what was sold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "KvExternalEasy.h"
#include "fiscal_library_factory.h"
#include "journal_report.h"
#include "real_bridge.h"
#include "register_model.h"
#include "sample_receipt.h"
#include "texts.h"
#include "trust_anchors.h"
#include "virtual_register.h"

using Lines = std::vector<std::string>;

namespace vrktest {
namespace {

constexpr std::chrono::seconds kEndToEnd = Bridge::kEndToEnd;
using kv::CommandType;

struct Killed {};

class BridgeEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kv::TrustAnchorsAreTestAuthority())
            GTEST_SKIP() << "built with a production authority";
        // The library's daemon is one per process: each test has a register of its own.
        static int registers = 0;
        char terminal[16];
        std::snprintf(terminal, sizeof terminal, "QR%09d7", ++registers);
        kv::RegisterOptions options;
        options.terminal = terminal;
        reg = std::make_unique<kv::VirtualRegister>(options);
        model = kv::InstallStandardModel(*reg);
        std::string error;
        ASSERT_TRUE(reg->Start(&error)) << error;
    }
    void TearDown() override { KV_set_payment_timeout(paymentWait_); }  // the library's setting is process-wide

    std::string Vrk(const std::string& name = "") const { return folder.path() + "vrk/" + name; }

    std::string Sample(int n) const { return vrk::SampleReceiptText(n, reg->terminal(), reg->portPath(), kTurkish); }
    std::function<bool()> Filed(const std::string& name) const
    {
        return [=, this] { return std::filesystem::exists(Vrk("onay/" + name)) || std::filesystem::exists(Vrk("red/" + name)); };
    }

    // The journal once it holds the answer to the last command: the library
    // may read an answer before the register has written it down.
    std::vector<kv::JournalEntry> Journal() const
    {
        const std::vector<kv::JournalEntry> entries = reg->journal().Entries();
        for (std::size_t i = entries.size(); i-- > 0;) {
            const kv::JournalEntry& last = entries[i];
            if (last.event != kv::JournalEvent::Request || last.message != "command")
                continue;
            const auto answered = [pon = last.pon](const kv::JournalEntry& e) {
                return e.event == kv::JournalEvent::Answer && e.message == "command" && e.pon == pon;
            };
            EXPECT_TRUE(reg->journal().WaitFor(answered, kEndToEnd, i)) << "no answer to the last command";
            break;
        }
        return reg->journal().Entries();
    }
    // The register's journal as receipts, a line each.
    Lines Report() const
    {
        kv::JournalReport report;
        for (const kv::JournalEntry& e : Journal())
            report.Add(kv::JournalEntryJson(e, reg->terminal()));
        std::istringstream text(report.Text());
        Lines lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    // The report's lines from the first that starts with `first`, count of them.
    Lines ReportFrom(const std::string& first, std::size_t count) const
    {
        const Lines all = Report();
        const auto at = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(first, 0) == 0; });
        return Lines(at, at + std::min<std::ptrdiff_t>(count, all.end() - at));
    }
    std::size_t Requests(CommandType commandType) const
    {
        std::size_t n = 0;
        for (const kv::JournalEntry& e : reg->journal().Entries())
            n += e.event == kv::JournalEvent::Request && e.commandType == kv::ToUnderlying(commandType);
        return n;
    }
    std::size_t PaidReceipts() const
    {
        std::size_t n = 0;
        for (const auto& [id, receipt] : model->State().receipts)
            n += receipt.state == kv::ReceiptState::Paid;
        return n;
    }
    // The register takes payments, but their answers never arrive: the
    // library gives up after its payment wait and the receipt's state decides.
    void LoseThePaymentsAnswer()
    {
        reg->SetAnswerHook(CommandType::Payment, [m = model](const kv::RegisterCommand& command) {
            kv::RegisterAnswer answer = m->Answer(command);
            answer.send = false;
            return answer;
        });
        ASSERT_EQ(KV_set_payment_timeout(1), 0);
    }
    bool InFolder(const std::string& folderName, const std::string& name) const
    {
        const Lines files = FilesIn(Vrk(folderName));
        return std::find(files.begin(), files.end(), name) != files.end();
    }
    // The register's state of a receipt, asked through the library.
    int32_t StateOf(Bridge& bridge, int32_t receiptId) const
    {
        vrk::ReceiptStatus status;
        const int r = bridge.library->query_receipt_status(reg->terminal().c_str(), receiptId, &status);
        return r == 0 ? status.status_code : -1000 + r;
    }

    TempFolder folder;
    std::unique_ptr<kv::VirtualRegister> reg;
    std::shared_ptr<kv::RegisterModel> model;

private:
    const int paymentWait_ = KV_get_payment_timeout();
};

const Lines kSampleOnTheRegister = {
    "    EKMEK SİRKESİ                     1 x 9.00      9.00   section 1",
    "    ÜLKER ÇİKOLATALI GOF             5 x 11.00     55.00   section 2",
    "    YOĞURT                        1.75 x 20.00     35.00   section 3",
    "    ÜZÜM SİRKESİ                     1 x 15.00     15.00   section 4",
    "    discount on the subtotal \"Indirim\"            -14.00",
};

TEST_F(BridgeEndToEndTest, SampleFileBecomesAReceiptOnTheRegisterAndIsApproved)
{
    Bridge bridge(folder.path(), *reg);
    const std::string sample = Sample(1234);
    ASSERT_EQ(vrk::SplitLines(sample.substr(3)).size(), 29u);
    bridge.DropReceipt("1234.ini", sample);

    ASSERT_TRUE(bridge.TickUntil(Filed("1234.ini")));

    EXPECT_EQ(FilesIn(Vrk("onay/")), Lines{"1234.ini"});
    EXPECT_EQ(FilesIn(Vrk()), Lines{});  // nothing left, not even the record of the sale
    EXPECT_NE(ReadText(Vrk("onay/1234.ini")).find("\nOnay=1\n"), std::string::npos);
    const int32_t id = bridge.ops.state().receiptId;
    EXPECT_TRUE(bridge.sink.Contains("---------------- SATIŞ TAMAMLANDI (Fiş No : " + std::to_string(id) + ")"));
    EXPECT_EQ(StateOf(bridge, id), 5);

    Lines expected = {"  sale receipt opened: receipt 1 of Z 1 (receipt id " + std::to_string(id) + ")"};
    expected.insert(expected.end(), kSampleOnTheRegister.begin(), kSampleOnTheRegister.end());
    expected.push_back("    payment \"Nakit\" (cash)                        100.00   receipt closed");
    expected.push_back("  state of receipt id " + std::to_string(id) + " asked: payment completed (state 5)");
    EXPECT_EQ(ReportFrom("  sale receipt opened", 8), expected);
    EXPECT_EQ(Requests(CommandType::OpenReceipt), 1u);
}

TEST_F(BridgeEndToEndTest, CardPaymentWhoseAnswerIsLostCompletesThroughTheStatusQueries)
{
    LoseThePaymentsAnswer();
    Bridge bridge(folder.path(), *reg);
    std::string card = Sample(77);
    card.replace(card.find("OdemeTuru=0"), 11, "OdemeTuru=1");
    bridge.DropReceipt("77.ini", card);

    ASSERT_TRUE(bridge.TickUntil(Filed("77.ini")));

    EXPECT_EQ(FilesIn(Vrk("onay/")), Lines{"77.ini"});
    const int32_t id = bridge.ops.state().receiptId;
    const Lines paying = bridge.sink.From("Yazarkasaya \"100,00\"TL \"Kredi Kartı\" Ödeme gönderiliyor...");
    EXPECT_EQ(Lines(paying.begin(), paying.begin() + std::min<std::size_t>(paying.size(), 6)),
              (Lines{"Yazarkasaya \"100,00\"TL \"Kredi Kartı\" Ödeme gönderiliyor...",
                     "Kartı okuttuktan sonra bekleyiniz.", "Ödeme sonuçlanması bekleniyor...", "Ödeme\ttamamlandı.",
                     "\"Kredi Kartı\" Ödeme Ekledi - Fiş No : " + std::to_string(id),
                     "---------------- SATIŞ TAMAMLANDI (Fiş No : " + std::to_string(id) + ")"}));
    EXPECT_EQ(ReportFrom("    payment", 2),
              (Lines{"    payment \"Kredi Kartı\" (card)                  100.00 (no answer)",
                     "  state of receipt id " + std::to_string(id) + " asked: payment completed (state 5)"}));
    EXPECT_EQ(Requests(CommandType::Payment), 1u);
}

TEST_F(BridgeEndToEndTest, CashPaymentWhoseAnswerIsLostIsApprovedWhenTheRegisterHoldsTheReceiptPaid)
{
    LoseThePaymentsAnswer();
    Bridge bridge(folder.path(), *reg);
    bridge.DropReceipt("1234.ini", Sample(1234));

    ASSERT_TRUE(bridge.TickUntil(Filed("1234.ini")));

    const std::string id = std::to_string(bridge.ops.state().receiptId);
    EXPECT_EQ(FilesIn(Vrk("onay/")), Lines{"1234.ini"});
    EXPECT_TRUE(bridge.sink.Contains("* Yazarkasa fişin ödendiğini bildirdi, onaylandı (Fiş No : " + id + ")"));
    EXPECT_EQ(bridge.ops.state().vrkAltToplam, vrk::Amount{});  // nothing left to void at the next tick
    EXPECT_EQ(Requests(CommandType::Payment), 1u);
    EXPECT_EQ(PaidReceipts(), 1u);
}

// The register is switched off at a cash payment, having taken it or not,
// and stays off longer than the library's payment wait. The payment's outcome
// is unknown until the register is back: the file waits, nothing else is sold,
// and the receipt's state on the register decides.
struct OutageCase {
    const char* name;
    bool paymentTaken;
    const char* filedIn;
    const char* onay;
    std::size_t paidReceipts;  // once the second file is sold too
};

const OutageCase kOutageCases[] = {
    {"PaidReceiptIsApproved", true, "onay/", "Onay=1", 2},
    {"ReceiptLeftUnpaidIsRejected", false, "red/", "Onay=0", 1},
};

void PrintTo(const OutageCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaymentOutageEndToEndTest : public BridgeEndToEndTest, public ::testing::WithParamInterface<OutageCase> {};

TEST_P(PaymentOutageEndToEndTest, IsSettledByTheReceiptsStateOnceTheRegisterIsBack)
{
    const OutageCase& c = GetParam();
    ASSERT_EQ(KV_set_payment_timeout(1), 0);
    reg->faults().SwitchOffAt(CommandType::Payment, c.paymentTaken);
    Bridge bridge(folder.path(), *reg);
    // Once the bridge has asked the register in vain, the register is switched on again.
    Lines waitingFiles;
    std::size_t salesWhileOff = 0;
    bridge.sink.onLine = [&](const std::string& line) {
        if (line.rfind("! Yarım kalan fiş sonuçlanmadı, bekleniyor : 1.ini", 0) != 0 || !waitingFiles.empty())
            return;
        waitingFiles = FilesIn(Vrk());
        salesWhileOff = Requests(CommandType::OpenReceipt);
        reg->faults().Speak();
    };
    bridge.DropReceipt("1.ini", Sample(1));
    bridge.DropReceipt("2.ini", Sample(2));

    ASSERT_TRUE(bridge.TickUntil(Filed("2.ini")));

    const std::string id = std::to_string(bridge.ops.state().receiptIdSON - 1);
    EXPECT_TRUE(bridge.sink.Contains("! Ödemenin sonucu bilinmiyor, yazarkasa bekleniyor : 1.ini (Fiş No : " + id + ")"));
    EXPECT_EQ(waitingFiles, (Lines{".acik-fis", "1.ini", "2.ini"})) << "filed while the register was off";
    EXPECT_EQ(salesWhileOff, 1u);
    EXPECT_TRUE(InFolder(c.filedIn, "1.ini"));
    EXPECT_NE(ReadText(Vrk(c.filedIn + std::string("1.ini"))).find(std::string("\n") + c.onay + "\n"), std::string::npos);
    EXPECT_TRUE(InFolder("onay/", "2.ini"));
    EXPECT_EQ(FilesIn(Vrk()), Lines{});
    EXPECT_EQ(Requests(CommandType::OpenReceipt), 2u);
    EXPECT_EQ(Requests(CommandType::Payment), 2u);
    EXPECT_EQ(PaidReceipts(), c.paidReceipts);
}

INSTANTIATE_TEST_SUITE_P(Outages, PaymentOutageEndToEndTest, ::testing::ValuesIn(kOutageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A split payment the register refuses after an earlier part was taken: the
// receipt is half paid and cannot be voided. The bridge says once what settles
// it and waits, refusing nothing at every tick; the register's state decides.
TEST_F(BridgeEndToEndTest, HalfPaidReceiptWaitsForTheRegisterAndIsSaidOnce)
{
    // The bank declines the card part, taken after the cash part.
    auto payments = std::make_shared<std::atomic<int>>(0);
    reg->SetAnswerHook(CommandType::Payment, [m = model, payments](const kv::RegisterCommand& command) {
        if (++*payments != 2)
            return m->Answer(command);
        kv::RegisterAnswer declined;
        declined.responseCode = kv::ResponseCode::BankRefused;
        return declined;
    });
    Bridge bridge(folder.path(), *reg);
    const std::string head = "[YazarKasa]\nSeriNo=" + reg->terminal() + "\nPort=" + reg->portPath() + "\n";
    bridge.DropReceipt("1.ini", head + "[Fis]\nAltToplam=100\nOnay=0\n[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=1\nFiyat=100\n"
                                       "[Parcali]\n[Odeme#1]\nOdemeTuru=0\nTutar=50\n[Odeme#2]\nOdemeTuru=1\nTutar=50\n");
    bridge.DropReceipt("2.ini", Sample(2));

    ASSERT_TRUE(bridge.TickUntil([&] { return Requests(CommandType::Payment) == 2; }));
    const std::size_t voids = Requests(CommandType::VoidReceipt);
    for (int tick = 0; tick < 3; ++tick)
        bridge.watcher.Pass();
    const int32_t id = bridge.ops.state().receiptIdSON;
    EXPECT_EQ(FilesIn(Vrk()), (Lines{".acik-fis", "1.ini", "2.ini"}));
    EXPECT_EQ(Requests(CommandType::VoidReceipt), voids) << "no void at every tick";
    EXPECT_EQ(Requests(CommandType::OpenReceipt), 1u) << "no sale at every tick";
    const std::string settles = "!!! Yazarkasada ödemesi tamamlanmamış fiş var : 1.ini (Fiş No : " + std::to_string(id) + ")";
    EXPECT_EQ(bridge.sink.Count(settles), 1);
    EXPECT_EQ(bridge.view.notices.size(), 1u);

    // The cashier takes the rest at the register.
    ASSERT_EQ(KV_payment_item(reg->terminal().c_str(), "Nakit", 1, 50, 0, id), 0);
    ASSERT_TRUE(bridge.TickUntil(Filed("2.ini")));
    EXPECT_TRUE(InFolder("onay/", "1.ini"));
    EXPECT_TRUE(InFolder("onay/", "2.ini"));
    EXPECT_EQ(PaidReceipts(), 2u);
}

// A card part above what the cash part left would be refused by the register
// (45), and the receipt, holding the cash, could not be voided (48): the file
// is rejected before any register call, and the files after it are sold.
TEST_F(BridgeEndToEndTest, CardPartAboveWhatIsLeftIsRejectedAndTheFolderGoesOn)
{
    Bridge bridge(folder.path(), *reg);
    const std::string head = "[YazarKasa]\nSeriNo=" + reg->terminal() + "\nPort=" + reg->portPath() + "\n";
    bridge.DropReceipt("1.ini", head + "[Fis]\nAltToplam=100\nOnay=0\n[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=1\nFiyat=100\n"
                                       "[Parcali]\n[Odeme#1]\nOdemeTuru=0\nTutar=7\n[Odeme#2]\nOdemeTuru=1\nTutar=100\n");
    bridge.DropReceipt("2.ini", Sample(2));

    ASSERT_TRUE(bridge.TickUntil(Filed("2.ini")));

    EXPECT_EQ(FilesIn(Vrk("red/")), Lines{"1.ini"});
    EXPECT_EQ(FilesIn(Vrk("onay/")), Lines{"2.ini"});
    EXPECT_EQ(FilesIn(Vrk()), Lines{});
    EXPECT_TRUE(bridge.sink.Contains(
        "! Kart ödemesi kalan tutardan büyük, reddedildi : 1.ini (Kalan : 93,00, Ödeme : 100,00)"));
    EXPECT_EQ(Requests(CommandType::OpenReceipt), 1u);
    EXPECT_EQ(Requests(CommandType::Payment), 1u);
    EXPECT_EQ(PaidReceipts(), 1u);
}

// A typo in a file's terminal number: the file is rejected, the files after it are sold.
TEST_F(BridgeEndToEndTest, FileForATerminalNobodyKnowsIsRejectedAndTheFolderGoesOn)
{
    Bridge bridge(folder.path(), *reg);
    std::string typo = Sample(1);
    typo.replace(typo.find(reg->terminal()), reg->terminal().size(), "QR9999999999");
    bridge.DropReceipt("1.ini", typo);
    bridge.DropReceipt("2.ini", Sample(2));

    ASSERT_TRUE(bridge.TickUntil(Filed("2.ini")));

    EXPECT_EQ(FilesIn(Vrk("red/")), Lines{"1.ini"});
    EXPECT_EQ(FilesIn(Vrk("onay/")), Lines{"2.ini"});
    EXPECT_TRUE(bridge.sink.Contains("! Fiş dosyasındaki yazarkasa tanınmıyor, reddedildi : 1.ini (SeriNo=QR9999999999)"));
    EXPECT_EQ(Requests(CommandType::OpenReceipt), 1u);
}

// A name as long as a file name may be: sold, filed, and the next file taken.
TEST_F(BridgeEndToEndTest, FileWithTheLongestNameIsSoldAndFiled)
{
    std::string name;
    for (int i = 0; i < 122; ++i)
        name += "Ş";
    name += ".ini";
    ASSERT_EQ(name.size(), 248u);
    Bridge bridge(folder.path(), *reg);
    bridge.DropReceipt(name, Sample(1));
    bridge.DropReceipt("2.ini", Sample(2));

    ASSERT_TRUE(bridge.TickUntil(Filed("2.ini")));

    EXPECT_EQ(FilesIn(Vrk("onay/")), (Lines{"2.ini", name}));
    EXPECT_NE(ReadText(Vrk("onay/" + name)).find("\nOnay=1\n"), std::string::npos);
    EXPECT_EQ(FilesIn(Vrk()), Lines{});
    EXPECT_EQ(Requests(CommandType::OpenReceipt), 2u);
}

// The card check prepares the state it goes by; a query that reads no state
// must hand it back as it was, descr and all.
TEST(EasyLibraryTest, QueryThatReadsNoStateLeavesTheCallersRecordAsItWas)
{
    const std::unique_ptr<vrk::FiscalLibrary> library = vrkapp::CreateFiscalLibrary();
    vrk::ReceiptStatus status;
    status.status_code = 5;
    status.descr = "Ödeme tamamlandı";
    EXPECT_NE(library->query_receipt_status("QR0000000000", 4097, &status), 0);  // a terminal nobody configured
    EXPECT_EQ(status.status_code, 5);
    EXPECT_EQ(status.descr, "Ödeme tamamlandı");
}

// Receipt files of every kind, each sold on a register of its own.
struct FileCase {
    const char* name;
    const char* body;      // the file after its [YazarKasa] section
    const char* filedIn;   // "onay/" or "red/"
    int itemRefusal;       // a code the library refuses an item with, 0 for none
    Lines reported;        // lines the register's journal shows, in this order
    std::size_t sales;     // sale receipts opened on the register
    const char* logged = "";  // a line the log shows, if any
    bool keptAsItIs = false;  // filed byte for byte, not rewritten
};

const FileCase kFileCases[] = {
    // The first 20 characters are 33 bytes; the library takes 24, cut here on a whole character.
    {"LongTurkishNameIsCutOnAWholeCharacter",
     "[Fis]\nAltToplam=5\nOnay=0\n[1]\nKalemAdi=ŞİŞLİ ÇÖĞÜŞ ĞÜLŞEN İĞNE KUTUSU\nKisimNo=1\nMiktar=1\nFiyat=5\n",
     "onay/", 0,
     {"    ŞİŞLİ ÇÖĞÜŞ Ğ                     1 x 5.00      5.00   section 1",
      "    payment \"Nakit\" (cash)                          5.00   receipt closed"},
     1},
    // 0.1 + 0.2 is not 0.3 in doubles; in hundredths the balance is exactly 0.
    {"BalanceInHundredthsReachesExactlyZero",
     "[Fis]\nAltToplam=0,3\nOnay=0\n[1]\nKalemAdi=SAKIZ\nKisimNo=1\nMiktar=1\nFiyat=0,1\n"
     "[2]\nKalemAdi=LOKUM\nKisimNo=1\nMiktar=1\nFiyat=0,2\n",
     "onay/", 0,
     {"    payment \"Nakit\" (cash)                          0.30   receipt closed"},
     1},
    {"SplitPaymentsArePaidInFileOrder",
     "[Fis]\nAltToplam=114\nIndirimTutari=14\nOnay=0\n[1]\nKalemAdi=ÇAY\nKisimNo=2\nMiktar=5\nFiyat=22,8\n"
     "[Parcali]\n[Odeme#1]\nOdemeTuru=0\nTutar=60\n[Odeme#2]\nOdemeTuru=0\nTutar=40\n",
     "onay/", 0,
     {"    discount on the subtotal \"Indirim\"            -14.00",
      "    payment \"Nakit\" (cash)                         60.00   more is due",
      "    payment \"Nakit\" (cash)                         40.00   receipt closed"},
     1},
    {"ItemOfAnUndefinedSectionRejectsTheFileAndVoidsTheReceipt",
     "[Fis]\nAltToplam=10\nOnay=0\n[1]\nKalemAdi=ÇAY\nKisimNo=9\nMiktar=1\nFiyat=10\n", "red/", -1041,
     {"  receipt voided"}, 1},
    {"UnreadableAmountRejectsTheFileBeforeAnyRegisterCall",
     "[Fis]\nAltToplam=10\nOnay=0\n[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=1\nFiyat=on lira\n", "red/", 0, {}, 0},
    // What the register would leave half paid is not sold.
    {"SplitPaymentsShortOfTheTotalRejectTheFileBeforeAnyRegisterCall",
     "[Fis]\nAltToplam=100\nOnay=0\n[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=1\nFiyat=100\n"
     "[Parcali]\n[Odeme#1]\nTutar=33,33\n[Odeme#2]\nTutar=33,33\n[Odeme#3]\nTutar=33,33\n",
     "red/", 0, {}, 0,
     "! Ödemeler fiş tutarını karşılamıyor, reddedildi : 5.ini (Tutar : 100,00, Ödeme : 99,99)"},
    // 1,5 x 6,67 is 10,005, which the register takes as 10,01.
    {"PaymentShortOfTheItemsAsTheRegisterRoundsThemRejectsTheFile",
     "[Fis]\nAltToplam=10\nOnay=0\n[1]\nKalemAdi=ÇAY\nKisimNo=1\nMiktar=1,5\nFiyat=6,67\n", "red/", 0, {}, 0,
     "! Ödemeler fiş tutarını karşılamıyor, reddedildi : 5.ini (Tutar : 10,01, Ödeme : 10,00)"},
    // Windows-1254, not UTF-8: "ÇAY" is C7 41 59.
    {"TextThatIsNotUtf8RejectsTheFileAsItIs",
     "[Fis]\nAltToplam=10\nOnay=0\n[1]\nKalemAdi=\xC7" "AY\nKisimNo=1\nMiktar=1\nFiyat=10\n", "red/", 0, {}, 0,
     "! Fiş dosyası UTF-8 metni değil, reddedildi : 5.ini (satır 8)", true},
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReceiptFileEndToEndTest : public BridgeEndToEndTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ReceiptFileEndToEndTest, IsSoldAndFiledAsTheRegisterAnswers)
{
    const FileCase& c = GetParam();
    Bridge bridge(folder.path(), *reg);
    const std::string text = "[YazarKasa]\nSeriNo=" + reg->terminal() + "\nPort=" + reg->portPath() + "\n" + c.body;
    bridge.DropReceipt("5.ini", text);

    ASSERT_TRUE(bridge.TickUntil(Filed("5.ini")));

    EXPECT_EQ(FilesIn(Vrk(c.filedIn)), Lines{"5.ini"});
    EXPECT_EQ(Requests(CommandType::OpenReceipt), c.sales);
    if (*c.logged != '\0') {
        EXPECT_TRUE(bridge.sink.Contains(c.logged)) << ::testing::PrintToString(bridge.sink.lines);
    }
    if (c.keptAsItIs) {
        EXPECT_EQ(ReadText(Vrk(c.filedIn + std::string("5.ini"))), text);
    }
    if (c.itemRefusal != 0) {  // by the item and again by the void
        EXPECT_EQ(bridge.sink.Count("### Ürün eklenemedi : " + std::to_string(c.itemRefusal) + " => " +
                                    KV_strerror(c.itemRefusal)),
                  2);
    }
    const Lines report = Report();
    auto from = report.begin();
    for (const std::string& line : c.reported) {
        from = std::find(from, report.end(), line);
        ASSERT_NE(from, report.end()) << "not in the register's journal, in this order: " << line << "\n"
                                      << ::testing::PrintToString(report);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReceiptFileEndToEndTest, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first program dies when its log shows the line; a second one starts
// over the same folder and settles the file.
class CrashRecoveryEndToEndTest : public BridgeEndToEndTest {
protected:
    void SellUntilKilledAt(const std::string& linePrefix)
    {
        Bridge first(folder.path(), *reg);
        first.sink.onLine = [&](const std::string& l) {
            if (l.rfind(linePrefix, 0) == 0)
                throw Killed{};
        };
        first.DropReceipt("1234.ini", Sample(1234));
        bool killed = false;
        first.TickUntil([&] { return killed; });  // Pass throws out of the loop
        ADD_FAILURE() << "the program was not killed at " << linePrefix;
    }
    void Killing(const std::string& linePrefix)
    {
        try {
            SellUntilKilledAt(linePrefix);
        } catch (const Killed&) {
        }
        ASSERT_TRUE(std::filesystem::exists(Vrk(".acik-fis")));
        ASSERT_EQ(FilesIn(Vrk("onay/")), Lines{});
    }
};

TEST_F(CrashRecoveryEndToEndTest, KilledBetweenPaymentAndFilingIsSettledByTheRegisterNotSoldAgain)
{
    ASSERT_NO_FATAL_FAILURE(Killing("\"Nakit\" Ödeme Ekledi - Fiş No : "));
    ASSERT_EQ(Requests(CommandType::Payment), 1u);

    Bridge restarted(folder.path(), *reg);
    ASSERT_TRUE(restarted.TickUntil(Filed("1234.ini")));

    EXPECT_EQ(FilesIn(Vrk("onay/")), Lines{"1234.ini"});
    EXPECT_EQ(FilesIn(Vrk()), Lines{});
    EXPECT_TRUE(restarted.sink.Contains("* Yarım kalan fiş ödenmiş, onaylandı : 1234.ini"));
    EXPECT_EQ(Requests(CommandType::OpenReceipt), 1u);
    EXPECT_EQ(Requests(CommandType::Payment), 1u);
    EXPECT_EQ(PaidReceipts(), 1u);  // one sale on the register
}

TEST_F(CrashRecoveryEndToEndTest, KilledBeforeThePaymentVoidsTheOpenReceiptAndSellsTheFileOnce)
{
    ASSERT_NO_FATAL_FAILURE(Killing("*İskonto Eklendi."));
    ASSERT_EQ(Requests(CommandType::Payment), 0u);

    Bridge restarted(folder.path(), *reg);
    ASSERT_TRUE(restarted.TickUntil(Filed("1234.ini")));

    EXPECT_EQ(FilesIn(Vrk("onay/")), Lines{"1234.ini"});
    EXPECT_TRUE(restarted.sink.Contains("* Yarım kalan fiş satılmamış, yeniden işlenecek : 1234.ini"));
    EXPECT_EQ(Requests(CommandType::VoidReceipt), 1u);
    EXPECT_EQ(Requests(CommandType::OpenReceipt), 2u);
    EXPECT_EQ(Requests(CommandType::Payment), 1u);
    EXPECT_EQ(PaidReceipts(), 1u);
    const Lines report = Report();
    EXPECT_NE(std::find(report.begin(), report.end(), "  receipt voided"), report.end());
}

}  // namespace
}  // namespace vrktest
