// How Windows normalises the components of a DOS path, once for every
// spelling of a name (code page 932 bytes, UTF-16); which names it takes
// for devices; and where a path lies against a folder after that
// normalisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pache {

// Normalises `components` (the texts between separators, empty ones
// included) as Windows does below a root: empty and "." components are
// dropped; ".." drops the component before it, and never climbs above the
// root: there it is dropped, or kept when `keepClimbs` (a relative path
// whose start is not known yet); a component followed by a separator loses
// one trailing dot; the path's end loses all its trailing dots and spaces
// (and its last component goes when nothing is left), unless the path ends
// with a separator: Windows trims the end of the text, not the last name.
template <class String>
void NormaliseComponentList(std::vector<String>& components, bool keepClimbs) {
  using Char = typename String::value_type;
  const String dot(1, Char('.'));
  const String dotDot(2, Char('.'));
  const bool endsWithSeparator = components.size() > 1 && components.back().empty();
  std::vector<String> kept;
  std::size_t climbs = 0;  // leading ".." kept
  for (String& component : components) {
    if (component.empty() || component == dot) continue;
    if (component == dotDot) {
      if (kept.size() > climbs) {
        kept.pop_back();
      } else if (keepClimbs) {
        kept.push_back(dotDot);
        ++climbs;
      }
      continue;
    }
    kept.push_back(std::move(component));
  }
  // Every name but the last was followed by a separator; the last one too
  // when the path ends with one.
  std::size_t followed = endsWithSeparator || kept.size() == climbs ? kept.size() : kept.size() - 1;
  for (std::size_t i = climbs; i < followed; ++i)
    if (kept[i].back() == Char('.')) kept[i].pop_back();
  if (!endsWithSeparator && kept.size() > climbs) {
    String& last = kept.back();
    while (!last.empty() && (last.back() == Char('.') || last.back() == Char(' '))) last.pop_back();
    if (last.empty()) kept.pop_back();
  }
  components = std::move(kept);
}

// True when `name` (one component) is a DOS device name: CON, PRN, AUX,
// NUL, COM1 to COM9 or LPT1 to LPT9, in any case, alone or before a dot
// and any extension ("aux.txt", "nul.tar.gz"), blanks before the dot
// included ("con .log"). Windows opens the device for such a name in any
// folder, so no plain file can have it.
template <class String>
bool IsDosDeviceName(const String& name) {
  using Char = typename String::value_type;
  std::size_t end = 0;
  while (end < name.size() && name[end] != Char('.')) ++end;
  while (end > 0 && name[end - 1] == Char(' ')) --end;
  if (end != 3 && end != 4) return false;
  char base[4] = {};
  for (std::size_t i = 0; i < end; ++i) {
    Char c = name[i];
    if (c >= Char('a') && c <= Char('z')) c = static_cast<Char>(c - Char('a') + Char('A'));
    bool plain = (c >= Char('A') && c <= Char('Z')) || (c >= Char('0') && c <= Char('9'));
    if (!plain) return false;
    base[i] = static_cast<char>(c);
  }
  const std::string_view word(base, 3);
  if (end == 3) return word == "CON" || word == "PRN" || word == "AUX" || word == "NUL";
  return (word == "COM" || word == "LPT") && base[3] >= '1' && base[3] <= '9';
}

// Where a DOS path (code page 932 bytes) lies against a folder, both
// normalised as above. Letters compare ignoring case. A symbolic link below
// the folder is not looked at here: what it leads to is the machine's.
enum class PathPlace : std::uint8_t {
  Inside,      // the folder itself, or plain names below it
  Outside,     // "..", a root or another drive leads out of the folder
  DeviceName,  // a name below the folder is a DOS device (IsDosDeviceName)
  Stream,      // a name below the folder holds ":", which names a file's stream
};

PathPlace PlaceInFolder(const char* path, const char* folder);

}  // namespace pache
