// A virtual register's journal, told as a shop owner reads receipts: the
// cashier's log-in, each sale receipt with its items, discounts and payments,
// voids, and the states the register reported; refusals with the register's
// text. Handshakes, echoes and line events are left out.
#pragma once

#include <istream>
#include <string>
#include <string_view>

namespace kv {

class JournalReport {
public:
    // One JSON line of the journal; lines that are not journal entries are skipped.
    void Add(std::string_view jsonLine);
    // The report so far, UTF-8, one line per line; a request still without
    // its answer is told as such.
    std::string Text() const;

private:
    struct Pending {
        bool active = false;
        int type = -1;
        std::string terminal;
        std::string told;  // the request as a line, without its outcome
    };
    // Says the pending request, the outcome appended.
    void Close(const std::string& outcome);
    void Say(const std::string& terminal, const std::string& line);

    Pending pending_;
    std::string terminal_;  // the terminal of the last line said
    std::string text_;
};

// Reads every line of the stream into a report.
std::string ReportJournal(std::istream& in);

}  // namespace kv
