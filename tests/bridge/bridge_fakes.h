// Test doubles of the bridge core: a fake of the twelve library exports with a
// small model of a register's open receipt, a fake clock, a recording log and
// view, and a temporary program folder.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge_clock.h"
#include "bridge_view.h"
#include "fiscal_library.h"
#include "numbers.h"
#include "status_log.h"

namespace vrktest {

// The texts of the library codes the tests meet.
const char* LibraryText(int code);

class FakeFiscalLibrary : public vrk::FiscalLibrary {
public:
    // Every call as "name(arg, ...)", numbers with a dot, a null text as "null".
    std::vector<std::string> calls;
    std::function<void(const std::string& call)> onCall;

    int pairedFromCheck = 1;  // is_device_paired answers 1 from this check on; 0: never
    int nextReceiptId = 4097;
    // Scripted results, taken before the model answers.
    std::deque<int> beginResults, itemResults, adjustmentResults, paymentResults, voidResults;
    struct StatusAnswer {
        int result;
        int32_t statusCode;
    };
    std::deque<StatusAnswer> statusAnswers;  // when empty: 0 with the model's state

    // The model: the register's open receipt.
    bool receiptOpen = false;
    bool closedPaid = false;  // the last receipt was closed by its payments
    int items = 0;
    vrk::Amount total, paid;
    // A receipt's state as a register reports it: 2 opened, 3 items sold, 4
    // partly paid, 5 paid; 1 voided or never opened.
    int32_t ModelState() const;

    std::vector<std::string> CallsNamed(const std::string& name) const;

    int config_add_device(const char* terminal) override;
    int config_add_serial_interface(const char* port) override;
    int start_service() override;
    int is_device_paired(const char* terminal) override;
    int login_cashier(const char* terminal, int cashierId, const char* password) override;
    int begin_sale_receipt(const char* terminal) override;
    int print_receipt_void(const char* terminal) override;
    int print_receipt_product_item(const char* terminal, const char* descr, int plu, double qty, int section,
                                   double price) override;
    int receipt_adjustment_by_section(const char* terminal, const char* descr, int mode, int type, double amount,
                                      int index, int receiptId) override;
    int payment_item(const char* terminal, const char* descr, int paymentType, double amount, int index,
                     int receiptId) override;
    int query_receipt_status(const char* terminal, int receiptId, vrk::ReceiptStatus* status) override;
    const char* strerror(int code) override;

private:
    void Record(const std::string& call);
    int checks_ = 0;
    std::vector<std::string> ports_;
};

class FakeClock : public vrk::BridgeClock {
public:
    static constexpr int64_t kStart = 1715941800;  // 17.05.2024 10:30:00 in the tests' eyes

    std::vector<std::chrono::milliseconds> pauses;
    int eventPumps = 0;
    std::chrono::milliseconds elapsed{0};

    void ProcessEvents() override { ++eventPumps; }
    void Pause(std::chrono::milliseconds d) override
    {
        pauses.push_back(d);
        elapsed += d;
    }
    vrk::LocalTime Now() const override { return {2024, 5, 17, 10, 30, 0}; }
    std::chrono::nanoseconds SinceEpoch() const override { return std::chrono::seconds(kStart) + elapsed; }
    std::chrono::milliseconds Paused(std::chrono::milliseconds each) const;
};

// The log's lines, and what was done to them ("+ line" appended, "= line" replaced).
class RecordingLog : public vrk::StatusLogSink {
public:
    std::vector<std::string> lines;
    std::vector<std::string> history;
    std::function<void(const std::string& line)> onLine;  // runs after the line is in

    void AppendLine(const std::string& line) override;
    void ReplaceLastLine(const std::string& line) override;
    int Count(const std::string& line) const;
    bool Contains(const std::string& line) const { return Count(line) > 0; }
    // The lines from the first that equals first on.
    std::vector<std::string> From(const std::string& first) const;
};

class FakeView : public vrk::BridgeView {
public:
    std::string terminal = "QR0000124707";
    std::string port = "/dev/ttyUSB0";
    vrk::Amount subtotal;
    std::string hint;
    std::vector<std::string> notices;  // balloons of the notification-area icon

    std::string TerminalText() const override { return terminal; }
    std::string PortText() const override { return port; }
    void SetTerminalText(std::string_view t) override { terminal = t; }
    void SetPortText(std::string_view p) override { port = p; }
    void ShowSubtotal(vrk::Amount b) override { subtotal = b; }
    void SetTrayHint(std::string_view h) override { hint = h; }
    void ShowNotice(std::string_view text) override { notices.emplace_back(text); }
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }  // ends with '/'

private:
    std::string path_;
};

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// Sets the file's modification time to seconds since the epoch, or to the nanosecond.
void SetModified(const std::string& path, int64_t unixSeconds);
void SetModified(const std::string& path, std::chrono::nanoseconds sinceEpoch);
std::vector<std::string> FilesIn(const std::string& folder);  // names, sorted; hidden ones too

inline const vrk::NumberFormat kTurkish{",", "."};

}  // namespace vrktest
