// The status log: every message of the bridge goes here, split into lines.
#pragma once

#include <string>
#include <string_view>

namespace vrk {

// Where the lines land: the window's log, or a test's list.
class StatusLogSink {
public:
    virtual ~StatusLogSink() = default;
    virtual void AppendLine(const std::string& line) = 0;
    // On an empty log this appends.
    virtual void ReplaceLastLine(const std::string& line) = 0;
};

// A message goes after the last line, or in its place (a count that goes up,
// an item line that becomes "added").
enum class LogLine { Append, ReplaceLast };

class StatusLog {
public:
    explicit StatusLog(StatusLogSink& sink) : sink_(sink) {}

    // Appends the message's lines (one empty line for an empty message), or
    // puts the message in place of the last line.
    void vrkDurumBilgisi(std::string_view message, LogLine where = LogLine::Append);

private:
    StatusLogSink& sink_;
};

}  // namespace vrk
