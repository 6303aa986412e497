/*
 * Starts a child process that plays a running server. When a sandbox folder is given, the child
 * first mounts a private tmpfs there. It then takes a write lock on byte 0 of
 * serverDirectory/lock, reports the result over one pipe, and waits on another pipe until the
 * destructor closes it. ServerFolderName builds the expected folder name from the prefix folder's
 * device and inode.
 */
#include "tests/linux/server_lock_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pache::test {

ServerLockHolder::ServerLockHolder(const std::string& serverDirectory,
                                   const std::string& sandboxTmp) {
  // ready carries the child's one-byte 'y' or 'n' report. The parent keeps the write end of
  // release, and closing it ends the child's blocking read.
  int ready[2], release[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(release), 0);
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    close(release[1]);
    if (!sandboxTmp.empty() &&
        (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         mount("none", sandboxTmp.c_str(), "tmpfs", 0, "mode=1777") != 0 ||
         std::system(("mkdir -p -m 700 '" + serverDirectory + "'").c_str()) != 0))
      _exit(1);
    int fd = open((serverDirectory + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    char byte = fcntl(fd, F_SETLK, &lock) == 0 && chdir(serverDirectory.c_str()) == 0 ? 'y' : 'n';
    (void)write(ready[1], &byte, 1);
    (void)read(release[0], &byte, 1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char byte = 0;
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y') << serverDirectory;
  close(ready[0]);
  release_ = release[1];
}

ServerLockHolder::~ServerLockHolder() {
  // Closing release_ first gives the child end-of-file, so waitpid does not wait forever.
  close(release_);
  waitpid(child_, nullptr, 0);
}

std::string ServerFolderName(const std::string& prefixDirectory) {
  struct stat st {};
  EXPECT_EQ(stat(prefixDirectory.c_str(), &st), 0);
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return name;
}

}  // namespace pache::test
