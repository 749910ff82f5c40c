// The folder watcher: receipt files into sale receipts, filed with their verdicts.
#include "receipt_watcher.h"

#include <algorithm>

#include "messages.h"
#include "texts.h"

namespace vrk {

namespace rv = register_values;

static_assert(fis::kOdemeTuruKart == rv::kFilePaymentCard);

namespace {

// Receipt states of the register.
constexpr int32_t kStateForeign = 0;     // not this register's receipt
constexpr int32_t kStateNoRecord = 1;    // never opened, or voided
constexpr int32_t kStateOpened = 2;      // open, no item
constexpr int32_t kStateItemsSold = 3;   // open with items, no payment
constexpr int32_t kStatePartlyPaid = 4;  // a payment on it and something still due (or a card awaiting the bank)

constexpr std::string_view kTooLarge = "> 1 MB";

std::string InParentheses(std::string_view text)
{
    return " (" + std::string(text) + ")";
}

std::string ReceiptNo(int32_t id)
{
    return std::string(msg::kReceiptNo) + FormatInteger(id) + ")";
}

// The line (from 1) that the byte at offset stands on.
int64_t LineOf(std::string_view bytes, std::size_t offset)
{
    return 1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
}

bool Within(std::chrono::nanoseconds age, std::chrono::nanoseconds limit)
{
    return age < limit && age > -limit;
}

}  // namespace

ReceiptWatcher::ReceiptWatcher(RegisterOperations& ops, BridgeView& view, BridgeClock& clock,
                               const std::string& programFolder, NumberFormat numbers)
    : ops_(ops),
      view_(view),
      clock_(clock),
      receiptFolder_(programFolder + std::string(kReceiptFolder)),
      numbers_(std::move(numbers)),
      journal_(receiptFolder_)
{
    fs::RemoveStaleTemporaries(receiptFolder_);  // receipt files and the record of the sale
    fs::RemoveStaleTemporaries(programFolder);   // Ayar.ini
}

void ReceiptWatcher::Pass()
{
    nextFileDue_ = {};
    if (!ops_.state().Baglandi)
        ops_.vrkBaglan();
    if (!ops_.state().Baglandi)
        return;
    if (ops_.state().vrkAltToplam > Amount{})
        ops_.vrkFisIptal();
    if (!fs::FolderExists(receiptFolder_) || !SettleOpenReceipt())
        return;
    bool lastFailed = false;
    for (const fs::FolderEntry& entry : fs::ListFiles(receiptFolder_)) {
        const FileResult result = ProcessFile(entry);
        if (result.processed)
            lastFailed = result.failed;
        if (result.stop)
            break;
    }
    if (lastFailed) {
        ops_.ResetBalance();
        ops_.vrkFisIptal();
    }
}

std::chrono::milliseconds ReceiptWatcher::NextTick() const
{
    if (nextFileDue_ <= std::chrono::nanoseconds::zero())
        return kTick;
    // A millisecond more, so that the file is of age when the tick comes.
    return std::min(kTick, std::chrono::ceil<std::chrono::milliseconds>(nextFileDue_) + std::chrono::milliseconds(1));
}

ReceiptWatcher::FileResult ReceiptWatcher::ProcessFile(const fs::FolderEntry& entry)
{
    const std::string& name = entry.name;
    const std::chrono::nanoseconds age = clock_.SinceEpoch() - entry.modified;
    if (Within(age, kMinimumFileAge)) {
        const std::chrono::nanoseconds due = kMinimumFileAge - age;
        if (nextFileDue_ == std::chrono::nanoseconds::zero() || due < nextFileDue_)
            nextFileDue_ = due;
        return {};
    }
    IniText ini;
    ReceiptFileReading reading;
    if (const std::optional<FileResult> unread = Read(entry, age, ini, reading))
        return *unread;
    const ReceiptFile& receipt = reading.receipt;
    const std::string terminal(TrimBlanks(receipt.SeriNo));
    if (reading.kind == ReceiptFileReading::Kind::Read && receipt.Onay == 0 && !ops_.KnowsTerminal(terminal)) {
        // No sale can ever open for it, and the files behind it must not wait.
        return RejectWithoutSale(name, std::string(msg::kUnknownTerminal) + name + InParentheses("SeriNo=" + terminal),
                                 &ini);
    }
    // The register of the file is the one every call for it goes to.
    view_.SetTerminalText(receipt.SeriNo);
    view_.SetPortText(receipt.Port);
    view_.SetTrayHint(std::string(msg::kApplicationTitle) + std::string(msg::kLastOperation) +
                      FormatAmount(receipt.AltToplam, numbers_));
    if (reading.kind == ReceiptFileReading::Kind::BadValue) {
        // Rejected before any register call; a number read as 0 could sell a wrong receipt.
        return RejectWithoutSale(name, std::string(msg::kUnreadableFile) + name + InParentheses(reading.problem), &ini);
    }
    if (receipt.Onay != 0) {
        File(name, ini, Verdict::Approved);
        return {.processed = true};
    }
    // Payments the register would not take as they stand would leave the receipt half paid on it.
    const PaymentCheck payments = CheckPayments(receipt);
    if (const std::optional<FileResult> rejected = RejectPayments(name, payments, ini))
        return *rejected;
    return Sell(name, receipt, payments.parts);
}

std::optional<ReceiptWatcher::FileResult> ReceiptWatcher::RejectPayments(const std::string& fileName,
                                                                         const PaymentCheck& check, IniText& ini)
{
    using Kind = PaymentCheck::Kind;
    std::string_view why;
    switch (check.kind) {
    case Kind::Covered:
        return std::nullopt;
    case Kind::Short:
        why = msg::kPaymentsShort;
        break;
    case Kind::CardAboveDue:
        why = msg::kCardAboveDue;
        break;
    case Kind::AfterBalance:
        why = msg::kPaymentAfterBalance;
        break;
    case Kind::NoAmount:
        why = msg::kPaymentWithoutAmount;
        break;
    }
    const std::string_view due = check.kind == Kind::Short ? msg::kDue : msg::kLeft;
    return RejectWithoutSale(fileName,
                             std::string(why) + fileName + " (" + std::string(due) + FormatAmount(check.due, numbers_) +
                                 std::string(msg::kPaying) + FormatAmount(check.paid, numbers_) + ")",
                             &ini);
}

std::optional<ReceiptWatcher::FileResult> ReceiptWatcher::Read(const fs::FolderEntry& entry,
                                                               std::chrono::nanoseconds age, IniText& ini,
                                                               ReceiptFileReading& reading)
{
    const std::string& name = entry.name;
    std::string unreadable;  // why, while it cannot be read
    std::optional<std::string> bytes;
    if (entry.size > kLargestReceiptFile)
        unreadable = kTooLarge;
    else if (!(bytes = fs::ReadFile(receiptFolder_ + name)))
        unreadable = msg::kCannotOpen;
    if (bytes) {
        const Utf8Check text = CheckUtf8Text(*bytes);
        if (text.kind == Utf8Check::Kind::NotText) {
            // Moved as it is: rewritten, it would get our byte-order mark before bytes of another encoding.
            const std::string line = std::string(msg::kLineNo) + FormatInteger(LineOf(*bytes, text.offset));
            return RejectWithoutSale(name, std::string(msg::kNotUtf8) + name + InParentheses(line), nullptr);
        }
        if (text.kind == Utf8Check::Kind::CutShort) {
            unreadable = msg::kCutShort;
        } else {
            ini = IniText::Parse(*bytes);
            reading = ReadReceiptFile(ini, numbers_);
            if (reading.kind == ReceiptFileReading::Kind::Incomplete)
                unreadable = reading.problem;
        }
    }
    if (unreadable.empty())
        return std::nullopt;
    // A file being written may be unreadable for a moment; one left so for a minute stays so.
    if (Within(age, kUnreadableFileAge)) {
        ReportOnce(std::string(msg::kFileNotReady) + name + InParentheses(unreadable));
        return FileResult{};
    }
    return RejectWithoutSale(name, std::string(msg::kFileNeverReadable) + name + InParentheses(unreadable), nullptr);
}

ReceiptWatcher::FileResult ReceiptWatcher::RejectWithoutSale(const std::string& fileName, const std::string& line,
                                                             IniText* ini)
{
    // A file that cannot be filed (a folder that cannot be written) is met
    // again at every tick: its line is said once while that lasts.
    if (reported_.insert(line).second)
        ops_.Log(line);
    if (ini != nullptr ? File(fileName, *ini, Verdict::Rejected) : FileAsItIs(fileName))
        reported_.erase(line);
    return {.processed = true};
}

ReceiptWatcher::FileResult ReceiptWatcher::Sell(const std::string& name, const ReceiptFile& receipt,
                                                const std::vector<SplitPayment>& payments)
{
    OpenReceiptRecord record{.fileName = name,
                             .terminal = ops_.Terminal(),
                             .port = receipt.Port,
                             .receiptId = OpenReceiptRecord::kNoReceipt,
                             .paying = false,
                             .verdict = std::nullopt};
    // Without the record a crash could sell the file twice, so it is written
    // before the register is touched: a folder that takes no record gets no
    // receipt opened (and voided) at every tick.
    if (!journal_.WriteBeforeSale(record))
        return RecordNotWritten(name);
    recordUnwritable_ = false;
    if (!ops_.vrkSatisBaslat()) {
        journal_.Clear();
        return {.processed = true, .failed = true, .stop = true};
    }
    record.receiptId = ops_.state().receiptId;
    if (!journal_.Write(record)) {
        ops_.vrkFisIptal();  // nothing is on it yet
        journal_.Clear();
        return RecordNotWritten(name);
    }
    switch (SellReceipt(receipt, payments, record)) {
    case SaleEnd::Approved:
        return {.processed = true, .stop = !FileVerdict(record, Verdict::Approved)};
    case SaleEnd::Rejected:
        return {.processed = true, .failed = true, .stop = !FileVerdict(record, Verdict::Rejected)};
    case SaleEnd::NotSold:
        return {.processed = true, .stop = true};
    case SaleEnd::Unsettled:
        break;
    }
    // The receipt is the register's to settle now, not a balance to void.
    ops_.ResetBalance();
    ownSale_ = record.fileName + "#" + FormatInteger(record.receiptId);
    ops_.Log(std::string(msg::kOutcomeUnknown) + name + ReceiptNo(record.receiptId));
    return {.processed = true, .stop = !SettleOpenReceipt()};
}

ReceiptWatcher::SaleEnd ReceiptWatcher::SellReceipt(const ReceiptFile& receipt,
                                                    const std::vector<SplitPayment>& payments,
                                                    OpenReceiptRecord& record)
{
    bool kalemlerEklendi = false;
    for (const ReceiptItemLine& item : receipt.items) {
        if (!ops_.vrkKalemEkle(item.KalemAdi, item.Miktar, item.Fiyat, item.KisimNo))
            return SaleEnd::Rejected;
        kalemlerEklendi = true;
    }
    if (kalemlerEklendi && receipt.IndirimTutari > Amount{} && !ops_.vrkAltIskontoEkle(receipt.IndirimTutari))
        return SaleEnd::Rejected;
    if (!payments.empty()) {
        record.paying = true;
        if (!journal_.Write(record)) {
            ops_.vrkFisIptal();
            RecordNotWritten(record.fileName);
            return SaleEnd::NotSold;
        }
    }
    return PayReceipt(payments);
}

ReceiptWatcher::SaleEnd ReceiptWatcher::PayReceipt(const std::vector<SplitPayment>& payments)
{
    bool anyPaid = false;
    for (const SplitPayment& payment : payments) {
        switch (ops_.vrkOdemeGonder(payment.OdemeTuru, payment.Tutar)) {
        case PaymentOutcome::Paid:
            anyPaid = true;
            break;
        case PaymentOutcome::Refused:
            // A receipt with a payment on it cannot be voided: it is half paid.
            return anyPaid ? SaleEnd::Unsettled : SaleEnd::Rejected;
        case PaymentOutcome::Unknown:
            return SaleEnd::Unsettled;
        }
    }
    if (ops_.state().vrkAltToplam > Amount{}) {
        if (anyPaid)
            return SaleEnd::Unsettled;
        ops_.Log(std::string(msg::kBalanceOpen) + FormatAmount(ops_.state().vrkAltToplam, numbers_));
        return SaleEnd::Rejected;
    }
    return SaleEnd::Approved;
}

bool ReceiptWatcher::SettleOpenReceipt()
{
    const OpenReceiptJournal::Reading held = journal_.Read();
    if (held.state == OpenReceiptJournal::State::None)
        return true;
    if (held.state == OpenReceiptJournal::State::Unreadable) {
        ReportOnce(std::string(msg::kJournalUnreadable) + receiptFolder_ + OpenReceiptJournal::kFileName);
        return false;
    }
    const OpenReceiptRecord& record = held.record;
    const std::string& name = record.fileName;
    const bool present = fs::FileExists(receiptFolder_ + name);
    if (record.verdict) {
        if (!present)
            return journal_.Clear();
        ReportOnce(std::string(msg::kFilingAgain) + name);
        return FileVerdict(record, *record.verdict);
    }

    if (record.receiptId == OpenReceiptRecord::kNoReceipt) {
        // Written before the sale opened: no payment went out, and a receipt
        // the register opened meanwhile holds none and is voided when the next
        // sale cannot open. The file is sold anew, its record written afresh.
        if (!present)
            journal_.Clear();
        return true;
    }

    const std::string sale = name + "#" + FormatInteger(record.receiptId);
    if (settling_ != sale) {
        settling_ = sale;
        settlingNotes_.clear();
        ops_.Log(std::string(msg::kAskingOpenReceipt) + name + ReceiptNo(record.receiptId));
    }
    view_.SetTerminalText(record.terminal);
    view_.SetPortText(record.port);
    ReceiptStatus status;
    const std::string terminal = ops_.Terminal();
    const int r = ops_.library().query_receipt_status(TextArgument(terminal), record.receiptId, &status);
    const int32_t state = r == 0 ? status.status_code : -1;
    if (state == rv::kStatusPaymentCompleted) {
        ops_.Log(sale == ownSale_ ? std::string(msg::kPaidOnTheRegister) + FormatInteger(record.receiptId) + ")"
                                  : std::string(msg::kOpenReceiptPaid) + name);
        return present ? FileVerdict(record, Verdict::Approved) : journal_.Clear();
    }
    const bool nothingPaid = state == kStateForeign || state == kStateNoRecord ||
                             ((state == kStateOpened || state == kStateItemsSold) && ops_.vrkFisIptal());
    if (nothingPaid && record.paying) {
        // A payment went out and the register holds none: the sale did not happen.
        ops_.Log(std::string(msg::kOpenReceiptNotPaid) + name);
        return present ? FileVerdict(record, Verdict::Rejected) : journal_.Clear();
    }
    if (nothingPaid) {
        ops_.Log(std::string(msg::kOpenReceiptNotSold) + name);
        return journal_.Clear();
    }
    WaitForTheRegister(record, r, status);
    return false;
}

void ReceiptWatcher::WaitForTheRegister(const OpenReceiptRecord& record, int result, const ReceiptStatus& status)
{
    // Each thing is said once, however many ticks it lasts.
    const std::string note = std::string(msg::kOpenReceiptUnsettled) + record.fileName + " (" + FormatInteger(result) +
                             " => " + (result == 0 ? status.descr : ops_.vrkKV_strerror(result)) + ")";
    if (settlingNotes_.insert(note).second)
        ops_.Log(note);
    if (result != 0 || status.status_code != kStatePartlyPaid)
        return;
    // Only the shop can settle a half-paid receipt, at the register.
    const std::string halfPaid = std::string(msg::kHalfPaid) + record.fileName + ReceiptNo(record.receiptId) + "\n" +
                                 std::string(msg::kHalfPaidWhatToDo);
    if (settlingNotes_.insert(halfPaid).second) {
        ops_.Log(halfPaid);
        view_.ShowNotice(halfPaid);
    }
}

bool ReceiptWatcher::FileVerdict(OpenReceiptRecord record, Verdict verdict)
{
    if (record.verdict != verdict) {
        record.verdict = verdict;
        journal_.Write(record);  // when this fails, the register is asked again at the next tick
    }
    const auto bytes = fs::ReadFile(receiptFolder_ + record.fileName);
    IniText ini = bytes ? IniText::Parse(*bytes) : IniText{};
    if (!bytes || !File(record.fileName, ini, verdict) || !journal_.Clear()) {
        ReportOnce(std::string(msg::kFilingFailed) + record.fileName);
        return false;
    }
    return true;
}

bool ReceiptWatcher::File(const std::string& fileName, IniText& ini, Verdict verdict)
{
    const std::string path = receiptFolder_ + fileName;
    const bool approved = verdict == Verdict::Approved;
    ini.SetValue(fis::kFis, fis::kOnay, approved ? "1" : "0");
    const std::string folder =
        fs::vrkGetFolderCreate(receiptFolder_ + std::string(approved ? kApprovedFolder : kRejectedFolder));
    if (!fs::WriteFileDurably(path, ini.Serialize()) || !fs::MoveIntoFolder(path, folder)) {
        ReportOnce(std::string(msg::kFilingFailed) + fileName);
        return false;
    }
    return true;
}

bool ReceiptWatcher::FileAsItIs(const std::string& fileName)
{
    const std::string folder = fs::vrkGetFolderCreate(receiptFolder_ + std::string(kRejectedFolder));
    if (!fs::MoveIntoFolder(receiptFolder_ + fileName, folder)) {
        ReportOnce(std::string(msg::kFilingFailed) + fileName);
        return false;
    }
    return true;
}

ReceiptWatcher::FileResult ReceiptWatcher::RecordNotWritten(const std::string& fileName)
{
    if (!recordUnwritable_) {
        ops_.Log(std::string(msg::kJournalUnwritable) + fileName +
                 InParentheses(receiptFolder_ + OpenReceiptJournal::kFileName));
    }
    recordUnwritable_ = true;
    return {.processed = true, .stop = true};
}

void ReceiptWatcher::ReportOnce(const std::string& text)
{
    if (reported_.insert(text).second)
        ops_.Log(text);
}

}  // namespace vrk
