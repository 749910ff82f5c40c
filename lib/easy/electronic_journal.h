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

// Nothing in the library calls these two (unreferenced.cpp).
// One line into a buffer of the library shared by all callers, which the next
// call overwrites (cut to 255 bytes of whole characters): 0 with *text
// pointing at it, else a failure with *text not written.
int _KV_get_EJ_line(const char* terminal, int32_t lineNo, int32_t mode, char** text);
// Writes the journal's lines between two moments to standard output, a line
// each: 0, or the first failure.
int print_EJ_lines_between_dates(const char* terminal, int32_t mode, const TEJReportDate& from,
                                 const TEJReportDate& to);

}  // namespace kv::easy
