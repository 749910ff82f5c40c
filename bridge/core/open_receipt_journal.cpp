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
    r.fileName = ini.Value(kSection, kFile).value_or("");
    r.terminal = ini.Value(kSection, kTerminal).value_or("");
    r.port = ini.Value(kSection, kPort).value_or("");
    const auto id = ParseInteger(ini.Value(kSection, kReceiptId).value_or(""));
    const auto verdict = ini.Value(kSection, kVerdict);
    if (r.fileName.empty() || !id || (verdict && *verdict != "0" && *verdict != "1"))
        return reading;
    r.receiptId = *id;
    r.paying = ini.Value(kSection, kPaying).value_or("0") == "1";
    if (verdict)
        r.approved = *verdict == "1";
    reading.state = State::Held;
    return reading;
}

bool OpenReceiptJournal::Write(const OpenReceiptRecord& record)
{
    IniText ini;
    ini.SetValue(kSection, kFile, record.fileName);
    ini.SetValue(kSection, kTerminal, record.terminal);
    ini.SetValue(kSection, kPort, record.port);
    ini.SetValue(kSection, kReceiptId, FormatInteger(record.receiptId));
    if (record.paying)
        ini.SetValue(kSection, kPaying, "1");
    if (record.approved)
        ini.SetValue(kSection, kVerdict, *record.approved ? "1" : "0");
    return fs::WriteFileDurably(path_, ini.Serialize());
}

bool OpenReceiptJournal::Clear()
{
    return fs::RemoveFile(path_);
}

}  // namespace vrk
