// The journal in memory and as JSON lines, and the waits on it.
#include "register_journal.h"

#include <cstring>

namespace kv {
namespace {

// The order of these names must follow the declaration order of JournalEvent, because
// JournalEventName indexes this array by the enumerator's value.
constexpr const char* kEventNames[] = {
    "request", "answer", "unsolicited", "ack", "nack", "busy", "ignored", "host-ack", "host-nack",
    "host-ack-missing", "stray", "raw", "session-forgotten", "write-failed",
};
// The build fails if an event is added to the enum without a name here, or if a name is added
// without an event.
static_assert(sizeof kEventNames / sizeof kEventNames[0] == static_cast<int>(JournalEvent::WriteFailed) + 1);

void AppendJsonString(std::string& out, const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            // Register texts are ISO-8859-9; escape them byte by byte to stay valid JSON.
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

// Two uppercase hex digits per byte, with no separators. n = 0 gives an empty string. For example,
// {0x0A, 0x1B} gives "0A1B".
std::string HexText(const uint8_t* bytes, std::size_t n)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s += kHex[bytes[i] >> 4];
        s += kHex[bytes[i] & 0xF];
    }
    return s;
}

// Only the low 24 bits are shown, as six zero-padded hex digits. The 8-byte buffer holds those six
// and the terminator. For example, 0xFF8E0A gives "FF8E0A" and 0x1000001 gives "000001".
std::string TagText(uint32_t tag)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(tag & 0xFFFFFF));
    return text;
}

// There is no range check, so the event must be one of the declared enumerators.
const char* JournalEventName(JournalEvent event)
{
    return kEventNames[static_cast<int>(event)];
}

// Linear search that returns the first field with that name. A missing field and a field with an
// empty value both give an empty string.
std::string JournalEntry::Field(const std::string& name) const
{
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return {};
}

// Optional keys are left out while they hold their "none" values: -1, 0 for the tag, or empty.
// "seq" and "event" are always present. Data is written in hex unless it is secret.
std::string JournalEntryJson(const JournalEntry& e, const std::string& label)
{
    std::string out = "{";
    if (!label.empty()) {
        out += "\"terminal\":";
        AppendJsonString(out, label);
        out += ',';
    }
    out += "\"seq\":" + std::to_string(e.sequence) + ",\"event\":";
    AppendJsonString(out, JournalEventName(e.event));
    if (!e.message.empty()) {
        out += ",\"message\":";
        AppendJsonString(out, e.message);
    }
    if (e.groupTag != 0)
        out += ",\"tag\":\"" + TagText(e.groupTag) + '"';
    if (e.commandType >= 0)
        out += ",\"type\":" + std::to_string(e.commandType);
    if (e.pon >= 0)
        out += ",\"pon\":" + std::to_string(e.pon);
    if (!e.responseCode.empty()) {
        out += ",\"code\":";
        AppendJsonString(out, e.responseCode);
    }
    if (e.errorCode >= 0)
        out += ",\"error\":" + std::to_string(e.errorCode);
    if (!e.fields.empty()) {
        out += ",\"fields\":{";
        bool first = true;
        for (const auto& [key, value] : e.fields) {
            if (!first)
                out += ',';
            first = false;
            AppendJsonString(out, key);
            out += ':';
            AppendJsonString(out, value);
        }
        out += '}';
    }
    if (!e.data.empty()) {
        out += ",\"data\":";
        AppendJsonString(out, e.secret ? "***" : HexText(e.data));
    }
    out += '}';
    return out;
}

// Only a file that WriteTo opened itself is closed; standard output is left open.
RegisterJournal::~RegisterJournal()
{
    if (file_ && ownsFile_)
        std::fclose(file_);
}

// Any file opened earlier is closed first. An empty path just stops the writing, and "-" uses
// stdout without taking ownership of it. The file is opened for appending, so runs add to an
// existing journal. When opening fails, writing stays off but the new label is kept.
bool RegisterJournal::WriteTo(const std::string& path, const std::string& label, std::string& error)
{
    std::lock_guard lock(mutex_);
    label_ = label;
    if (file_ && ownsFile_)
        std::fclose(file_);
    file_ = nullptr;
    ownsFile_ = false;
    if (path.empty())
        return true;
    if (path == "-") {
        file_ = stdout;
        return true;
    }
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    ownsFile_ = true;
    return true;
}

void RegisterJournal::KeepInMemory(bool keep)
{
    std::lock_guard lock(mutex_);
    inMemory_ = keep;
    // Dropping memory also discards the stored entries, so positions passed as "from" to the waits
    // count from the new, empty list.
    if (!keep)
        entries_.clear();
}

void RegisterJournal::Add(JournalEntry entry)
{
    {
        std::lock_guard lock(mutex_);
        // The sequence number is counted even when the entry is not kept, so numbers never repeat
        // across KeepInMemory changes.
        entry.sequence = ++addedCount_;
        // Writing and flushing under the lock keeps the file's lines in sequence order when
        // several threads add entries.
        if (file_) {
            const std::string line = JournalEntryJson(entry, label_) + "\n";
            std::fwrite(line.data(), 1, line.size(), file_);
            std::fflush(file_);
        }
        // An entry that is not kept gives waiters nothing to find, so no one is woken.
        if (!inMemory_)
            return;
        entries_.push_back(std::move(entry));
    }
    added_.notify_all();
}

std::vector<JournalEntry> RegisterJournal::Entries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

std::size_t RegisterJournal::Size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<JournalEntry> RegisterJournal::WaitFor(const Predicate& match, std::chrono::milliseconds timeout,
                                                     std::size_t from) const
{
    return WaitForNth(match, 1, timeout, from);
}

std::optional<JournalEntry> RegisterJournal::WaitForNth(const Predicate& match, std::size_t n,
                                                        std::chrono::milliseconds timeout, std::size_t from) const
{
    // The predicate runs while the mutex is held, so it must not call back into this journal. The
    // predicate is also checked before any waiting, which means a match that is already stored
    // returns at once. `next` and `seen` survive each wake-up, so each entry is tested only once.
    // For example, with n = 2 and from = 5, the result is the second match at position 5 or later.
    // With n = 0 the count never matches, and the call waits out the time-out and returns nullopt.
    std::unique_lock lock(mutex_);
    std::size_t seen = 0;
    std::size_t next = from;
    std::optional<JournalEntry> found;
    added_.wait_for(lock, timeout, [&] {
        for (; next < entries_.size(); ++next) {
            if (match(entries_[next]) && ++seen == n) {
                found = entries_[next];
                return true;
            }
        }
        return false;
    });
    return found;
}

// An empty message matches entries of any kind for that event.
RegisterJournal::Predicate RegisterJournal::Is(JournalEvent event, std::string message)
{
    return [event, message = std::move(message)](const JournalEntry& e) {
        return e.event == event && (message.empty() || e.message == message);
    };
}

}  // namespace kv
