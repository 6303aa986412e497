/*
 * Test helpers for the GTK window system. StartDisplay forks one Xvfb child per process, reads the
 * display number it reports through a pipe, points DISPLAY at it and loads GTK. A global test
 * environment ends that child when the test program finishes. The other helpers act on GTK
 * directly from the window thread: they send synthetic key and delete events, queue idle
 * callbacks, and search top-level windows and widget trees. The suppression list keeps the leak
 * check from reporting the GUI libraries' own process-long allocations.
 */
#ifdef PACHE_HAVE_GTK

#include "tests/linux/gtk_display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/ui/gtk/gtk_library.h"

// GTK, GLib and D-Bus keep process-long allocations that they never free;
// the leak check looks only at what the rest of the program leaks.
extern "C" const char* __lsan_default_suppressions() {
  // The leak sanitizer reads this newline-separated list; each line drops leaks whose stack passes
  // through a library whose name matches the pattern.
  return "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgdk-3.so\n"
         "leak:libgtk-3.so\n"
         "leak:libfontconfig.so\n"
         "leak:libpango\n"
         "leak:libcairo.so\n"
         "leak:libX11.so\n";
}

namespace pache::test {

namespace {

// Pid of the Xvfb child: 0 until StartDisplay forks, and negative if the fork failed. TearDown
// acts only on a positive value.
pid_t xvfb = 0;

class DisplayEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    if (xvfb > 0) {
      // SIGTERM and then a wait, so the child is reaped before the test program exits.
      kill(xvfb, SIGTERM);
      waitpid(xvfb, nullptr, 0);
    }
  }
};
[[maybe_unused]] ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace

bool StartDisplay() {
  // A function-local static: only the first call starts Xvfb, and every later call returns that
  // first result, a false one included.
  static bool started = [] {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    // Taken before the fork so the child can tell whether its parent died before the death signal
    // was armed.
    pid_t parent = getpid();
    xvfb = fork();
    if (xvfb == 0) {
      // Never outlives the test (a crash included), and never holds the
      // test's output open, which ctest reads to its end.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent already exited between fork and prctl, no death signal will come, so the
      // child leaves at once.
      if (getppid() != parent) _exit(0);
      // Standard output and standard error go to /dev/null, so Xvfb never holds the test's own
      // output open.
      int nowhere = open("/dev/null", O_RDWR);
      dup2(nowhere, 1);
      dup2(nowhere, 2);
      // With -displayfd 3, Xvfb writes the display number it picked, followed by a newline, to
      // descriptor 3, which is the pipe's write end here.
      dup2(pipeEnds[1], 3);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      // Reached only when exec fails.
      _exit(127);
    }
    // The parent closes its copy of the write end, so the read loop sees end of file if Xvfb ends
    // without writing.
    close(pipeEnds[1]);
    std::string number;
    char c;
    while (xvfb > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeEnds[0]);
    // Nothing was read: the fork or exec failed, or Xvfb reported no number, so there is no
    // display.
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Unset so that GTK opens the X display rather than any Wayland compositor named in the test's
    // environment.
    unsetenv("WAYLAND_DISPLAY");
    std::string why;
    return gtk::LoadGtk(why);
  }();
  return started;
}

// Returns an empty string when GLib cannot convert the bytes, and clears the error so that it is
// freed.
std::string Utf8Of(const char* cp932) {
  GError* error = nullptr;
  gchar* text = g_convert(cp932, -1, "UTF-8", "CP932", nullptr, nullptr, &error);
  if (text == nullptr) {
    g_clear_error(&error);
    return "";
  }
  std::string result = text;
  g_free(text);
  return result;
}

void SendKey(GtkWidget* window, guint keyval, GdkModifierType state) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // The extra reference balances the one that gdk_event_free drops on the event's window.
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->key.keyval = keyval;
  event->key.state = state;
  event->key.time = GDK_CURRENT_TIME;
  // The default seat's keyboard is attached as the event's device, as a real key press would carry
  // one.
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(
                                  gdk_display_get_default())));
  // Dispatched synchronously: every handler has run before SendKey returns.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void SendDelete(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void Later(std::function<void()> step) {
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* work = static_cast<std::function<void()>*>(data);
        (*work)();
        delete work;
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(step)));
}

GtkWidget* WindowTitled(const std::string& title) {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    const char* itsTitle = gtk_window_get_title(GTK_WINDOW(item->data));
    // The loop does not stop at a match, so when several visible windows share a title, the last
    // one in GTK's list is returned.
    if (itsTitle != nullptr && title == itsTitle && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_WIDGET(item->data);
  }
  g_list_free(toplevels);
  return found;
}

std::vector<GtkWidget*> WindowsNamed(const char* name) {
  std::vector<GtkWidget*> found;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    if (gtk_widget_get_visible(window) && std::string(gtk_widget_get_name(window)) == name)
      found.push_back(window);
  }
  g_list_free(toplevels);
  return found;
}

void CollectLabels(GtkWidget* widget, std::vector<std::string>& labels) {
  // A label is recorded before any children, which gives depth-first order over the widget tree.
  if (GTK_IS_LABEL(widget)) labels.push_back(gtk_label_get_text(GTK_LABEL(widget)));
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next)
      CollectLabels(GTK_WIDGET(child->data), labels);
    g_list_free(children);
  }
}

namespace {

// The first widget in `widget` and below it, depth first, that `wanted` takes.
GtkWidget* FindFirst(GtkWidget* widget, const std::function<bool(GtkWidget*)>& wanted) {
  // The widget itself is tested before its children, so a matching container is returned instead
  // of any match inside it.
  if (wanted(widget)) return widget;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    // The loop stops at the first child subtree that yields a match.
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
      found = FindFirst(GTK_WIDGET(child->data), wanted);
    g_list_free(children);
  }
  return found;
}

}  // namespace

GtkWidget* FindWidget(GtkWidget* widget, GType type) {
  return FindFirst(widget, [type](GtkWidget* candidate) {
    return G_TYPE_CHECK_INSTANCE_TYPE(candidate, type) != FALSE;
  });
}

GtkWidget* FindButton(GtkWidget* widget, const std::string& label) {
  return FindFirst(widget, [&label](GtkWidget* candidate) {
    if (!GTK_IS_BUTTON(candidate)) return false;
    const char* itsLabel = gtk_button_get_label(GTK_BUTTON(candidate));
    // An empty label matches any button, so the default argument finds the first button.
    return label.empty() || (itsLabel != nullptr && label == itsLabel);
  });
}

}  // namespace pache::test

#endif  // PACHE_HAVE_GTK
