// The median of a benchmark's rounds: the middle one, robust against the
// rounds that other work on the machine slowed down.
#pragma once

#include <algorithm>
#include <vector>

namespace pache::bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace pache::bench
