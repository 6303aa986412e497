#include "platform/linux/ui/gtk/gtk_library.h"

#include <dlfcn.h>

#include "platform/linux/ui/gtk/gtk_functions.h"

namespace pache::gtk {

namespace {

// GTK 3's soname: its libraries under it (GLib, GDK, Pango, cairo) are
// reached through it, as its own dependencies.
constexpr char kGtkLibrary[] = "libgtk-3.so.0";

std::string Open() {
  void* library = dlopen(kGtkLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    return error != nullptr ? error : kGtkLibrary;
  }
  // Resolved in full before any pointer is set: a table filled in part is
  // never left behind.
  struct Resolved {
#define PACHE_GTK_SLOT(name) decltype(&::name) name = nullptr;
    PACHE_GTK_FUNCTIONS(PACHE_GTK_SLOT)
    PACHE_GTK_X11_FUNCTIONS(PACHE_GTK_SLOT)
#undef PACHE_GTK_SLOT
  } resolved;
#define PACHE_GTK_RESOLVE(name)                                                      \
  resolved.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));       \
  if (resolved.name == nullptr) {                                                    \
    dlclose(library);                                                                \
    return std::string(kGtkLibrary) + " lacks " #name;                               \
  }
  PACHE_GTK_FUNCTIONS(PACHE_GTK_RESOLVE)
  PACHE_GTK_X11_FUNCTIONS(PACHE_GTK_RESOLVE)
#undef PACHE_GTK_RESOLVE
#define PACHE_GTK_SET(name) gtk::name = resolved.name;
  PACHE_GTK_FUNCTIONS(PACHE_GTK_SET)
  PACHE_GTK_X11_FUNCTIONS(PACHE_GTK_SET)
#undef PACHE_GTK_SET
  return {};
}

}  // namespace

bool LoadGtk(std::string& why) {
  // The library stays open to the end of the process, as linking it would.
  static const std::string failure = Open();
  why = failure;
  return failure.empty();
}

}  // namespace pache::gtk
