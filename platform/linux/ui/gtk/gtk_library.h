// GTK 3, opened when the window system is chosen: the library and each
// function of the table in gtk_functions.h.
#pragma once

#include <string>

namespace pache::gtk {

// Opens GTK 3 and fills the table, once per process; later calls answer as
// the first did. False, with the reason in `why` (the loader's own words),
// when the library or one of its functions is missing: GTK must not be
// called then.
bool LoadGtk(std::string& why);

}  // namespace pache::gtk
