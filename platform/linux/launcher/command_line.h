// The Linux program's command line, a tool's: --help, --version and an
// optional patch folder. (pache.exe reads none, as the system.)
#pragma once

namespace pache::linux {

// Takes the command line before anything else runs. True when the run goes
// on; the working directory is then the patch folder: the one named, else
// the working folder when it holds PACH.suk, else the folder that holds the
// program when that one does (a file manager starts a program in the
// user's home, Explorer in the program's folder), else the working folder
// as it is. False when the program ends now with `exitCode`: 0 after
// --help or --version (printed on standard output), 2 after a usage error
// or a patch folder that cannot be entered (told on standard error).
bool TakeCommandLine(int argc, char** argv, int& exitCode);

}  // namespace pache::linux
