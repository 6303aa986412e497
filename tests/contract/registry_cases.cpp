/*
 * Lists the registry scenarios and the seeding of the fake. Each scenario only calls Trace's Open,
 * Query and Set, and the backends are judged by comparing the resulting text, so failures matter
 * as much as successes. The scenarios cover reads into buffers of several sizes, strings set with
 * and without their zero, names in any case, the rights of each handle, a key the user may only
 * read, and the predefined roots.
 */
#include "tests/contract/registry_cases.h"

#include <iterator>

namespace pache::contract {

const RegistryCase kRegistryCases[] = {
    {"strings, numbers and missing values",
     [](Trace& t) {
       RegKey key = t.Open(HKEY_LOCAL_MACHINE, kGame, KEY_ALL_ACCESS);
       // "1.02" with its zero needs 5 bytes, so 4 and 3 are too small; "Raw" (4 bytes) and the
       // DWORD fit 4 but not 3. The empty name reads the default value.
       for (const char* name : {"Version", "Raw", "Empty", "Number", "", "Missing"}) {
         t.Query(key, name, 512);
         t.Query(key, name, 4);
         t.Query(key, name, 3);
       }
     }},
    {"strings written with and without their zero",
     [](Trace& t) {
       RegKey key = t.Open(HKEY_LOCAL_MACHINE, kGame, KEY_ALL_ACCESS);
       // The count of 4 leaves out the zero that the buffer holds.
       t.Set(key, "Version", REG_SZ, std::string("1.10\0", 5), 4);
       t.Query(key, "Version", 512);
       // Only the first 4 bytes are stored, so the X is dropped.
       t.Set(key, "Version", REG_SZ, "1.11X", 4);
       t.Query(key, "Version", 512);
       // A string of no bytes.
       t.Set(key, "Version", REG_SZ, std::string("\0", 1), 0);
       t.Query(key, "Version", 512);
       // The value "Number" becomes a string and is read back as "number", which tests
       // case-insensitive value names.
       t.Set(key, "Number", REG_SZ, std::string("\x83\x51\x81\x5B\x83\x80\0", 7), 6);
       t.Query(key, "number", 512);
       // Set creates a value that does not exist yet.
       t.Set(key, "New", REG_DWORD, std::string("\x01\x02\x03\x04", 4), 4);
       t.Query(key, "New", 512);
     }},
    {"keys by any case, missing keys, created keys",
     [](Trace& t) {
       // The key path is given in another case.
       RegKey key = t.Open(HKEY_LOCAL_MACHINE, "software\\MAKER\\game", KEY_READ);
       t.Query(key, "VERSION", 512);
       // The key Other does not exist, so this open fails and returns 0.
       t.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Other", KEY_ALL_ACCESS);
       RegKey created = t.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Other\\Deeper", KEY_ALL_ACCESS, true);
       t.Query(created, "Version", 512);
       t.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Other\\Deeper", KEY_READ);
       // Creating an existing key opens it, and its values are kept.
       RegKey again = t.Open(HKEY_LOCAL_MACHINE, kGame, KEY_ALL_ACCESS, true);
       t.Query(again, "Version", 512);
     }},
    {"a handle holds only the rights it was opened with",
     [](Trace& t) {
       RegKey reading = t.Open(HKEY_LOCAL_MACHINE, kGame, KEY_READ);
       // Writing through a handle opened only for reading.
       t.Set(reading, "Version", REG_SZ, std::string("9.99\0", 5), 4);
       constexpr std::uint32_t kSetValueOnly = 0x0002;  // KEY_SET_VALUE
       RegKey writing = t.Open(HKEY_LOCAL_MACHINE, kGame, kSetValueOnly);
       // Reading through a handle opened only to set values.
       t.Query(writing, "Version", 512);
       t.Query(reading, "Version", 512);
     }},
    {"a key the user may only read",
     [](Trace& t) {
       // The key the user may only read is opened and created with all access, then read and
       // written through a read handle.
       t.Open(HKEY_CURRENT_USER, "Software\\Locked", KEY_ALL_ACCESS);
       t.Open(HKEY_CURRENT_USER, "Software\\Locked", KEY_ALL_ACCESS, true);
       RegKey key = t.Open(HKEY_CURRENT_USER, "Software\\Locked", KEY_READ);
       t.Query(key, "Data", 512);
       t.Set(key, "Data", REG_SZ, std::string("new\0", 4), 3);
       t.Query(key, "Data", 512);
     }},
    {"roots",
     [](Trace& t) {
       // An empty subkey on a root, and a query made directly on the root handle.
       t.Open(HKEY_LOCAL_MACHINE, "", KEY_ALL_ACCESS);
       t.Query(HKEY_LOCAL_MACHINE, "Version", 512);
       // The performance and dynamic-data roots are opened, with and without subkeys.
       t.Open(HKEY_PERFORMANCE_DATA, "", KEY_READ);
       t.Open(HKEY_DYN_DATA, "", KEY_READ);
       t.Open(HKEY_PERFORMANCE_DATA, "Global", KEY_READ);
       t.Open(HKEY_DYN_DATA, "PerfStats", KEY_ALL_ACCESS, true);
     }},
};

void FillFake(FakeRegistry& fake) {
  // The empty name is the key's default value.
  fake.AddString(HKEY_LOCAL_MACHINE, kGame, "", "main");
  fake.AddString(HKEY_LOCAL_MACHINE, kGame, "Version", "1.02");
  // AddValue stores the bytes as given, so "Raw" has no zero, unlike the "Version" string.
  fake.AddValue(HKEY_LOCAL_MACHINE, kGame, "Raw", REG_SZ, "1.02");
  fake.AddValue(HKEY_LOCAL_MACHINE, kGame, "Empty", REG_SZ, "");
  // The bytes 02 01 00 00, read little-endian, are the DWORD 0x102.
  fake.AddValue(HKEY_LOCAL_MACHINE, kGame, "Number", REG_DWORD, std::string("\x02\x01\0\0", 4));
  // The key exists with only read access for the user.
  fake.AddKey(HKEY_CURRENT_USER, "Software\\Locked", KEY_READ);
  fake.AddString(HKEY_CURRENT_USER, "Software\\Locked", "Data", "old");
}

const std::size_t kRegistryCaseCount = std::size(kRegistryCases);

}  // namespace pache::contract
