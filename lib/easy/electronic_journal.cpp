// The electronic journal: its summary, printed extracts, and its lines read
// one by one through a handle that holds a query's line range.
#include "electronic_journal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "easy_context.h"
#include "reply_records.h"
#include "request_dates.h"

namespace kv::easy {
namespace {

// Extract types of the journal report command (12).
enum EjReportType : int32_t { kEjWhole = 1, kEjByZAndReceipt = 2, kEjByDates = 3 };

// Input of kEjReport: an EjReportType, the print mode and the four range values.
struct EjReportIn {
    int32_t type, mode;
    QueryParams params;
};

// EjMoments turns an invalid date or time into -1, so this also refuses a range built from a bad
// moment. As a check of kEjRange and kEjHandle, true marks the input as refused, like the null out
// check beside it.
bool ParamsNegative(const QueryParams& p)
{
    return p.param1 < 0 || p.param2 < 0 || p.param3 < 0 || p.param4 < 0;
}

void PutParams(const QueryParams& p, data_query_args& r)
{
    r.param1 = p.param1;
    r.param2 = p.param2;
    r.param3 = p.param3;
    r.param4 = p.param4;
}

// fill copies type, mode and the four values in that order, and reports false when any value is
// negative.
constexpr Command<EjReportIn, ej_report_args> kEjReport{
    .shape = {.label = "_KV_print_EJ_report", .type = CommandType::EjReport},
    .fill =
        [](const EjReportIn& in, ej_report_args& r) {
            const QueryParams& p = in.params;
            r = {in.type, in.mode, p.param1, p.param2, p.param3, p.param4};
            return !ParamsNegative(p);
        },
};

int _KV_print_EJ_report(const char* terminal, int32_t type, int32_t mode, const QueryParams& params)
{
    return RunCommand(kEjReport, terminal, EjReportIn{type, mode, params});
}

constexpr auto kEjDetails = RecordQuery<TEJDetailsData>("KV_get_ej_detail_report", kQueryEjDetails);

// Shared by kEjRange and kEjHandle: both send the same data query kind and parse the reply as an
// ej_query_reply.
constexpr CommandShape kEjRangeShape{.label = "_KV_get_EJ_query", .type = CommandType::DataQuery,
                                     .reply = ReplyMode::Parsed, .queryKind = kQueryEjReport};

constexpr DataQuery<ej_query_reply, ej_query_reply> kEjRange{
    .shape = kEjRangeShape,
    .checks = {{ParamsNegative}},
    .deliver = CopyWhole<ej_query_reply>,
};

// A new handle's range and mode, and the handle once made.
struct NewHandle {
    int32_t mode;
    // Stays null unless MakeHandle succeeds.
    ej_query_handle* handle = nullptr;
};

// out is the caller's handle pointer: it is only checked for null here and is written by
// OpenHandle.
struct HandleIn {
    QueryParams params;
    ej_query_handle** out;
};

int MakeHandle(const char* terminal, const ej_query_reply& range, NewHandle& made)
{
    auto* handle = static_cast<ej_query_handle*>(std::calloc(1, sizeof(ej_query_handle)));
    if (handle == nullptr) {
        std::puts("calloc null");
        return KV_ERROR_MEMORY;
    }
    handle->next_line = range.begin_line;
    handle->end_line = range.end_line;
    handle->mode = made.mode;
    CopyTerminated(handle->terminal, sizeof handle->terminal, TerminalKey(terminal));
    made.handle = handle;
    return 0;
}

// Refuses a null out and negative range values, then fills only the four values of the request.
constexpr Command<HandleIn, data_query_args, ej_query_reply, NewHandle> kEjHandle{
    .shape = kEjRangeShape,
    .checks = {{[](const HandleIn& in) { return in.out == nullptr; }},
               {[](const HandleIn& in) { return ParamsNegative(in.params); }}},
    .fill =
        [](const HandleIn& in, data_query_args& r) {
            PutParams(in.params, r);
            return true;
        },
    .deliver = MakeHandle,
};

// *handle is written only on success, so on failure the caller's pointer keeps what it held.
int OpenHandle(const char* terminal, int32_t mode, const QueryParams& params, ej_query_handle** handle)
{
    NewHandle made{mode};
    const int result = RunCommand(kEjHandle, terminal, HandleIn{params, handle}, &made);
    if (result == 0)
        *handle = made.handle;
    return result;
}

// Used by FetchEjLine with Send and ReadParsed directly, so it goes through no checks or fill of a
// Command.
constexpr CommandShape kEjLineShape{
    .label = "_KV_get_EJ_line", .type = CommandType::DataQuery, .reply = ReplyMode::Parsed, .queryKind = kQueryEjLine};

}  // namespace

// The values go into param1 to param4 as from-date, to-date, from-time, to-time. A date or time
// that RequestDate or RequestTime gives no value for becomes -1.
QueryParams EjMoments(const TEJReportDate& from, const TEJReportDate& to)
{
    const auto date = [](const TEJReportDate& m) { return RequestDate(m.day, m.month, m.year).value_or(-1); };
    const auto time = [](const TEJReportDate& m) { return RequestTime(m.hour, m.minute).value_or(-1); };
    return {date(from), date(to), time(from), time(to)};
}

// begin and end are written only when the query succeeds.
int _KV_get_EJ_query(const char* terminal, const QueryParams& params, int32_t& begin, int32_t& end)
{
    ej_query_reply range{};
    const int result = RunCommand(kEjRange, terminal, params, &range);
    if (result == 0) {
        begin = range.begin_line;
        end = range.end_line;
    }
    return result;
}

// Builds the request by hand: index kQueryEjLine, param1 the line number and param2 the mode. On
// success text takes over the heap line that ReadParsed allocated.
int FetchEjLine(const char* terminal, int32_t lineNo, int32_t mode, char*& text)
{
    data_query_args request{};
    request.index = kQueryEjLine;
    request.param1 = lineNo;
    request.param2 = mode;
    ReplyText reply(kReplyBufferSize);
    // A value here means Send ended the exchange early; it is returned as the result.
    if (const std::optional<int> early = Send(kEjLineShape, terminal, &request, reply))
        return *early;
    ej_line_reply working{};
    const int parsed = ReadParsed(kEjLineShape, terminal, reply, &working, sizeof working);
    // Frees any text read before the parse failed, so a failed line does not leak.
    if (parsed != 0) {
        std::free(working.line_text);  // a text read beside a missing member
        return parsed;
    }
    // A parse that succeeds but leaves no text is reported as memory that ran out.
    if (working.line_text == nullptr) {
        std::puts("calloc null");
        return KV_ERROR_MEMORY;
    }
    text = working.line_text;
    return 0;
}

}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_get_EJ_detail_report(const char* terminal, TEJDetailsData* details)
{
    return RunCommand(kEjDetails, terminal, QueryParams{}, details);
}

KV_EXPORT int KV_print_EJ_report(const char* terminal, int mode)
{
    return _KV_print_EJ_report(terminal, kEjWhole, mode, QueryParams{});
}

KV_EXPORT int KV_print_EJ_report_between_dates(const char* terminal, int mode, TEJReportDate from, TEJReportDate to)
{
    return _KV_print_EJ_report(terminal, kEjByDates, mode, EjMoments(from, to));
}

KV_EXPORT int KV_print_EJ_report_between_Z_ReceiptNo(const char* terminal, int mode, int first_z, int first_receipt,
                                                     int last_z, int last_receipt)
{
    return _KV_print_EJ_report(terminal, kEjByZAndReceipt, mode, {first_z, first_receipt, last_z, last_receipt});
}

KV_EXPORT int KV_get_EJ_report_handle_between_dates(const char* terminal, int mode, TEJReportDate from,
                                                    TEJReportDate to, ej_query_handle** handle)
{
    return OpenHandle(terminal, mode, EjMoments(from, to), handle);
}

KV_EXPORT int KV_get_EJ_report_handle_between_Z_ReceiptNo(const char* terminal, int mode, int first_z,
                                                          int first_receipt, int last_z, int last_receipt,
                                                          ej_query_handle** handle)
{
    return OpenHandle(terminal, mode, {first_z, first_receipt, last_z, last_receipt}, handle);
}

KV_EXPORT int KV_get_next_EJ_line(ej_query_handle* handle, char** line)
{
    // Nothing is checked before Guarded, so an exception in the pairing check or the fetch is
    // turned into a result code too.
    return Guarded([&]() -> int {
        if (handle == nullptr || line == nullptr)
            return KV_ERROR_GENERIC;
        // The handle is the caller's memory: its terminal is read as at most 13 bytes.
        char terminal[sizeof handle->terminal + 1] = {};
        // The copy is one byte longer than the field and zeroed, so it is terminated even when the
        // caller's field fills all 13 bytes.
        std::memcpy(terminal, handle->terminal, sizeof handle->terminal);
        // Unpaired terminals are refused before the handle is read or moved.
        if (KV_is_device_paired(terminal) == 0)
            return KV_ERROR_DEVICE_NOT_PAIRED;
        const int32_t lineNo = handle->next_line;
        std::printf("BEGINLINE: %d\tENDLINE: %d\n", static_cast<int>(lineNo), static_cast<int>(handle->end_line));
        // Once exhausted, every further call gives a null line and KV_EJ_REPORT_END again.
        if (lineNo >= handle->end_line) {
            *line = nullptr;
            return KV_EJ_REPORT_END;
        }
        // Counted before the request, so a line whose request fails is passed over.
        handle->next_line = lineNo + 1;
        char* text = nullptr;
        const int result = FetchEjLine(terminal, lineNo, handle->mode, text);
        // On failure *line keeps its earlier value.
        if (result == 0)
            *line = text;
        return result;
    });
}

}  // extern "C"
