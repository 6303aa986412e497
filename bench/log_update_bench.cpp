// The install log update of a log with 100,000 entries against a raw read
// and write of the same bytes with the same flushes: both read the log into
// a fresh block, write the new bytes to a temporary file beside it, flush
// that file, rename it into place and flush the folder. So the ratio shows
// what the update costs beyond moving the bytes crash-safely: the target is
// at most 1.5. Both take their memory from the host's allocator.
//
// Run: build/bench/log_update_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apply/install_log.h"
#include "data/scrambled.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/ui/headless/headless_window_system.h"

namespace {

constexpr int kEntries = 100000;

struct Prefix {
  Prefix() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/pache-log-XXXXXX";
    directory = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    std::filesystem::create_directories(directory + "/drive_c/Game/an");
    std::filesystem::create_directories(directory + "/dosdevices");
    std::filesystem::create_symlink("../drive_c", directory + "/dosdevices/c:");
    for (int i = 0; i < kEntries; ++i)
      stored += "C:\\Game\\data\\voice\\voice" + std::to_string(100000 + i) + ".ogg\n\n";
    stored += "<END>\n\n";
    for (char& byte : stored) byte = static_cast<char>(255 - static_cast<unsigned char>(byte));
    log = directory + "/drive_c/Game/an/CP_Data.suk";
    Restore();
  }
  ~Prefix() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  // The old log, on disk: its flush must not fall into the timed update.
  void Restore() const {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, stored.data(), stored.size()));
    fsync(fd);
    close(fd);
  }
  std::string directory;
  std::string log;
  std::string stored;
};

Prefix& ThePrefix() {
  static Prefix prefix;
  return prefix;
}

// The block of a patch of 20 files.
const std::string kBlock = [] {
  std::string block;
  for (int i = 0; i < 20; ++i) block += "C:\\Game\\data\\patch" + std::to_string(i) + ".dat\n\n";
  block += "<END>\n\n";
  return block + std::string(20 * 256 - block.size(), '\0');
}();

// Reads the log and puts its bytes, and the block's, in place of a file
// beside it as the update replaces the log.
void RawReadWrite(benchmark::State& state) {
  const Prefix& prefix = ThePrefix();
  std::string copy = prefix.log + ".raw";
  std::string temporary = prefix.log + ".raw-new";
  std::string folder = std::filesystem::path(prefix.log).parent_path();
  for (auto _ : state) {
    // A fresh block each time, as a program that reads the file once has.
    std::unique_ptr<char, decltype(&std::free)> buffer(
        static_cast<char*>(std::calloc(1, prefix.stored.size())), &std::free);
    int in = open(prefix.log.c_str(), O_RDONLY);
    ssize_t got = read(in, buffer.get(), prefix.stored.size());
    close(in);
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(out, buffer.get(), static_cast<std::size_t>(got) - 7));
    benchmark::DoNotOptimize(write(out, kBlock.data(), kBlock.size()));
    fsync(out);
    close(out);
    rename(temporary.c_str(), copy.c_str());
    int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    fsync(directory);
    close(directory);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * prefix.stored.size());
}

void UpdateLog(benchmark::State& state) {
  const Prefix& prefix = ThePrefix();
  static std::FILE* nowhere = std::fopen("/dev/null", "w");
  pache::linux::LinuxPlatform machine(
      prefix.directory, std::make_unique<pache::headless::HeadlessWindowSystem>(
                            pache::headless::HeadlessOptions::Quiet(nowhere)));
  pache::linux::LinuxSystem& system = machine.system;
  for (auto _ : state) {
    state.PauseTiming();
    prefix.Restore();
    auto session = std::make_unique<pache::PatchSession>(
        machine.platform());
    std::strcpy(session->installDir, "C:\\Game\\");
    session->logAdditions.bytes = static_cast<std::uint8_t*>(system.Allocate(kBlock.size()));
    session->logAdditions.length = static_cast<std::int32_t>(kBlock.size());
    std::memcpy(session->logAdditions.bytes, kBlock.data(), kBlock.size());
    state.ResumeTiming();

    pache::UpdateInstallLog(*session);

    state.PauseTiming();
    bool complete = session->logAdditions.bytes == nullptr &&
                    std::filesystem::file_size(prefix.log) == prefix.stored.size() - 7 + kBlock.size();
    pache::ReleaseText(*session, session->definitionText);
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("the log was not rewritten");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * prefix.stored.size());
}

BENCHMARK(RawReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(9);
BENCHMARK(UpdateLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(9);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
        cpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, double> cpuTimes;
};

}  // namespace

int main(int argc, char** argv) {
  // The repetitions of the two taken in turns, so that both meet the same
  // machine; flags given on the command line still count.
  std::vector<char*> arguments(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave);
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double raw = reporter.times["RawReadWrite"];
  double update = reporter.times["UpdateLog"];
  if (raw > 0 && update > 0)
    std::printf("log update / raw read+write = %.2f (target: at most 1.5)\n", update / raw);
  for (const char* name : {"UpdateLog", "RawReadWrite"})
    std::printf("%s: median %.2f ms, CPU %.2f ms\n", name, reporter.times[name],
                reporter.cpuTimes[name]);
  return 0;
}
