/*
 * Builds one program copy's fakes around its own process; the fault wrappers are made last because
 * they wrap the finished fakes.
 */
#include "tests/fake/fake_platform.h"

namespace pache {

FakePlatform::FakePlatform()
    : ownDesktop_(std::make_unique<FakeDesktop>()),
      desktop(*ownDesktop_),
      files(&process),
      registry(&process),
      windows(process, desktop),
      system(process, desktop),
      faults(Platform{files, registry, windows, system}) {}

FakePlatform::FakePlatform(FakeDesktop& shared)
    : desktop(shared),
      files(&process),
      registry(&process),
      windows(process, desktop),
      system(process, desktop),
      faults(Platform{files, registry, windows, system}) {}

FakePlatform::~FakePlatform() { EndProcess(); }

// End comes first so every started thread stops at its next gated call; the wait then returns, and
// the destructor can free the fakes.
void FakePlatform::EndProcess() {
  process.End();
  windows.Shutdown();
  process.WaitForThreads();
}

void FakePlatform::WaitForThreads() { windows.WaitForThreads(); }

}  // namespace pache
