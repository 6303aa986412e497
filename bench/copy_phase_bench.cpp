// The copy phase without its pauses: the copy worker copying FILES files of
// MB_PER_FILE MB each from a patch folder into the install directory,
// against `cp` of the same files (and `cp --reflink=always` where the file
// system shares extents). The worker makes every file durable (flushed
// before it is renamed into place, the folders flushed before it is done);
// plain `cp` does not, so `cp` followed by `sync` is its floor. Medians of
// five rounds, the contenders taken in turns.
//
// Run: build/bench/copy_phase_bench [FILES [MB_PER_FILE]]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apply/copy_worker.h"
#include "bench/median.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/ui/headless/headless_window_system.h"

namespace {

using pache::bench::Median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The host's threads and memory, without the pauses between lines.
class NoPauses : public pache::linux::LinuxSystem {
 public:
  NoPauses() : LinuxSystem("", [](const char*) { return false; }) {}
  void Sleep(std::uint32_t) override {}
};

// The window system of a run that shows nothing.
std::unique_ptr<pache::linux::LinuxWindowSystem> Quiet() {
  static std::FILE* nowhere = std::fopen("/dev/null", "w");
  return std::make_unique<pache::headless::HeadlessWindowSystem>(
      pache::headless::HeadlessOptions::Quiet(nowhere));
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double TimeShell(const std::string& command) {
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  int megabytes = argc > 2 ? std::atoi(argv[2]) : 1;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/pache-copy-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string prefix = pattern;
  const std::string patch = prefix + "/drive_c/patch";
  const std::string game = prefix + "/drive_c/Game";
  fs::create_directories(patch);
  fs::create_directories(prefix + "/dosdevices");
  fs::create_symlink("../drive_c", prefix + "/dosdevices/c:");

  std::string definition = "<COPY>\r\n";
  std::vector<char> content(static_cast<std::size_t>(megabytes) << 20);
  for (int i = 0; i < files; ++i) {
    for (std::size_t at = 0; at < content.size(); at += 4096) content[at] = static_cast<char>(i + at);
    std::string name = "file" + std::to_string(i) + ".dat";
    std::ofstream(patch + "/" + name, std::ios::binary).write(content.data(), content.size());
    definition += name + "=" + name + "\r\n";
  }
  definition += "<COPY>\r\n";
  std::system("sync");

  auto fresh = [&] {
    fs::remove_all(game);
    fs::create_directories(game);
    std::system("sync");
  };
  auto runWorker = [&] {
    fresh();
    pache::linux::LinuxPlatform machine(prefix, Quiet());
    NoPauses system;
    pache::PatchSession session(
        pache::Platform{machine.files, machine.registry, *machine.windows, system});
    std::strcpy(session.sourceDir, "C:\\patch");
    std::strcpy(session.installDir, "C:\\Game\\");
    session.definitionText.bytes = reinterpret_cast<std::uint8_t*>(definition.data());
    session.definitionText.length = static_cast<std::int32_t>(definition.size());
    auto start = Clock::now();
    pache::CopyWorkerMain(session, session.worker);
    double seconds = Seconds(start);
    if (session.logAdditions.bytes != nullptr) system.Release(session.logAdditions.bytes);
    session.definitionText.bytes = nullptr;
    if (session.tally.copiesFailed != 0) return -1.0;
    return seconds;
  };
  auto runCp = [&](const char* options, bool sync) {
    fresh();
    std::string command = "cp " + std::string(options) + " " + patch + "/. " + game + "/";
    if (sync) command += " && sync -f " + game;
    return TimeShell(command);
  };

  // The median of a few rounds, taken in turns so that all meet the same
  // machine.
  constexpr int kRounds = 5;
  std::vector<double> worker, cp, cpSync, reflink;
  bool hasReflink = true;
  for (int round = 0; round < kRounds; ++round) {
    double w = runWorker();
    if (w < 0) {
      std::fprintf(stderr, "copy_phase_bench: a copy failed\n");
      return 1;
    }
    worker.push_back(w);
    cp.push_back(runCp("-r", false));
    cpSync.push_back(runCp("-r", true));
    double r = hasReflink ? runCp("-r --reflink=always 2>/dev/null", false) : -1;
    if (r < 0) hasReflink = false;
    else reflink.push_back(r);
  }
  fs::remove_all(prefix);

  double gigabytes = static_cast<double>(files) * megabytes / 1024.0;
  std::printf("copy phase: %d files, %.2f GB (medians of %d rounds)\n", files, gigabytes, kRounds);
  std::printf("  copy worker, no pauses   %8.3f s\n", Median(worker));
  std::printf("  cp -r                    %8.3f s\n", Median(cp));
  std::printf("  cp -r, then sync         %8.3f s\n", Median(cpSync));
  if (hasReflink) std::printf("  cp --reflink=always      %8.3f s\n", Median(reflink));
  else std::printf("  cp --reflink=always      not offered by this file system\n");
  std::printf("worker / (cp + sync) = %.2f; worker / cp = %.2f\n", Median(worker) / Median(cpSync),
              Median(worker) / Median(cp));
  return 0;
}
