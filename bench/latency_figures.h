// Figures of a list of latencies, shared by the benchmarks that run commands
// for a while.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kvbench {

// The value below which the fraction p of the sorted values lies; 0 for none.
inline double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(static_cast<double>(sorted.size()) * p))];
}

}  // namespace kvbench
