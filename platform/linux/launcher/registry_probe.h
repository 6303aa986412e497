// Why a registry value cannot be read as the tool reads it: the walk that
// the host registry makes, repeated read-only, stopping where it fails.
#pragma once

#include <string>

#include "platform/platform.h"

namespace pache::linux {

enum class ProbeOutcome {
  Readable,      // the key opens with full access and the value exists
  NoRoot,        // HKEY_PERFORMANCE_DATA, HKEY_DYN_DATA: in no file of a prefix
  NoPrefix,      // the prefix folder does not exist
  NoHive,        // the hive file is missing
  BadHive,       // the hive file cannot be read or is no registry file
  KeyMissing,    // `missing` names the first subkey that does not exist
  ValueMissing,  // the key exists, the value does not
  HiveReadOnly,  // the value exists, but the hive cannot be written, so the
                 // key refuses full access
};

struct RegistryProbe {
  ProbeOutcome outcome = ProbeOutcome::NoRoot;
  std::string hiveFile;   // host path of the hive the key lives in
  std::string storedKey;  // the key as the hive stores it (UTF-8), redirection applied
  bool redirected = false;  // a 64-bit prefix: the 32-bit view through Wow6432Node
  std::string missing;    // KeyMissing: the first component not found (UTF-8)
};

// Looks up `valueName` under `root`\`subkey` (ANSI texts) in the prefix as a
// 32-bit program opening the key with full access would. Reads only.
RegistryProbe ProbeRegistryValue(const std::string& prefixDirectory, RegKey root,
                                 const char* subkey, const char* valueName);

// The outcome in words: "key not found (...)", "value not found", ...
std::string DescribeProbe(const RegistryProbe& probe);

// The root key's name: "HKEY_LOCAL_MACHINE", or "root N" outside the table.
std::string RootKeyName(RegKey root);

}  // namespace pache::linux
