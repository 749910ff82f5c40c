// The sample receipt file that the button "Random Satış Dosyası Oluştur"
// writes: four items totalling 114, a discount of 14, paid with 100 in cash.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "numbers.h"

namespace vrk {

inline constexpr int kSampleNumberLimit = 9999;  // the file is n.ini, n from 0 to 9998

// The file's text: a byte-order mark and 29 lines, numbers in the user's format.
std::string SampleReceiptText(int n, std::string_view terminal, std::string_view port, const NumberFormat& numbers);

// Writes the sample as n.ini into the receipt folder (created when missing),
// drawing n until a name is free: an existing file is never replaced. The
// path written, or nothing when no file could be written.
std::optional<std::string> WriteSampleReceipt(const std::string& receiptFolder, std::string_view terminal,
                                              std::string_view port, const NumberFormat& numbers,
                                              const std::function<int()>& drawNumber);

}  // namespace vrk
