/*
 * Holds the suk command table and the help and usage text drawn from it. Commands builds the table
 * once, on its first call, as a function-local static. PrintHelp walks it to lay out the command
 * list, and UsageError looks a command up in it by name to print that command's usage line after
 * an error.
 */
#include "tools/commands.h"

#include <cstring>
#include <iostream>

#include "tools/io.h"

namespace pache::suk {

const std::vector<Command>& Commands() {
  // Each entry is a name, a usage, a summary and the function that runs it; a "\n" in a summary
  // starts a continuation line, which PrintHelp indents to the summary column.
  static const std::vector<Command> commands = {
      {"encode", "IN OUT", "scramble a file: every byte b is stored as 255 - b", RunEncode},
      {"decode", "[--utf8] IN OUT",
       "unscramble a file; --utf8 converts its code page 932 text to UTF-8", RunDecode},
      {"build", "IN OUT",
       "make a stored patch definition from UTF-8 text with any line ends:\n"
       "code page 932, CR LF after every line, scrambled",
       RunBuild},
      {"lint", "FILE",
       "report the traps of a patch definition, scrambled or plain, as\n"
       "FILE:LINE:COL: error|warning: message",
       RunLint},
      {"log", "[PATH]",
       "list the entries of an install log, one a line, in UTF-8. PATH names\n"
       "the log or the install directory that holds an\\CP_Data.suk, as a DOS\n"
       "path (C:\\Game) or relative to the Wine prefix (drive_c/Game); without\n"
       "PATH, the install directory that PACH.suk in this folder names",
       RunLog},
      {"plan", "[FOLDER]",
       "show what pache would do, started in FOLDER (this folder when\n"
       "omitted), and change nothing: the prefix and how it was chosen, the\n"
       "install check's verdict, then one line for each folder, copy and\n"
       "registry value, and the install log",
       RunPlan},
  };
  return commands;
}

void PrintHelp() {
  std::cout << "usage: suk COMMAND ARGUMENTS\n"
               "       suk --help\n"
               "       suk help format\n"
               "\n"
               "The patch author's tool: patch definitions and the scrambled files of\n"
               "a patch, over the Wine prefix that pache would use: the one WINEPREFIX\n"
               "names, or when it is unset the one prefix of ~/.wine, Lutris, Steam,\n"
               "Bottles or PlayOnLinux that holds the product PACH.suk names.\n"
               "\n"
               "Commands:\n";
  constexpr std::size_t kSummaryColumn = 24;
  const std::string indent(kSummaryColumn, ' ');
  for (const Command& command : Commands()) {
    std::string head = std::string("  ") + command.name + " " + command.usage;
    // A head that reaches the column puts its summary on the next line, so a summary never touches
    // its usage. "  decode [--utf8] IN OUT" is exactly 24 bytes and goes on its own line, while "
    // encode IN OUT", 14 bytes, is padded with 10 spaces.
    if (head.size() >= kSummaryColumn)
      std::cout << head << '\n' << indent;
    else
      std::cout << head << std::string(kSummaryColumn - head.size(), ' ');
    // Writes the summary byte by byte so that the indent follows each newline inside it, and the
    // continuation lines line up under the first.
    for (const char* at = command.summary; *at != '\0'; ++at) {
      std::cout << *at;
      if (*at == '\n') std::cout << indent;
    }
    std::cout << '\n';
  }
  std::cout << "\n"
               "'suk help format' prints the reference of the patch definition format:\n"
               "its keys, sections, root digits, macros and traps, the version file and\n"
               "the install log.\n"
               "\n"
               "IN and OUT may be \"-\" for standard input and standard output. OUT is\n"
               "replaced only once it has been written whole.\n"
               "\n"
               "Exit status:\n"
               "  0  done; lint found nothing\n"
               "  1  warnings only (lint, decode --utf8, log)\n"
               "  2  errors: lint found an error, or the command line, a file, or the\n"
               "     content was refused\n";
}

int UsageError(const char* commandName, const std::string& message) {
  PrintError(message);
  // The whole table is searched without stopping, and a name that matches no command prints only
  // the message; either way the result is kExitErrors.
  for (const Command& command : Commands()) {
    if (std::strcmp(command.name, commandName) == 0)
      std::cerr << "usage: suk " << command.name << ' ' << command.usage << '\n';
  }
  return kExitErrors;
}

}  // namespace pache::suk
