// The reference of the patch definition format, docs/patch-format.md, built
// into suk for `suk help format`.
#pragma once

namespace pache::suk {

extern const char kPatchFormatReference[];

}  // namespace pache::suk
