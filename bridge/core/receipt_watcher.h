// The folder watcher: once a tick, every receipt file in vrk/ becomes a sale
// receipt on the register and is filed with its verdict into vrk/onay/ or
// vrk/red/. A file is never sold twice and never lost: the outcome of a sale
// is recorded durably before the file is filed, and a sale left unsettled by a
// crash is settled by asking the register, not by selling again.
#pragma once

#include <cstdint>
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
    // A file changed less than this many seconds ago may still be being written.
    static constexpr int64_t kMinimumFileAge = 2;
    // No receipt file comes near this; a larger file is left where it is.
    static constexpr int64_t kLargestReceiptFile = 1 << 20;

    ReceiptWatcher(RegisterOperations& ops, BridgeView& view, BridgeClock& clock, const std::string& programFolder,
                   NumberFormat numbers);

    // The watcher's work of one tick: connect when not connected; once
    // connected, void a receipt left open, settle an unsettled sale, then take
    // the files in turn.
    void Pass();

    const std::string& receiptFolder() const { return receiptFolder_; }

private:
    struct FileResult {
        bool processed = false;  // counts as the last file processed
        bool failed = false;     // its sale failed (HataVar)
        bool stop = false;       // no further file in this tick
    };

    FileResult ProcessFile(const fs::FolderEntry& entry);
    bool SellReceipt(const ReceiptFile& receipt);  // HataVar
    bool PaidOnTheRegister();
    bool SettleOpenReceipt();
    bool FileAgain(const std::string& fileName, bool approved);
    bool File(const std::string& fileName, IniText& ini, bool approved, bool clearJournal);
    void ReportOnce(const std::string& text);

    RegisterOperations& ops_;
    BridgeView& view_;
    BridgeClock& clock_;
    std::string receiptFolder_;
    NumberFormat numbers_;
    OpenReceiptJournal journal_;
    std::set<std::string> reported_;  // problems logged already; each is logged once
    std::string askedAbout_;          // the unsettled sale last asked about
    std::string lastUnsettledNote_;
};

}  // namespace vrk
