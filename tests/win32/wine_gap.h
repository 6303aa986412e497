// A contract case that Wine itself gets wrong: it is run all the same, and
// its failures are reported as Wine's (a skip naming the reason) rather
// than ours. Once it passes, the mark is out of date and the test fails.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pache::contract {

struct WineGap {
  const char* caseName;
  const char* reason;
};

template <std::size_t N>
const WineGap* FindWineGap(const WineGap (&gaps)[N], const char* caseName) {
  for (const WineGap& gap : gaps) {
    if (std::strcmp(gap.caseName, caseName) == 0) return &gap;
  }
  return nullptr;
}

// Runs `run`; when `gap` is set, its failures become a skip that names the
// gap and quotes what failed.
template <typename Run>
void RunMarkingWineGap(const WineGap* gap, Run run) {
  if (gap == nullptr) {
    run();
    return;
  }
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    run();
  }
  if (results.size() == 0) {
    FAIL() << "marked as Wine's gap but passes: " << gap->reason;
  }
  std::string what;
  for (int i = 0; i < results.size(); ++i) {
    what += std::string("\n  ") + results.GetTestPartResult(i).message();
  }
  GTEST_SKIP() << "Wine's gap: " << gap->reason << what;
}

}  // namespace pache::contract
