/*
 * Reads the program's arguments, prints help or the version when asked, and picks the patch
 * folder, then makes it the working directory so that later code finds PACH.suk through ".". The
 * first of --help, -h, --version or an unknown option ends parsing at once with its exit code.
 * After "--", and for a lone "-", an argument is taken as the folder.
 */
#include "platform/linux/launcher/command_line.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/launcher/prefix_choice.h"

namespace pache::linux {

namespace {

constexpr int kUsageError = 2;

constexpr char kUsage[] = "Usage: pache [PATCH_FOLDER]\n";
constexpr char kHelp[] =
    "Applies the patch in PATCH_FOLDER, the folder that holds PACH.suk and the\n"
    "patch's files, to the product installed in a Wine prefix. Without\n"
    "PATCH_FOLDER: the working folder, or the folder that holds pache when only\n"
    "that one holds PACH.suk.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Environment:\n"
    "  WINEPREFIX  the prefix (unset: the one prefix of yours that holds the product)\n"
    "  PACHE_UI    gtk or headless (unset: gtk when a display is set)\n"
    "  PACHE_MENU  the headless answer to the menu, start or quit (unset: read a line)\n"
    "  PACHE_ACP   the ANSI code page of file names and registry strings (932)\n"
    "\n"
    "The exit code is 0 whatever the run found; 2 for a wrong command line.\n"
    "See pache(1).\n";

int UsageError(const char* what, const char* argument) {
  std::fprintf(stderr, "pache: %s '%s'\n%sTry 'pache --help' for more.\n", what, argument, kUsage);
  return kUsageError;
}

// The folder that holds the running program; empty when the system does
// not tell.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating null, so one byte is kept free for the one written below; a
  // length of 0 or -1 means the path is not known.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  path[length] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return {};
  // "/usr/bin/pache" gives "/usr/bin"; a program at "/pache" has its slash first, and that gives
  // "/" rather than an empty string.
  return slash == path ? "/" : std::string(path, slash);
}

}  // namespace

bool TakeCommandLine(int argc, char** argv, int& exitCode) {
  const char* folder = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (options && std::strcmp(argument, "--") == 0) {
      options = false;
    } else if (options && (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)) {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      exitCode = 0;
      return false;
    } else if (options && std::strcmp(argument, "--version") == 0) {
      std::printf("pache %s\n", PACHE_VERSION);
      exitCode = 0;
      return false;
    } else if (options && argument[0] == '-' && argument[1] != '\0') {
      exitCode = UsageError("unknown option", argument);
      return false;
    } else if (folder != nullptr) {
      exitCode = UsageError("one patch folder only, not also", argument);
      return false;
    } else {
      folder = argument;
    }
  }
  std::string patchFolder;
  if (folder != nullptr) {
    patchFolder = folder;
  } else if (!HoldsDefinition(".")) {
    std::string own = ProgramFolder();
    // Neither the working folder nor the program's folder holds PACH.suk: the run goes on in the
    // working folder as it is, with no chdir.
    if (own.empty() || !HoldsDefinition(own)) return true;
    patchFolder = own;
  } else {
    return true;
  }
  // After this, every relative path, PACH.suk among them, resolves inside the patch folder.
  // Failing to enter it is a usage error, code 2.
  if (chdir(patchFolder.c_str()) == 0) return true;
  std::fprintf(stderr, "pache: cannot enter the patch folder %s: %s\n", patchFolder.c_str(),
               std::strerror(errno));
  exitCode = kUsageError;
  return false;
}

}  // namespace pache::linux
