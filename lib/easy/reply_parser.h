// The reply parser: a command's result code, then the members of its reply in
// the record of its command type (and query kind, for the data query).
#pragma once

#include <cstddef>
#include <optional>

#include "command_table.h"

namespace kv::easy {

// Query kinds of the data query whose replies the parser reads.
enum QueryKind : int {
    kQueryCurrentDailyData = 11,
    kQueryPastDailyData = 12,
    kQueryPluSale = 15,
    kQueryOldDailyData = 16,
    kQueryEjDetails = 17,
    kQueryEjReport = 18,
    kQueryEjLine = 19,
    kQueryActiveCashier = 22,
};

// The size of the record the parser fills for the command type and query kind
// (kind only for the data query; pass -1 otherwise), or nothing when it fills
// none.
std::optional<std::size_t> ReplyRecordSize(CommandType commandType, int queryKind);

// The reply recorder's result when it is not 0 (then *errorText, when given,
// receives a malloc'd copy of the terminal's last message, NULL for a terminal
// that is not configured; the caller frees it). Otherwise the record is filled
// and the result is 0 less one for each member of the command's list that was
// missing or of the wrong JSON type; a member that is not there leaves its
// field as the caller set it. -1 for a reply that is not an object, or a
// record that is NULL or smaller than ReplyRecordSize.
int parse_command_response(const char* terminal, const char* reply, CommandType commandType, int queryKind,
                           void* record, std::size_t recordSize, char** errorText);

}  // namespace kv::easy
