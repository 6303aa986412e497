// Two whole processes against each other: runs the two commands in turns,
// RUNS times each, with no input and their output thrown away, and prints
// the median wall time (from fork to the end of the wait) and CPU time
// (user and system, from the wait) of each, and their ratio. For the
// command it also prints the median wall time to its first output byte:
// for a run that prints a prompt and then pauses on purpose, the time to
// the prompt.
//
// Run: build/bench/process_bench RUNS -- COMMAND... -- BASELINE...
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/median.h"

namespace {

using pache::bench::Median;

struct Sample {
  double wallMs = 0;
  double firstOutputMs = 0;  // -1 when nothing was printed
  double cpuMs = 0;
};

double Milliseconds(const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; }

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool RunOnce(char** command, Sample& sample) {
  int output[2];
  if (pipe(output) != 0) return false;
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(output[1], 1);
    dup2(null, 2);
    close(output[0]);
    close(output[1]);
    execvp(command[0], command);
    _exit(127);
  }
  close(output[1]);
  // The commands measured start no helpers that keep the pipe open.
  sample.firstOutputMs = -1;
  char buffer[4096];
  for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    if (sample.firstOutputMs < 0) sample.firstOutputMs = Since(start);
  }
  close(output[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  sample.wallMs = Since(start);
  sample.cpuMs = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 0;
  std::vector<char*> commands[2];
  int which = -1;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0 && which < 1) ++which;
    else if (which >= 0) commands[which].push_back(argv[i]);
  }
  if (runs < 1 || commands[0].empty() || commands[1].empty()) {
    std::fprintf(stderr, "usage: process_bench RUNS -- COMMAND... -- BASELINE...\n");
    return 2;
  }
  std::vector<double> wall[2], cpu[2], firstOutput;
  for (int run = 0; run < runs; ++run) {
    for (int side = 0; side < 2; ++side) {
      std::vector<char*> command = commands[side];
      command.push_back(nullptr);
      Sample sample;
      if (!RunOnce(command.data(), sample)) {
        std::fprintf(stderr, "process_bench: %s failed\n", command[0]);
        return 1;
      }
      wall[side].push_back(sample.wallMs);
      if (side == 0) firstOutput.push_back(sample.firstOutputMs);
      cpu[side].push_back(sample.cpuMs);
    }
  }
  const char* names[2] = {"command", "baseline"};
  for (int side = 0; side < 2; ++side)
    std::printf("%s: median %.2f ms wall, %.2f ms CPU (%d runs)\n", names[side], Median(wall[side]),
                Median(cpu[side]), runs);
  std::printf("command / baseline = %.2f (wall)\n", Median(wall[0]) / Median(wall[1]));
  if (Median(firstOutput) >= 0)
    std::printf("command to its first output: median %.2f ms wall; / baseline = %.2f\n",
                Median(firstOutput), Median(firstOutput) / Median(wall[1]));
  return 0;
}
