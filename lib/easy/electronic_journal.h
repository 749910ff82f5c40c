// The electronic journal's line range and line reads, shared by the journal
// exports and the line printer that nothing calls.
#pragma once

#include <cstdint>

#include "KvExternalEasy.h"
#include "command_runner.h"

namespace kv::easy {

// The journal moment of a record as its request date and time; -1 for one
// outside the calendar, which the fillers refuse.
int32_t EjRequestDate(const TEJReportDate& moment);
int32_t EjRequestTime(const TEJReportDate& moment);

// The line range of a query: 0 with begin and end (lines begin to end - 1),
// or the failure (-1 for the register's refusal).
int _KV_get_EJ_query(const char* terminal, const QueryParams& params, int32_t& begin, int32_t& end);

// One journal line, sent without a paired check: 0 with text the reply's
// line, allocated with malloc for the caller; otherwise text is not written.
int FetchEjLine(const char* terminal, int32_t lineNo, int32_t mode, char*& text);

}  // namespace kv::easy
