// What the easy API defines but nothing in the library calls
// (unreferenced.cpp); register_devices_retry is declared with the send
// wrapper in protocol.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KvExternalEasy.h"

namespace kv::easy {

struct device_entry;

// *version points at the JSON command interface's version text; 0, or -1 for
// a null pointer.
int get_external_api_version(const char** version);

// The ISO-8859-15 byte of a code point above 255 that has one (the euro sign,
// Š, š, Ž, ž, Œ, œ, Ÿ); 256 for any other.
int unicode_to_iso8859_15(uint32_t codePoint);

// Converts UTF-8 (sequences of 1 to 6 bytes) into ISO-8859-15: a code point
// below 256 or with a byte above is written as that byte, any other is
// dropped; a stray continuation byte, 0xFE and 0xFF are skipped, a sequence
// with a broken continuation is skipped whole, a sequence cut off by the end
// ends the conversion. Writes a zero after the output and returns the bytes
// written before it; out needs room for length + 1 bytes.
int utf8_to_iso8859_15(char* out, const char* in, std::size_t length);

// Sets the entry's three payment callbacks to NULL (under the mutex).
void clear_payment_callbacks(device_entry& entry);

// One electronic-journal line into a buffer of the library shared by all
// callers, which the next call overwrites (cut to 255 bytes of whole
// characters): 0 with *text pointing at it, else a failure with *text not
// written.
int _KV_get_EJ_line(const char* terminal, int32_t lineNo, int32_t mode, char** text);
// Writes the journal's lines between two moments to standard output, a line
// each: 0, or the first failure.
int print_EJ_lines_between_dates(const char* terminal, int32_t mode, const TEJReportDate& from,
                                 const TEJReportDate& to);

}  // namespace kv::easy
