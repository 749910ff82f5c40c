// The folder watcher: once a tick, every receipt file in vrk/ becomes a sale
// receipt on the register and is filed with its verdict into vrk/onay/ or
// vrk/red/. A file is never sold twice and never lost: the outcome of a sale
// is recorded durably before the file is filed, and a sale whose outcome is
// not known (a crash, a payment without an answer, a receipt left half paid)
// is settled by asking the register for the receipt's state, not by selling
// again. No single file stops the folder for good: a file that cannot be read
// or sold is filed as rejected.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "bridge_clock.h"
#include "bridge_view.h"
#include "file_system.h"
#include "ini_text.h"
#include "open_receipt_journal.h"
#include "receipt_file.h"
#include "register_operations.h"

namespace vrk {

inline constexpr std::string_view kReceiptFolder = "vrk/";
inline constexpr std::string_view kApprovedFolder = "onay/";
inline constexpr std::string_view kRejectedFolder = "red/";

class ReceiptWatcher {
public:
    // The timer's period.
    static constexpr std::chrono::milliseconds kTick{1000};
    // A file changed less than this long ago may still be being written.
    static constexpr std::chrono::seconds kMinimumFileAge{1};
    // A file that cannot be read once it has not changed for this long will never be.
    static constexpr std::chrono::seconds kUnreadableFileAge{60};
    // No receipt file comes near this; a larger one is not read.
    static constexpr int64_t kLargestReceiptFile = 1 << 20;

    // Removes what a killed program left of its temporary files.
    ReceiptWatcher(RegisterOperations& ops, BridgeView& view, BridgeClock& clock, const std::string& programFolder,
                   NumberFormat numbers);

    // The watcher's work of one tick: connect when not connected; once
    // connected, void a receipt left open, settle an unsettled sale, then take
    // the files in turn.
    void Pass();

    // When the next tick is due after this one: the timer's period, or sooner
    // when a file that was too young to be taken comes of age before that.
    std::chrono::milliseconds NextTick() const;

    const std::string& receiptFolder() const { return receiptFolder_; }

private:
    struct FileResult {
        bool processed = false;  // counts as the last file processed
        bool failed = false;     // its sale failed (HataVar)
        bool stop = false;       // no further file in this tick
    };
    enum class SaleEnd {
        Approved,
        Rejected,
        Unsettled,  // a payment went out whose outcome only the register can tell
        NotSold,    // voided before any payment: the file waits for a later tick
    };

    FileResult ProcessFile(const fs::FolderEntry& entry);
    // Reads the file into ini and reading. A file that cannot be read waits
    // while it may still be being written and is rejected as it is once it
    // cannot be: what became of it, or nothing when it was read.
    std::optional<FileResult> Read(const fs::FolderEntry& entry, std::chrono::nanoseconds age, IniText& ini,
                                   ReceiptFileReading& reading);
    // A file rejected before any register call: rewritten with Onay=0, or
    // moved as it is when ini is null; the line says why.
    FileResult RejectWithoutSale(const std::string& fileName, const std::string& line, IniText* ini);
    // The file's rejection when the register would not take its payments as
    // they stand, or nothing.
    std::optional<FileResult> RejectPayments(const std::string& fileName, const PaymentCheck& check, IniText& ini);
    FileResult Sell(const std::string& name, const ReceiptFile& receipt, const std::vector<SplitPayment>& payments);
    SaleEnd SellReceipt(const ReceiptFile& receipt, const std::vector<SplitPayment>& payments,
                        OpenReceiptRecord& record);
    SaleEnd PayReceipt(const std::vector<SplitPayment>& payments);
    // The sale's record could not be written: no sale now, said once while it lasts.
    FileResult RecordNotWritten(const std::string& fileName);
    // True when no sale is left unsettled, so that the files may be taken.
    bool SettleOpenReceipt();
    void WaitForTheRegister(const OpenReceiptRecord& record, int result, const ReceiptStatus& status);
    // One path for every verdict of a sale: recorded, written into the file,
    // the file filed, the record removed; true when all is done. What fails is
    // retried from the record at the next tick.
    bool FileVerdict(OpenReceiptRecord record, Verdict verdict);
    // Files without a sale: rewritten with the verdict, or moved as they are;
    // true when filed.
    bool File(const std::string& fileName, IniText& ini, Verdict verdict);
    bool FileAsItIs(const std::string& fileName);
    void ReportOnce(const std::string& text);

    RegisterOperations& ops_;
    BridgeView& view_;
    BridgeClock& clock_;
    std::string receiptFolder_;
    NumberFormat numbers_;
    OpenReceiptJournal journal_;
    std::set<std::string> reported_;  // problems logged already; each is logged once
    std::string settling_;            // the unsettled sale last asked about
    std::set<std::string> settlingNotes_;  // what was said about it
    std::string ownSale_;             // an unsettled sale of this run, not found at start
    bool recordUnwritable_ = false;   // the last attempt to write the sale's record failed
    std::chrono::nanoseconds nextFileDue_{0};  // time until a young file comes of age, 0 for none
};

}  // namespace vrk
