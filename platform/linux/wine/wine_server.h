// Finding out whether a wineserver runs for a prefix, as Wine's own client
// does: the server works in a folder named server-<dev>-<ino> (the prefix
// folder's device and inode in lowercase hex) and holds a write lock on byte
// 0 of the file "lock" there for as long as it lives. Wine builds keep that
// folder in different places:
//   upstream Wine   /tmp/.wine-<uid>/server-<dev>-<ino>
//   Debian's Wine   <tmp>/<name>/server-<dev>-<ino>, where <tmp> is $TMPDIR or
//                   /tmp of whoever started the server and <name> (a private
//                   folder "wine-XXXXXX") is the content of <prefix>/wineserver
//   Android         <prefix>/.wineserver/server-<dev>-<ino>
//   any other       the working folder of a process that runs
// so each of them is asked. A server in a sandbox with a /tmp of its own
// (Flatpak builds of Wine front-ends) keeps its folder where no path outside
// names it: each process of the owner is looked at through its own
// /proc/<pid>/cwd and /proc/<pid>/root. Only a folder of the prefix's owner,
// below a folder of the owner, counts.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pache::linux {

// Where to look: the temporary folders a server folder may hang below, and
// the process table whose working folders are scanned.
struct WineServerPlaces {
  std::vector<std::string> tmpFolders;
  std::string processTable;
};

// /tmp and $TMPDIR; /proc.
WineServerPlaces SystemWineServerPlaces();

// The folder of a wineserver that runs for the prefix, as a path to tell the
// user; empty when none runs (or the prefix folder does not exist).
std::string RunningWineServerFolder(const std::string& prefixDirectory,
                                    const WineServerPlaces& places = SystemWineServerPlaces());

// True when a wineserver runs for the prefix: the tool then must not write
// its hive files.
bool WineServerRunning(const std::string& prefixDirectory);

// True when a server lives in `serverDirectory`: a folder of `owner` (Wine
// serves only a prefix of the user it runs as, from a folder of that user)
// whose lock a process holds; where the file system has no locks, whose
// socket answers. Never blocks.
bool WineServerRunningIn(const std::string& serverDirectory, uid_t owner);

}  // namespace pache::linux
