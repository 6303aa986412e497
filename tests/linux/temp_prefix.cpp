/*
 * Builds and removes a throwaway Wine-style prefix on the host, with small host-file helpers for
 * the Linux backend tests that report failures through gtest. TempPrefix makes a unique folder
 * holding drive_c and, if asked, dosdevices links c: and z:, and deletes the whole tree when
 * destroyed. The two Run helpers fork a child, prepare it (a dropped identity, or a private mount
 * namespace), run the body there and turn the child's exit status into an optional result.
 * WorkingDirectory changes the working directory and restores it on destruction.
 */
#include "tests/linux/temp_prefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pache::test {

namespace {
constexpr uid_t kUnprivileged = 65534;
}

TempPrefix::TempPrefix(bool withDosDevices) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so the pattern falls back to /tmp; mkdtemp replaces the six
  // X's in place inside `pattern`.
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/pache-prefix-XXXXXX";
  char* made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  char resolved[PATH_MAX];
  // realpath stores the canonical path even when the temporary base is reached through a symlink;
  // if it fails, the unresolved pattern is kept.
  directory_ = realpath(pattern.c_str(), resolved) != nullptr ? resolved : pattern;
  // mkdtemp creates the folder with mode 0700; widening it to 0755 lets other users, such as the
  // child of RunUnprivileged, pass through it.
  chmod(directory_.c_str(), 0755);
  MakeHostFolder(directory_ + "/drive_c");
  if (withDosDevices) {
    MakeHostFolder(directory_ + "/dosdevices");
    // c: is a relative link, so it resolves inside dosdevices to the prefix's own drive_c; z:
    // points at the host root.
    LinkDrive('c', "../drive_c");
    LinkDrive('z', "/");
  }
}

TempPrefix::~TempPrefix() {
  std::error_code ignored;
  // Errors are only collected, so cleanup never throws or fails a test from a destructor.
  std::filesystem::remove_all(directory_, ignored);
}

void TempPrefix::LinkDrive(char letter, const std::string& target) const {
  // For 'd' the link is <prefix>/dosdevices/d:, which needs the dosdevices folder that only a
  // prefix built with drive links has.
  std::string link = directory_ + "/dosdevices/" + letter + ":";
  EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

void WriteHostFile(const std::string& path, const std::string& content, mode_t mode) {
  // The file is opened as 0600 and then given `mode` with fchmod, so the final mode is not
  // narrowed by the process umask.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  // A short write counts as failure: the byte count written must equal the content size.
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  fchmod(fd, mode);
  close(fd);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened fails the test but still yields an empty string.
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void MakeHostFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  EXPECT_FALSE(error) << path;
}

std::optional<std::string> DosAttrib(const std::string& path) {
  char value[64];
  // A value longer than the 64-byte buffer makes getxattr fail, so it is reported as absent, like
  // a missing attribute.
  ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
  if (length < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(length));
}

void SetDosAttrib(const std::string& path, const std::string& value) {
  ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0) << path;
}

mode_t HostMode(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  // Masks off the file-type bits and keeps permission, setuid, setgid and sticky bits, e.g. a
  // regular 0644 file gives 0644, not 0100644.
  return info.st_mode & 07777;
}

int CountEntriesStartingWith(const std::string& folder, const std::string& start) {
  int count = 0;
  // rfind(start, 0) can only match at position 0, so this is a prefix test; an empty `start`
  // counts every entry.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind(start, 0) == 0) ++count;
  return count;
}

std::optional<bool> RunUnprivileged(const std::function<bool()>& body) {
  // When not root, the body runs in this process and its result is returned directly, never
  // nothing.
  if (geteuid() != 0) return body();
  pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // Groups are cleared and the gid set before the uid, because after setuid the process can no
    // longer change them; exit code 77 marks a failed setup.
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0)
      _exit(77);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  // A failed wait, a death by signal or exit code 77 gives nothing; otherwise exit 0 gives true
  // and exit 1 false.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 77)
    return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

std::optional<bool> RunWithOwnLockFolders(const std::function<bool()>& body) {
  // unshare and mount need root, so other callers get nothing and the body never runs.
  if (geteuid() != 0) return std::nullopt;
  pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // Making every mount below / private keeps the mounts that follow from showing in the parent's
    // namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(77);
    // No session folder of any user: the lock folders below are the ones.
    struct stat run {};
    // /run/user is covered with an empty tmpfs only when it exists.
    if (stat("/run/user", &run) == 0 && mount("none", "/run/user", "tmpfs", 0, "mode=0755") != 0)
      _exit(77);
    for (uid_t uid : {uid_t{0}, kUnprivileged}) {
      std::string folder = "/tmp/pache-" + std::to_string(uid);
      std::string options = "mode=0700,uid=" + std::to_string(uid) + ",gid=" + std::to_string(uid);
      // Made in the machine's /tmp as the program itself would make it.
      if (mkdir(folder.c_str(), 0700) == 0) (void)chown(folder.c_str(), uid, uid);
      // Each lock folder gets a fresh tmpfs owned by its uid, e.g. options
      // "mode=0700,uid=65534,gid=65534"; the mkdir above only supplies the mount point.
      if (mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) _exit(77);
    }
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 77)
    return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

void GiveToUnprivileged(const std::string& path) {
  if (geteuid() != 0) return;
  // lchown changes symlinks themselves rather than their targets; failures are ignored.
  lchown(path.c_str(), kUnprivileged, kUnprivileged);
  // Only a real folder is walked; a symlink to a folder is handed over but not followed.
  if (std::filesystem::is_directory(path) && !std::filesystem::is_symlink(path))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
      lchown(entry.path().c_str(), kUnprivileged, kUnprivileged);
}

WorkingDirectory::WorkingDirectory(const std::string& path) {
  char buffer[PATH_MAX];
  // If getcwd fails, e.g. for a path longer than PATH_MAX, the destructor returns to / instead.
  previous_ = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
  EXPECT_EQ(chdir(path.c_str()), 0) << path;
}

// The result is ignored because a destructor has no way to report it.
WorkingDirectory::~WorkingDirectory() { (void)chdir(previous_.c_str()); }

}  // namespace pache::test
