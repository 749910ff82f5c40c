// Our own ini files: read from UTF-8 bytes (a byte-order mark and CR line
// ends tolerated), names compared without regard to ASCII case, every line
// kept as it stood when a value is changed, written back as UTF-8 with a
// byte-order mark.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk {

class IniText {
public:
    static IniText Parse(std::string_view bytes);

    // The text to write: byte-order mark, the lines, each ended the way the
    // file ended its lines (LF for a new file).
    std::string Serialize() const;

    // The sections in file order, each header as it stands (a name that comes
    // twice is two sections); lookups by name take the first.
    std::size_t SectionCount() const { return sections_.size(); }
    const std::string& SectionName(std::size_t section) const { return sections_[section].name; }
    std::optional<std::size_t> FindSection(std::string_view name) const;

    // A key's value, blanks around it removed; the first of a repeated key.
    std::optional<std::string> Value(std::size_t section, std::string_view key) const;
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Replaces the value in its line, or adds the key after the section's last
    // entry, or adds the section at the end.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line {
        std::string text;
        bool isEntry = false;
        std::size_t section = 0;  // index + 1 of the section it belongs to; 0 before any header
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::size_t headerLine = 0;
    };

    void AddLine(std::string text);
    std::optional<std::size_t> FindEntry(std::size_t section, std::string_view key) const;

    std::vector<Line> lines_;
    std::vector<Section> sections_;
    std::string lineEnd_ = "\n";
};

}  // namespace vrk
