// The status log: messages split into lines.
#include "status_log.h"

#include "texts.h"

namespace vrk {

void StatusLog::vrkDurumBilgisi(std::string_view message, LogLine where)
{
    const auto lines = SplitLines(message);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0 && where == LogLine::ReplaceLast)
            sink_.ReplaceLastLine(lines[i]);
        else
            sink_.AppendLine(lines[i]);
    }
}

}  // namespace vrk
