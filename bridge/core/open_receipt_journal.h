// The record of the one receipt file whose sale is under way, kept durably in
// vrk/ beside the files: written before the register is touched, given the
// receipt id once the register has opened the sale, marked before the first
// payment goes out, given the verdict before the file is filed, removed after.
// While it is held, it says which file's sale is unsettled and under which
// receipt id to ask the register.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vrk {

// A sale's verdict: the file gets Onay=1 and goes into onay/, or Onay=0 and red/.
enum class Verdict { Approved, Rejected };

struct OpenReceiptRecord {
    static constexpr int32_t kNoReceipt = 0;  // the id before the register has opened the sale

    std::string fileName;
    std::string terminal;
    std::string port;
    int32_t receiptId = kNoReceipt;
    // A payment went out: from then on a receipt the register does not hold
    // as paid rejects the file; before, nothing was sold and the file is sold anew.
    bool paying = false;
    std::optional<Verdict> verdict;  // once the sale is over
};

class OpenReceiptJournal {
public:
    static constexpr const char* kFileName = ".acik-fis";  // hidden: not a receipt file

    explicit OpenReceiptJournal(std::string receiptFolder);

    enum class State { None, Held, Unreadable };
    struct Reading {
        State state = State::None;
        OpenReceiptRecord record;
    };
    Reading Read() const;
    bool Write(const OpenReceiptRecord& record);
    // Writes the record of a sale about to open only where it can be written
    // again: the sale rewrites it before its first payment, which needs room
    // for a second copy beside it for a moment. False when there is none.
    bool WriteBeforeSale(const OpenReceiptRecord& record);
    bool Clear();

private:
    std::string path_;
};

}  // namespace vrk
