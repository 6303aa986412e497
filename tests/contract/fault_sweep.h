// Faults swept through whole patch runs, over any backend: a clean run
// counts the calls of each kind, then every one of them fails in turn, in a
// fresh run on a fresh machine each time. Whatever fails, nothing is lost:
// the install log is its old self byte for byte or the old entries followed
// by exactly the files that were copied, still hidden; each target is its
// old self or its new one, never torn; and the backend leaves nothing
// behind (an open file, a temporary file) once the run has ended as the
// program ends. Run on the fake (tests/unit/) and on the Linux backend over
// a real prefix (tests/linux/).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/contract/file_system_cases.h"
#include "tests/fake/faulty_platform.h"

namespace pache::contract {

// The calls of the kinds the sweeps fail that one run made.
struct CallCounts {
  int files[kFileCallKinds] = {};
  int allocations = 0;
};
CallCounts CountsOf(FaultyPlatform& platform);

// Arms the faults of one run.
using Arming = std::function<void(FaultyPlatform&)>;

// One backend's machine, empty but for a drive C:, on which the sweep
// installs the product and runs the patch once.
class SweptMachine {
 public:
  virtual ~SweptMachine() = default;
  // The files as the product is installed through them and looked at after
  // the run, and the registry it is registered in.
  virtual Backend& backend() = 0;
  virtual Registry& registry() = 0;
  // Starts the program in C:\patch with the backend inside a FaultyPlatform
  // that `arm` armed, the patch menu answered "start", and lets the run end
  // as the backend's own program ends. The calls that the run made.
  virtual CallCounts Run(const Arming& arm) = 0;
  // What the run left behind that the backend must not: files still open,
  // temporary files; empty when nothing.
  virtual std::string Leftovers() = 0;
};

using MachineMaker = std::function<std::unique_ptr<SweptMachine>()>;

// Each call of the file system, of every kind the core makes, fails once.
void SweepFileCalls(const MachineMaker& make);
// Each allocation fails once.
void SweepAllocations(const MachineMaker& make);

}  // namespace pache::contract
