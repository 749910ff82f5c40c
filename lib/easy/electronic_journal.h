// The electronic journal's line range and line reads, shared by the journal
// exports and the line printer that nothing calls.
#pragma once

#include <cstdint>

#include "KvExternalEasy.h"
#include "command_runner.h"

namespace kv::easy {

// The parameters of a range of two journal moments: date(from), date(to),
// time(from), time(to); -1 for a moment outside the calendar, which the
// fillers refuse.
QueryParams EjMoments(const TEJReportDate& from, const TEJReportDate& to);

// The line range of a query: 0 with begin and end (lines begin to end - 1),
// or the failure (-1 for the register's refusal).
int _KV_get_EJ_query(const char* terminal, const QueryParams& params, int32_t& begin, int32_t& end);

// One journal line, sent without a paired check: 0 with text the reply's
// line, allocated with malloc for the caller; otherwise text is not written.
int FetchEjLine(const char* terminal, int32_t lineNo, int32_t mode, char*& text);

}  // namespace kv::easy
