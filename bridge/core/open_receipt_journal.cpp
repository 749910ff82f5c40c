// The durable record of the receipt file whose sale is under way.
#include "open_receipt_journal.h"

#include "file_system.h"
#include "ini_text.h"
#include "numbers.h"

namespace vrk {
namespace {

constexpr std::string_view kSection = "AcikFis";
constexpr std::string_view kFile = "Dosya";
constexpr std::string_view kTerminal = "SeriNo";
constexpr std::string_view kPort = "Port";
constexpr std::string_view kReceiptId = "FisNo";
constexpr std::string_view kPaying = "Odeme";
constexpr std::string_view kVerdict = "Onay";

constexpr char kEscape = '%';
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// A file name as a value of the record: a name may hold what an ini value
// cannot keep (blanks at its ends, line breaks), so such bytes and the escape
// itself are written as %XX.
std::string EncodeName(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == kEscape) {
            out += kEscape;
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string DecodeName(std::string_view value)
{
    const auto hex = [](char c) { return kHexDigits.find(c); };
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == kEscape && i + 2 < value.size() && hex(value[i + 1]) != std::string_view::npos &&
            hex(value[i + 2]) != std::string_view::npos) {
            out += static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace

OpenReceiptJournal::OpenReceiptJournal(std::string receiptFolder) : path_(std::move(receiptFolder) + kFileName) {}

OpenReceiptJournal::Reading OpenReceiptJournal::Read() const
{
    Reading reading;
    if (!fs::FileExists(path_))
        return reading;
    reading.state = State::Unreadable;
    const auto bytes = fs::ReadFile(path_);
    if (!bytes)
        return reading;
    const IniText ini = IniText::Parse(*bytes);
    OpenReceiptRecord& r = reading.record;
    r.fileName = DecodeName(ini.Value(kSection, kFile).value_or(""));
    r.terminal = ini.Value(kSection, kTerminal).value_or("");
    r.port = ini.Value(kSection, kPort).value_or("");
    const auto id = ParseInteger(ini.Value(kSection, kReceiptId).value_or(""));
    const auto verdict = ini.Value(kSection, kVerdict);
    if (r.fileName.empty() || !id || (verdict && *verdict != "0" && *verdict != "1"))
        return reading;
    r.receiptId = *id;
    r.paying = ini.Value(kSection, kPaying).value_or("0") == "1";
    if (verdict)
        r.verdict = *verdict == "1" ? Verdict::Approved : Verdict::Rejected;
    reading.state = State::Held;
    return reading;
}

bool OpenReceiptJournal::Write(const OpenReceiptRecord& record)
{
    IniText ini;
    ini.SetValue(kSection, kFile, EncodeName(record.fileName));
    ini.SetValue(kSection, kTerminal, record.terminal);
    ini.SetValue(kSection, kPort, record.port);
    ini.SetValue(kSection, kReceiptId, FormatInteger(record.receiptId));
    if (record.paying)
        ini.SetValue(kSection, kPaying, "1");
    if (record.verdict)
        ini.SetValue(kSection, kVerdict, *record.verdict == Verdict::Approved ? "1" : "0");
    return fs::WriteFileDurably(path_, ini.Serialize());
}

bool OpenReceiptJournal::WriteBeforeSale(const OpenReceiptRecord& record)
{
    // Replacing a record needs the room for two copies; a new one is written
    // twice to find it.
    const bool replacing = fs::FileExists(path_);
    return Write(record) && (replacing || Write(record));
}

bool OpenReceiptJournal::Clear()
{
    return fs::RemoveFile(path_);
}

}  // namespace vrk
