// How Windows normalises the components of a DOS path, once for every
// spelling of a name (code page 932 bytes, UTF-16), and whether a path
// lies within a folder after that normalisation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pache {

// Normalises `components` (the texts between separators, empty ones
// included) as Windows does below a root: empty and "." components are
// dropped; ".." drops the component before it, and never climbs above the
// root: there it is dropped, or kept when `keepClimbs` (a relative path
// whose start is not known yet); an intermediate component loses one
// trailing dot; the last loses all its trailing dots and spaces, and goes
// when nothing is left.
template <class String>
void NormaliseComponentList(std::vector<String>& components, bool keepClimbs) {
  using Char = typename String::value_type;
  const String dot(1, Char('.'));
  const String dotDot(2, Char('.'));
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
  for (std::size_t i = climbs; i + 1 < kept.size(); ++i)
    if (kept[i].back() == Char('.')) kept[i].pop_back();
  if (kept.size() > climbs) {
    String& last = kept.back();
    while (!last.empty() && (last.back() == Char('.') || last.back() == Char(' '))) last.pop_back();
    if (last.empty()) kept.pop_back();
  }
  components = std::move(kept);
}

// True when the DOS path `path` (code page 932 bytes) names `folder` itself
// or something below it, after both are normalised: "..", "." and
// separators cannot lead out of it, and a path on another drive is not in
// it. Letters compare ignoring case. A symbolic link below the folder is
// not looked at: what it leads to is the user's own choice.
bool PathWithin(const char* path, const char* folder);

}  // namespace pache
