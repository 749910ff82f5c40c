// The folder watcher: receipt files into sale receipts, filed with their verdicts.
#include "receipt_watcher.h"

#include "messages.h"

namespace vrk {

namespace rv = register_values;

ReceiptWatcher::ReceiptWatcher(RegisterOperations& ops, BridgeView& view, BridgeClock& clock,
                               const std::string& programFolder, NumberFormat numbers)
    : ops_(ops),
      view_(view),
      clock_(clock),
      receiptFolder_(programFolder + std::string(kReceiptFolder)),
      numbers_(std::move(numbers)),
      journal_(receiptFolder_)
{
}

void ReceiptWatcher::Pass()
{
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

ReceiptWatcher::FileResult ReceiptWatcher::ProcessFile(const fs::FolderEntry& entry)
{
    const std::string& name = entry.name;
    const int64_t age = clock_.UnixSeconds() - entry.modified;
    if (age < kMinimumFileAge && age > -kMinimumFileAge)
        return {};
    if (entry.size > kLargestReceiptFile) {
        ReportOnce(std::string(msg::kFileNotReady) + name + " (> 1 MB)");
        return {};
    }
    const auto bytes = fs::ReadFile(receiptFolder_ + name);
    if (!bytes) {
        ReportOnce(std::string(msg::kFileNotReady) + name);
        return {};
    }
    IniText ini = IniText::Parse(*bytes);
    const ReceiptFileReading reading = ReadReceiptFile(ini, numbers_);
    if (reading.kind == ReceiptFileReading::Kind::Incomplete) {
        ReportOnce(std::string(msg::kFileNotReady) + name + " (" + reading.problem + ")");
        return {};
    }
    const ReceiptFile& receipt = reading.receipt;
    // The register of the file is the one every call for it goes to.
    view_.SetTerminalText(receipt.SeriNo);
    view_.SetPortText(receipt.Port);
    view_.SetTrayHint(std::string(msg::kApplicationTitle) + std::string(msg::kLastOperation) +
                      FormatAmount(receipt.AltToplam, numbers_));
    if (reading.kind == ReceiptFileReading::Kind::BadValue) {
        // Rejected before any register call; a number read as 0 could sell a wrong receipt.
        ops_.Log(std::string(msg::kUnreadableFile) + name + " (" + reading.problem + ")");
        File(name, ini, false, false);
        return {true, false, false};
    }
    if (receipt.Onay != 0) {
        File(name, ini, true, false);
        return {true, false, false};
    }
    if (!ops_.vrkSatisBaslat())
        return {true, true, true};
    OpenReceiptRecord record{name, ops_.Terminal(), receipt.Port, ops_.state().receiptId, std::nullopt};
    if (!journal_.Write(record)) {
        // Without the record a crash could sell the file twice: no sale now.
        ops_.Log(std::string(msg::kFilingFailed) + name);
        ops_.vrkFisIptal();
        return {true, false, true};
    }
    const bool hataVar = SellReceipt(receipt);
    record.approved = !hataVar;
    journal_.Write(record);  // when this fails, the register is asked after a crash
    const bool filed = File(name, ini, !hataVar, true);
    return {true, hataVar, !filed};
}

bool ReceiptWatcher::SellReceipt(const ReceiptFile& receipt)
{
    bool kalemlerEklendi = false;
    for (const ReceiptItemLine& item : receipt.items) {
        if (!ops_.vrkKalemEkle(item.KalemAdi, item.Miktar, item.Fiyat, item.KisimNo))
            return true;
        kalemlerEklendi = true;
    }
    if (kalemlerEklendi && receipt.IndirimTutari > Amount{} && !ops_.vrkAltIskontoEkle(receipt.IndirimTutari))
        return true;
    for (const SplitPayment& part : receipt.splitPayments)
        if (!ops_.vrkOdemeGonder(part.OdemeTuru, part.Tutar))
            return !PaidOnTheRegister();
    if (!receipt.ParcaliVar && !ops_.vrkOdemeGonder(receipt.OdemeTuru, receipt.AltToplam - receipt.IndirimTutari))
        return !PaidOnTheRegister();
    // Payments that leave something to pay do not make an approved file.
    if (ops_.state().vrkAltToplam > Amount{} && !PaidOnTheRegister()) {
        ops_.Log(std::string(msg::kBalanceOpen) + FormatAmount(ops_.state().vrkAltToplam, numbers_));
        return true;
    }
    return false;
}

bool ReceiptWatcher::PaidOnTheRegister()
{
    // A payment whose answer was lost may still have closed the receipt (the
    // library then answers 4): what the register holds decides, so that a
    // sale that went through is never filed as rejected and sold again.
    ReceiptStatus status;
    const std::string terminal = ops_.Terminal();
    const int32_t id = ops_.state().receiptId;
    if (ops_.library().query_receipt_status(TextArgument(terminal), id, &status) != 0 ||
        status.status_code != rv::kStatusPaymentCompleted)
        return false;
    ops_.ResetBalance();  // settled: nothing is left to void at the next tick
    ops_.Log(std::string(msg::kPaidOnTheRegister) + FormatInteger(id) + ")");
    return true;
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
    const bool present = fs::FileExists(receiptFolder_ + record.fileName);
    if (record.approved)
        return present ? FileAgain(record.fileName, *record.approved) : journal_.Clear();

    const std::string id = FormatInteger(record.receiptId);
    if (askedAbout_ != record.fileName + "#" + id) {
        askedAbout_ = record.fileName + "#" + id;
        lastUnsettledNote_.clear();
        ops_.Log(std::string(msg::kAskingOpenReceipt) + record.fileName + " (Fiş No : " + id + ")");
    }
    view_.SetTerminalText(record.terminal);
    view_.SetPortText(record.port);
    ReceiptStatus status;
    const std::string terminal = ops_.Terminal();
    const int r = ops_.library().query_receipt_status(TextArgument(terminal), record.receiptId, &status);
    const int32_t state = r == 0 ? status.status_code : -1;
    if (state == rv::kStatusPaymentCompleted) {
        ops_.Log(std::string(msg::kOpenReceiptPaid) + record.fileName);
        return present ? FileAgain(record.fileName, true) : journal_.Clear();
    }
    // 0: not this register's, 1: no record (never opened, or voided): nothing was sold.
    // 2, 3: open without a payment: voided, then nothing was sold.
    const bool nothingSold = state == 0 || state == 1 || ((state == 2 || state == 3) && ops_.vrkFisIptal());
    if (nothingSold) {
        ops_.Log(std::string(msg::kOpenReceiptNotSold) + record.fileName);
        return journal_.Clear();
    }
    // A payment under way, or no answer: only the register can settle it; ask again next tick.
    const std::string note = std::string(msg::kOpenReceiptUnsettled) + record.fileName + " (" + FormatInteger(r) +
                             " => " + (r == 0 ? status.descr : ops_.vrkKV_strerror(r)) + ")";
    if (note != lastUnsettledNote_) {
        lastUnsettledNote_ = note;
        ops_.Log(note);
    }
    return false;
}

bool ReceiptWatcher::FileAgain(const std::string& fileName, bool approved)
{
    const auto bytes = fs::ReadFile(receiptFolder_ + fileName);
    if (!bytes) {
        ReportOnce(std::string(msg::kFilingFailed) + fileName);
        return false;
    }
    IniText ini = IniText::Parse(*bytes);
    return File(fileName, ini, approved, true);
}

bool ReceiptWatcher::File(const std::string& fileName, IniText& ini, bool approved, bool clearJournal)
{
    const std::string path = receiptFolder_ + fileName;
    ini.SetValue(fis::kFis, fis::kOnay, approved ? "1" : "0");
    const std::string folder =
        fs::vrkGetFolderCreate(receiptFolder_ + std::string(approved ? kApprovedFolder : kRejectedFolder));
    if (!fs::WriteFileDurably(path, ini.Serialize()) || !fs::MoveIntoFolder(path, folder) ||
        (clearJournal && !journal_.Clear())) {
        ReportOnce(std::string(msg::kFilingFailed) + fileName);
        return false;
    }
    return true;
}

void ReceiptWatcher::ReportOnce(const std::string& text)
{
    if (reported_.insert(text).second)
        ops_.Log(text);
}

}  // namespace vrk
