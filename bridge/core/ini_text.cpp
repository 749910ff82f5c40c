// Our own ini files: parsing, lookups by case-insensitive name, rewriting with lines kept.
#include "ini_text.h"

#include "texts.h"

namespace vrk {
namespace {

// Parse drops this mark from the front, but Serialize always writes it, so a file read without one
// gains it when written back.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

IniText IniText::Parse(std::string_view bytes)
{
    IniText ini;
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());
    // Only the first line break sets the ending for the whole file: a file whose first line ends
    // in CRLF is written back with CRLF after every line, even lines that used LF.
    const std::size_t firstBreak = bytes.find_first_of("\r\n");
    // A CR that is the very last byte leaves a one-byte substring, so "\r" is chosen.
    if (firstBreak != std::string_view::npos && bytes[firstBreak] == '\r')
        ini.lineEnd_ = bytes.substr(firstBreak, 2) == "\r\n" ? "\r\n" : "\r";
    // Empty input adds no line, so the result has no sections and Serialize writes only the mark.
    if (!bytes.empty())
        for (std::string& line : SplitLines(bytes))
            ini.AddLine(std::move(line));
    return ini;
}

void IniText::AddLine(std::string text)
{
    Line line;
    // Lines before any header keep 0; a header line is given its own new section's number after
    // the push below.
    line.section = sections_.size();
    const std::string_view trimmed = TrimBlanks(text);
    // A header needs '[' first and a ']' anywhere; text after the ']' is dropped from the name. A
    // line such as "[a=b" has no ']' and falls through to the entry test, becoming key "[a".
    if (!trimmed.empty() && trimmed.front() == '[' && trimmed.find(']') != std::string_view::npos) {
        const std::string_view name = trimmed.substr(1, trimmed.find(']') - 1);
        sections_.push_back({std::string(TrimBlanks(name)), lines_.size()});
        line.section = sections_.size();
    } else if (!trimmed.empty() && trimmed.front() != ';' && trimmed.find('=') != std::string_view::npos) {
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c"; lines starting with
        // ';' and lines without '=' stay plain text.
        const std::size_t eq = trimmed.find('=');
        line.isEntry = true;
        line.key = std::string(TrimBlanks(trimmed.substr(0, eq)));
        line.value = std::string(TrimBlanks(trimmed.substr(eq + 1)));
    }
    // The untrimmed text is kept so that Serialize reproduces untouched lines exactly.
    line.text = std::move(text);
    lines_.push_back(std::move(line));
}

std::string IniText::Serialize() const
{
    std::string out(kByteOrderMark);
    // Every line, the last one included, is followed by the line end, so a file that lacked a
    // final break gains one.
    for (const Line& line : lines_) {
        out += line.text;
        out += lineEnd_;
    }
    return out;
}

std::optional<std::size_t> IniText::FindSection(std::string_view name) const
{
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (EqualsAsciiNoCase(sections_[i].name, name))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> IniText::FindEntry(std::size_t section, std::string_view key) const
{
    // A section's entries carry its index + 1; the scan stops at the first line that belongs
    // elsewhere, which is the next header.
    for (std::size_t i = sections_[section].headerLine + 1; i < lines_.size() && lines_[i].section == section + 1; ++i)
        if (lines_[i].isEntry && EqualsAsciiNoCase(lines_[i].key, key))
            return i;
    return std::nullopt;
}

std::optional<std::string> IniText::Value(std::size_t section, std::string_view key) const
{
    const auto entry = FindEntry(section, key);
    if (!entry)
        return std::nullopt;
    return lines_[*entry].value;
}

std::optional<std::string> IniText::Value(std::string_view section, std::string_view key) const
{
    const auto found = FindSection(section);
    if (!found)
        return std::nullopt;
    return Value(*found, key);
}

void IniText::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string text = std::string(key) + "=" + std::string(value);
    auto found = FindSection(section);
    // A missing section goes at the very end, after any trailing blank lines, with the key as its
    // first entry.
    if (!found) {
        AddLine("[" + std::string(section) + "]");
        AddLine(text);
        return;
    }
    if (const auto entry = FindEntry(*found, key)) {
        Line& line = lines_[*entry];
        // The line is rebuilt from the stored trimmed key, so spacing around '=' is lost: "Port =
        // COM1" becomes "Port=COM2".
        line.text = line.key + "=" + std::string(value);
        line.value = std::string(TrimBlanks(value));
        return;
    }
    // After the section's last non-blank line, so blank lines that part it
    // from the next section stay where they are.
    std::size_t at = sections_[*found].headerLine + 1;
    for (std::size_t i = at; i < lines_.size() && lines_[i].section == *found + 1; ++i)
        if (!TrimBlanks(lines_[i].text).empty())
            at = i + 1;
    Line line;
    line.text = text;
    line.isEntry = true;
    line.section = *found + 1;
    line.key = std::string(key);
    line.value = std::string(TrimBlanks(value));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    // Insertion shifts every later line down by one, so each header at or after the insertion
    // point moves with it.
    for (Section& s : sections_)
        if (s.headerLine >= at)
            ++s.headerLine;
}

}  // namespace vrk
