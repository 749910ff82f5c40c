// Terminal and port configuration: the checks the exports share.
#pragma once

namespace kv::easy {

// 0 for a terminal number of 12 characters beginning with "QR" or "QZ"
// (without checkPrefix: any beginning), each a printable ASCII character
// other than a quote or a backslash, as the service registers them;
// otherwise the error line under the export's name and
// KV_ERROR_TERMINAL_NO_NULL, _LENGTH or _FORMAT.
int CheckTerminal(const char* terminal, const char* function, bool checkPrefix = true);

}  // namespace kv::easy
