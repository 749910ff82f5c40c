// Test doubles of the bridge core.
#include "bridge_fakes.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace vrktest {
namespace {

// Turns a null C string into the text "null", so a call made with a null argument still records
// and compares as ordinary text.
std::string Text(const char* t)
{
    return t != nullptr ? t : "null";
}

// Formats with a dot as the decimal mark and no group separator, so recorded calls read the same
// whatever format the bridge shows to users.
std::string Num(double v)
{
    return vrk::FormatNumber(v, vrk::NumberFormat{".", ""});
}

// The fold adds ", " before every part except the first, so CallText("f", "a", "b") gives "f(a,
// b)" and a call with no parts gives "f()".
template <typename... Parts>
std::string CallText(const std::string& name, const Parts&... parts)
{
    std::string out = name + "(";
    bool first = true;
    ((out += (first ? "" : ", ") + std::string(parts), first = false), ...);
    return out + ")";
}

// Takes the next scripted result if one is queued; otherwise it returns the model's own answer, so
// a test scripts only the first few calls and the model answers the rest.
int Next(std::deque<int>& scripted, int otherwise)
{
    if (scripted.empty())
        return otherwise;
    const int r = scripted.front();
    scripted.pop_front();
    return r;
}

bool HasScript(const std::deque<int>& scripted)
{
    return !scripted.empty();
}

// Result codes the model returns itself. Their texts for -1040, -1041 and -4 come from
// LibraryText.
constexpr int kNoDescription = -1040;
constexpr int kBadSection = -1041;
constexpr int kSequence = -4;
constexpr int kPaidReceipt = -48;

}  // namespace

const char* LibraryText(int code)
{
    // Any code not listed falls to the default text, so strerror never returns null.
    switch (code) {
    case 0: return "OK";
    case 4: return "İşlem devam ediyor";
    case -4: return "İşlem Sıralama Hatası";
    case -9: return "Yazarkasa cevap vermiyor";
    case -1040: return "Ürün açıklaması izin verilen uzunlukta değil";
    case -1041: return "Ürün kısım bilgisi geçersiz";
    case -1060: return "ÖKC eşlenmemiş";
    case -1112: return "Paket gönderilemedi, tekrar deneyiniz";
    default: return "Tanımsız Hata";
    }
}

void FakeFiscalLibrary::Record(const std::string& call)
{
    // The call is stored before onCall runs, so the callback already sees it in calls.
    calls.push_back(call);
    if (onCall)
        onCall(call);
}

std::vector<std::string> FakeFiscalLibrary::CallsNamed(const std::string& name) const
{
    std::vector<std::string> found;
    for (const std::string& c : calls)
        if (c.compare(0, name.size() + 1, name + "(") == 0)
            found.push_back(c);
    return found;
}

int FakeFiscalLibrary::config_add_device(const char* terminal)
{
    Record(CallText("config_add_device", Text(terminal)));
    return 0;
}

int FakeFiscalLibrary::config_add_serial_interface(const char* port)
{
    Record(CallText("config_add_serial_interface", Text(port)));
    // A port already added answers -1031 and is not stored again. Two null ports also count as
    // duplicates, since both are stored as "null".
    if (std::find(ports_.begin(), ports_.end(), Text(port)) != ports_.end())
        return -1031;
    ports_.push_back(Text(port));
    return 0;
}

int FakeFiscalLibrary::start_service()
{
    Record("start_service()");
    return 0;
}

int FakeFiscalLibrary::is_device_paired(const char* terminal)
{
    Record(CallText("is_device_paired", Text(terminal)));
    // Every check counts, even with a null terminal. With pairedFromCheck 3, checks one and two
    // answer 0 and the third and later ones answer 1.
    ++checks_;
    return terminal != nullptr && pairedFromCheck > 0 && checks_ >= pairedFromCheck ? 1 : 0;
}

int FakeFiscalLibrary::login_cashier(const char* terminal, int cashierId, const char* password)
{
    Record(CallText("login_cashier", Text(terminal), vrk::FormatInteger(cashierId), Text(password)));
    return 0;
}

int FakeFiscalLibrary::begin_sale_receipt(const char* terminal)
{
    Record(CallText("begin_sale_receipt", Text(terminal)));
    // A scripted result above zero opens a fresh receipt. Zero or a negative result leaves the
    // model untouched.
    if (HasScript(beginResults)) {
        const int r = Next(beginResults, 0);
        if (r > 0) {
            receiptOpen = true;
            closedPaid = false;
            items = 0;
            total = paid = {};
        }
        return r;
    }
    // Without a script, opening a second receipt is a sequence error. Ids count up from
    // nextReceiptId: 4097, then 4098.
    if (receiptOpen)
        return kSequence;
    receiptOpen = true;
    closedPaid = false;
    items = 0;
    total = paid = {};
    return nextReceiptId++;
}

int FakeFiscalLibrary::print_receipt_void(const char* terminal)
{
    Record(CallText("print_receipt_void", Text(terminal)));
    // A scripted void result is returned without closing the modelled receipt.
    if (HasScript(voidResults))
        return Next(voidResults, 0);
    if (!receiptOpen)
        return kSequence;
    if (paid > vrk::Amount{})
        return kPaidReceipt;
    receiptOpen = false;
    closedPaid = false;
    return 0;
}

int FakeFiscalLibrary::print_receipt_product_item(const char* terminal, const char* descr, int plu, double qty,
                                                  int section, double price)
{
    Record(CallText("print_receipt_product_item", Text(terminal), Text(descr), vrk::FormatInteger(plu), Num(qty),
                    vrk::FormatInteger(section), Num(price)));
    // The description and section checks run before the script is read, so these rejections
    // consume no scripted item result. size() counts bytes, so each multi-byte UTF-8 letter uses
    // more than one of the 24.
    if (descr == nullptr || std::string(descr).size() > 24)
        return kNoDescription;
    if (section < 1 || section > 8)
        return kBadSection;
    const int r = Next(itemResults, receiptOpen ? 0 : kSequence);
    if (r == 0) {
        ++items;
        // The line amount is added to total. Payments are later compared with it to decide when
        // the receipt closes.
        total += vrk::LineAmount(qty, price);
    }
    return r;
}

int FakeFiscalLibrary::receipt_adjustment_by_section(const char* terminal, const char* descr, int mode, int type,
                                                     double amount, int index, int receiptId)
{
    Record(CallText("receipt_adjustment_by_section", Text(terminal), Text(descr), vrk::FormatInteger(mode),
                    vrk::FormatInteger(type), Num(amount), vrk::FormatInteger(index), vrk::FormatInteger(receiptId)));
    if (descr == nullptr)
        return kNoDescription;
    // Adjustments need an open receipt that already has an item. A successful adjustment lowers
    // total by the amount.
    const int r = Next(adjustmentResults, receiptOpen && items > 0 ? 0 : kSequence);
    if (r == 0)
        total -= vrk::Amount::FromDouble(amount);
    return r;
}

int FakeFiscalLibrary::payment_item(const char* terminal, const char* descr, int paymentType, double amount, int index,
                                    int receiptId)
{
    Record(CallText("payment_item", Text(terminal), Text(descr), vrk::FormatInteger(paymentType), Num(amount),
                    vrk::FormatInteger(index), vrk::FormatInteger(receiptId)));
    if (descr == nullptr)
        return kNoDescription;
    const int r = Next(paymentResults, receiptOpen && items > 0 ? 0 : kSequence);
    if (r == 0 && receiptOpen) {
        paid += vrk::Amount::FromDouble(amount);
        // Payments add up until they reach total. With a total of 10.00, paying 4 leaves state 4,
        // and paying 6 more closes the receipt as paid, giving state 5.
        if (paid >= total) {
            receiptOpen = false;
            closedPaid = true;
        }
    }
    return r;
}

int FakeFiscalLibrary::query_receipt_status(const char* terminal, int receiptId, vrk::ReceiptStatus* status)
{
    Record(CallText("query_receipt_status", Text(terminal), vrk::FormatInteger(receiptId)));
    // With no scripted answer, the query succeeds and reports ModelState(). status is written only
    // when the result is 0.
    StatusAnswer answer{0, ModelState()};
    if (!statusAnswers.empty()) {
        answer = statusAnswers.front();
        statusAnswers.pop_front();
    }
    if (answer.result == 0) {
        status->status_code = answer.statusCode;
        status->descr = answer.statusCode == 5 ? "Ödeme tamamlandı" : answer.statusCode == 4 ? "Ödeme tamamlanmadı" : "";
    }
    return answer.result;
}

int32_t FakeFiscalLibrary::ModelState() const
{
    if (receiptOpen)
        return paid > vrk::Amount{} ? 4 : items > 0 ? 3 : 2;
    return closedPaid ? 5 : 1;
}

const char* FakeFiscalLibrary::strerror(int code)
{
    return LibraryText(code);
}

std::chrono::milliseconds FakeClock::Paused(std::chrono::milliseconds each) const
{
    // Only pauses of exactly that length count. With pauses {100, 100, 250} ms, Paused(100 ms) is
    // 200 ms.
    return std::chrono::milliseconds(each.count() * std::count(pauses.begin(), pauses.end(), each));
}

void RecordingLog::AppendLine(const std::string& line)
{
    lines.push_back(line);
    history.push_back("+ " + line);
    if (onLine)
        onLine(line);
}

void RecordingLog::ReplaceLastLine(const std::string& line)
{
    // On an empty log the replacement is appended, yet history still marks it "=".
    if (lines.empty())
        lines.push_back(line);
    else
        lines.back() = line;
    history.push_back("= " + line);
    if (onLine)
        onLine(line);
}

int RecordingLog::Count(const std::string& line) const
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

std::vector<std::string> RecordingLog::From(const std::string& first) const
{
    // If no line equals first, find returns end and the result is empty.
    const auto it = std::find(lines.begin(), lines.end(), first);
    return std::vector<std::string>(it, lines.end());
}

TempFolder::TempFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the XXXXXX in the string's
    // own buffer, so pattern then holds the created path.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vrk-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
}

TempFolder::~TempFolder()
{
    // Removal errors are swallowed, so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadText(const std::string& path)
{
    // A file that cannot be opened yields empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream truncates the file and closes at the end of the statement, so the text
    // is on disk when WriteText returns.
    std::ofstream(path, std::ios::binary) << text;
}

void SetModified(const std::string& path, int64_t unixSeconds)
{
    SetModified(path, std::chrono::seconds(unixSeconds));
}

void SetModified(const std::string& path, std::chrono::nanoseconds sinceEpoch)
{
    // Flooring keeps the nanosecond part between 0 and 999999999. For -1.5 s it gives tv_sec -2
    // and tv_nsec 500000000.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const timespec t{static_cast<time_t>(seconds.count()), static_cast<long>((sinceEpoch - seconds).count())};
    // Access time and modification time are both set to the same instant.
    const timespec times[2] = {t, t};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // The error_code form makes a missing folder give an empty list instead of throwing.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    // Sorting removes any dependence on the order in which directory entries come back.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vrktest
