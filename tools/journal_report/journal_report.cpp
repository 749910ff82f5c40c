// The journal told as receipts, decoded with the protocol's own payload layouts.
#include "journal_report.h"

#include <charconv>
#include <optional>
#include <vector>

#include <rapidjson/document.h>

#include "answer_layouts.h"
#include "charset.h"
#include "command_layouts.h"
#include "command_table.h"
#include "payload_layout.h"
#include "response_texts.h"

namespace kv {
namespace {

// Sale rows pad the item name to this width and right-align the quantity and price in the columns
// left over from kTextColumn.
constexpr std::size_t kNameColumn = 24;  // the longest item name a register takes
// Every receipt row pads its text part to this many characters, so the amounts that follow line
// up.
constexpr std::size_t kTextColumn = 42;
constexpr std::size_t kAmountColumn = 10;

// Indexed by the payment type number the request carries; Named gives the fallback for numbers
// outside the table.
const char* const kPaymentTypes[] = {"", "cash", "cheque", "card", "ticket", "currency", "currency in TL"};
const char* const kAdjustmentTypes[] = {"",
                                        "discount on the last item",
                                        "discount on the subtotal",
                                        "discount on the subtotal (not printed)",
                                        "surcharge on the last item",
                                        "surcharge on the subtotal",
                                        "surcharge on the subtotal (not printed)"};
// Indexed from 0 by the receipt status that an answer to a state query reports.
const char* const kReceiptStates[] = {"not a receipt of this register", "no such receipt",
                                      "opened, nothing sold yet",     "items sold, not paid",
                                      "payment not completed",        "payment completed"};

// Looks value up with bounds checked on both sides; a negative or too large value, or an entry
// that is an empty string, yields other.
template <std::size_t N>
const char* Named(const char* const (&names)[N], int value, const char* other)
{
    return value >= 0 && static_cast<std::size_t>(value) < N && names[value][0] != '\0' ? names[value] : other;
}

std::string Integer(int64_t v)
{
    return std::to_string(v);
}

// Hundredths as "9.00", "-14.00".
std::string Money(int64_t hundredths)
{
    // Works on the magnitude and puts the sign in front: -1400 gives whole 1400 and cents "0",
    // which is padded to "00", so the result is "-14.00"; 905 gives "9.05".
    const int64_t whole = (hundredths < 0 ? -hundredths : hundredths);
    std::string cents = Integer(whole % 100);
    return (hundredths < 0 ? "-" : "") + Integer(whole / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

// Ten-thousandths as "1", "1.75".
std::string Quantity(int64_t tenThousandths)
{
    std::string text = Integer(tenThousandths / 10000);
    // Adding 10000 and dropping the first digit zero-pads the fraction to four digits: 17500 gives
    // "17500", then "7500", trimmed to "75", so "1.75"; 10000 leaves an empty fraction and gives
    // just "1".
    std::string fraction = Integer(10000 + tenThousandths % 10000).substr(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}

// When the conversion yields nothing, the raw bytes are returned unchanged.
std::string Utf8(const std::string& iso8859_9)
{
    const ConvertedText text = iso8859_9_to_utf8(iso8859_9.c_str());
    return text ? std::string(text.get()) : iso8859_9;
}

// Pads a UTF-8 text with spaces to width characters.
std::string Padded(const std::string& utf8, std::size_t width)
{
    std::size_t characters = 0;
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted, so a two-byte
    // letter counts once; a text already at or past width comes back unpadded.
    for (const char c : utf8)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters >= width ? utf8 : utf8 + std::string(width - characters, ' ');
}

std::optional<std::vector<uint8_t>> FromHex(const std::string& hex)
{
    // Each byte needs two hex digits, so an odd length cannot decode; an empty string gives an
    // empty vector.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, bytes[i], 16);
        // A pair must be consumed in full, because from_chars may stop after a single valid digit.
        if (ec != std::errc() || end != hex.data() + 2 * i + 2)
            return std::nullopt;
    }
    return bytes;
}

// A payload's members by the layout, read back as a JSON object.
class Members {
public:
    // Renders the payload through DecodeLayout as JSON text and parses that text, so members are
    // found by the layout's names; a failed parse leaves a document that is not an object, and
    // every lookup then falls back.
    Members(const PayloadLayout& layout, const std::vector<uint8_t>& payload)
    {
        const std::string text = JsonObjectText([&](JsonWriter& out) { DecodeLayout(layout, payload, out); });
        doc_.Parse(text.c_str(), text.size());
    }
    int64_t Number(const char* member) const
    {
        // Absent members, non-integer values and a document that is not an object all read as 0.
        const auto m = doc_.IsObject() ? doc_.FindMember(member) : doc_.MemberEnd();
        return m != doc_.MemberEnd() && m->value.IsInt() ? m->value.GetInt() : 0;
    }
    std::string Text(const char* member) const
    {
        const auto m = doc_.IsObject() ? doc_.FindMember(member) : doc_.MemberEnd();
        // Strings are taken as ISO-8859-9 and returned as UTF-8; absent or non-string members give
        // an empty text.
        return m != doc_.MemberEnd() && m->value.IsString() ? Utf8(m->value.GetString()) : std::string();
    }

private:
    rapidjson::Document doc_;
};

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A line of a receipt: what, in a column of kTextColumn characters; the
// amount right-aligned after it; a note.
std::string RightAligned(const std::string& ascii, std::size_t width)
{
    // A text that does not fit the width gets one leading space, which keeps it apart from the
    // column before it.
    return ascii.size() < width ? std::string(width - ascii.size(), ' ') + ascii : " " + ascii;
}

std::string Row(const std::string& what, const std::string& amount, const std::string& note = {})
{
    // Rows are indented four spaces; event lines without an amount, such as an opened or voided
    // receipt, use two.
    return "    " + Padded(what, kTextColumn) + RightAligned(amount, kAmountColumn) + (note.empty() ? "" : "   " + note);
}

// The request as a line; empty for commands that only read.
std::string TellRequest(int type, const std::vector<uint8_t>& payload)
{
    // A command with no request layout produces no line, which later lets Close stay silent for
    // it.
    const RequestLayout* row = FindRequestLayout(static_cast<uint32_t>(type));
    if (row == nullptr)
        return {};
    const Members m(row->layout, payload);
    switch (row->type) {
    case CommandType::SellItem:
    case CommandType::VoidItem: {
        // Quantity in ten-thousandths times price in hundredths, rounded to hundredths: 17500 ×
        // 900 = 15750000, plus 5000, divided by 10000 gives 1575, shown as 15.75.
        const int64_t line = (m.Number("qty") * m.Number("price") + 5000) / 10000;
        const std::string figures = Quantity(m.Number("qty")) + " x " + Money(m.Number("price"));
        const bool voided = row->type == CommandType::VoidItem;
        // The name padded to kNameColumn and the figures right-aligned in the remaining 18 columns
        // together fill kTextColumn; a void shows its amount negative.
        const std::string name = Padded((voided ? "void " : "") + m.Text("descr"), kNameColumn);
        return Row(name + RightAligned(figures, kTextColumn - kNameColumn), Money(voided ? -line : line),
                   "section " + Integer(m.Number("section")));
    }
    case CommandType::Payment:
        return Row("payment " + Quoted(m.Text("descr")) + " (" +
                       Named(kPaymentTypes, static_cast<int>(m.Number("type")), "other") + ")",
                   Money(m.Number("amount")));
    case CommandType::ReceiptAdjustment: {
        const int kind = static_cast<int>(m.Number("type"));
        // Types 1 to 3 are the discounts in kAdjustmentTypes and are shown negative; surcharges
        // stay positive.
        const bool discount = kind >= 1 && kind <= 3;
        // In mode 1 the amount is printed as a percentage of amount / 100, so 1000 reads "10 %".
        const std::string amount = m.Number("mode") == 1 ? Integer(m.Number("amount") / 100) + " %"
                                                         : Money(discount ? -m.Number("amount") : m.Number("amount"));
        return Row(std::string(Named(kAdjustmentTypes, kind, "adjustment")) + " " + Quoted(m.Text("descr")), amount);
    }
    case CommandType::VoidReceipt:
        return "  receipt voided";
    case CommandType::Subtotal:
        return "    subtotal";
    case CommandType::OpenReceipt:
        return "  sale receipt opened";
    case CommandType::ReceiptStatus:
        return "  state of receipt id " + Integer(m.Number("receipt id")) + " asked";
    case CommandType::CashierLogin:
        return "  cashier logged in";
    case CommandType::AdminLogin:
        return "  administrator logged in";
    default:
        return {};
    }
}

// What a successful answer adds to its request's line.
std::string TellAnswer(int type, uint32_t dataTag, const std::vector<uint8_t>& data)
{
    const CommandInfo* command = FindCommand(static_cast<uint32_t>(type));
    const AnswerLayout* row = FindAnswerLayout(dataTag);
    // Without a known command, a known answer layout for the tag and some data, the request line
    // stays as it is.
    if (command == nullptr || row == nullptr || data.empty())
        return {};
    const Members m(row->main, data);
    switch (command->type) {
    case CommandType::OpenReceipt: {
        const int64_t id = m.Number("receipt id");
        // The low 12 bits give the receipt number and the next 12 the Z number: id 8195 (0x2003)
        // reads receipt 3 of Z 2.
        return ": receipt " + Integer(id & 0xFFF) + " of Z " + Integer((id >> 12) & 0xFFF) + " (receipt id " +
               Integer(id) + ")";
    }
    case CommandType::Payment:
        // Status 1 closes the receipt; change is added only when it is positive.
        if (m.Number("receipt status") == 1)
            return "   receipt closed" + (m.Number("change") > 0 ? ", change " + Money(m.Number("change")) : "");
        return "   more is due";
    case CommandType::ReceiptStatus: {
        const int state = static_cast<int>(m.Number("receipt status"));
        return ": " + std::string(Named(kReceiptStates, state, "unknown state")) + " (state " + Integer(state) + ")";
    }
    default:
        return {};
    }
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name)
{
    const auto m = object.FindMember(name);
    return m != object.MemberEnd() ? &m->value : nullptr;
}

std::string TextMember(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* v = Member(object, name);
    return v != nullptr && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

}  // namespace

void JournalReport::Add(std::string_view jsonLine)
{
    rapidjson::Document e;
    // A line that is not a JSON object is dropped and leaves the pending request untouched.
    e.Parse(jsonLine.data(), jsonLine.size());
    if (e.HasParseError() || !e.IsObject())
        return;
    const std::string event = TextMember(e, "event");
    const std::string message = TextMember(e, "message");
    const std::string terminal = TextMember(e, "terminal");
    const rapidjson::Value* error = Member(e, "error");
    // A successful answer to a close message is said at once, whatever request is pending.
    if (event == "answer" && message == "close" && error != nullptr && error->IsInt() && error->GetInt() == 0) {
        Say(terminal, "  paired: the session keys are agreed");
        return;
    }
    const rapidjson::Value* typeValue = Member(e, "type");
    // Only command messages with an integer type go further; handshakes, echoes and line events
    // stop here.
    if (message != "command" || typeValue == nullptr || !typeValue->IsInt())
        return;
    const int type = typeValue->GetInt();
    // Missing or malformed hex data decodes as no bytes.
    const auto data = FromHex(TextMember(e, "data")).value_or(std::vector<uint8_t>{});
    if (event == "request") {
        // A new request first closes any unanswered one as "(no answer)", so at most one request
        // is pending at a time.
        Close(" (no answer)");
        pending_ = {true, type, terminal, TellRequest(type, data)};
        return;
    }
    // An answer counts only for the pending request with the same command type; any other answer
    // is ignored.
    if (event != "answer" || !pending_.active || pending_.type != type)
        return;
    const std::string code = TextMember(e, "code");
    if (code != "00") {
        int number = 0;
        // A code that is not a number leaves number at 0 for the message lookup.
        std::from_chars(code.data(), code.data() + code.size(), number);
        // A command that produced no request line gets a generic one here, so its refusal is still
        // shown.
        if (pending_.told.empty())
            pending_.told = "  register command " + Integer(type);
        Close(" refused: " + code + " " + Utf8(std::string(errorMessageMap(number))));
        return;
    }
    uint32_t dataTag = 0;
    if (const rapidjson::Value* fields = Member(e, "fields"); fields != nullptr && fields->IsObject()) {
        const std::string tag = TextMember(*fields, "dataTag");
        // The tag is read as hex; an absent or unparseable tag leaves dataTag at 0.
        std::from_chars(tag.data(), tag.data() + tag.size(), dataTag, 16);
    }
    pending_.told += TellAnswer(type, dataTag, data);
    // When neither the request nor the answer added text, told stays empty and Close says nothing.
    Close({});
}

void JournalReport::Close(const std::string& outcome)
{
    // Clearing active before saying anything makes a second Close do nothing.
    if (!pending_.active)
        return;
    pending_.active = false;
    if (!pending_.told.empty())
        Say(pending_.terminal, pending_.told + outcome);
}

void JournalReport::Say(const std::string& terminal, const std::string& line)
{
    // A heading is written before the first line and whenever the terminal differs from that of
    // the last line said.
    if (terminal != terminal_ || text_.empty()) {
        terminal_ = terminal;
        text_ += "Register " + (terminal.empty() ? std::string("(unnamed)") : terminal) + ":\n";
    }
    text_ += line + "\n";
}

std::string JournalReport::Text() const
{
    // Works on a copy, so reading the text mid-stream does not close the pending request, and a
    // later answer can still complete it.
    JournalReport copy = *this;
    copy.Close(" (no answer)");
    return copy.text_;
}

std::string ReportJournal(std::istream& in)
{
    JournalReport report;
    for (std::string line; std::getline(in, line);)
        report.Add(line);
    return report.Text();
}

}  // namespace kv
