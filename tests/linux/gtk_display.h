// For tests of the GTK window system: a display of their own (Xvfb,
// started on first use and ended with the test program), and what a person
// does and sees there: keys, close requests, windows by title, the texts
// and buttons in them.
#pragma once
#ifdef PACHE_HAVE_GTK

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace pache::test {

// Starts Xvfb on a free display number, points DISPLAY at it and opens
// GTK as the program does (gtk_library.h); false when either cannot be had.
// Xvfb ends with the test program, also when the program dies.
bool StartDisplay();

// Code page 932 bytes as UTF-8, as GLib converts them.
std::string Utf8Of(const char* cp932);

// A key pressed in `window`.
void SendKey(GtkWidget* window, guint keyval, GdkModifierType state);

// What the window manager sends for a close box or Alt+F4.
void SendDelete(GtkWidget* window);

// Runs `step` on the window thread from inside whatever GTK loop runs next
// (a modal loop of the code under test).
void Later(std::function<void()> step);

// The visible top-level window with this title, or null.
GtkWidget* WindowTitled(const std::string& title);

// The visible top-level windows of this widget name ("pache-box", ...).
std::vector<GtkWidget*> WindowsNamed(const char* name);

// The texts of the labels in `widget` and below it, in order.
void CollectLabels(GtkWidget* widget, std::vector<std::string>& labels);

// The first button in `widget`, or the one with `label`.
GtkWidget* FindButton(GtkWidget* widget, const std::string& label = "");

// The first widget of `type` in `widget`, or null.
GtkWidget* FindWidget(GtkWidget* widget, GType type);

}  // namespace pache::test

#endif  // PACHE_HAVE_GTK
