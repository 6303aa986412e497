// The GTK functions the window system calls, as a table filled at run time
// (gtk_library.h): the program links no GTK library, so that it starts, and
// runs headless, where GTK is missing or no display is wanted.
//
// The window system's files call GTK by GTK's own names. Within pache::gtk
// each name below is a pointer of the function's own type, which hides the
// library's declaration: the calls, and the macros of GTK's headers that
// expand to calls (GTK_WINDOW, g_signal_connect, ...), go through the table.
// A GTK function that is not listed stays the library's own and fails the
// link of the program with its name: add one line here for it.
#pragma once

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#define PACHE_GTK_FUNCTIONS(F)                   \
  F(cairo_paint)                                 \
  F(g_bytes_new)                                 \
  F(g_bytes_unref)                               \
  F(g_idle_add)                                  \
  F(g_idle_remove_by_data)                       \
  F(g_object_get_data)                           \
  F(g_object_set_data_full)                      \
  F(g_object_unref)                              \
  F(g_set_prgname)                               \
  F(g_signal_connect_data)                       \
  F(g_type_check_instance_cast)                  \
  F(g_type_check_instance_is_a)                  \
  F(gdk_cairo_set_source_pixbuf)                 \
  F(gdk_pixbuf_new_from_bytes)                   \
  F(gdk_screen_get_default)                      \
  F(gtk_box_get_type)                            \
  F(gtk_box_new)                                 \
  F(gtk_box_pack_start)                          \
  F(gtk_button_box_get_type)                     \
  F(gtk_button_box_new)                          \
  F(gtk_button_box_set_layout)                   \
  F(gtk_button_get_type)                         \
  F(gtk_button_new_with_label)                   \
  F(gtk_button_set_label)                        \
  F(gtk_container_add)                           \
  F(gtk_container_get_type)                      \
  F(gtk_container_set_border_width)              \
  F(gtk_css_provider_load_from_data)             \
  F(gtk_css_provider_new)                        \
  F(gtk_drawing_area_new)                        \
  F(gtk_events_pending)                          \
  F(gtk_fixed_get_type)                          \
  F(gtk_fixed_new)                               \
  F(gtk_fixed_put)                               \
  F(gtk_header_bar_get_type)                     \
  F(gtk_header_bar_new)                          \
  F(gtk_header_bar_set_decoration_layout)        \
  F(gtk_header_bar_set_show_close_button)        \
  F(gtk_header_bar_set_title)                    \
  F(gtk_init_check)                              \
  F(gtk_label_get_type)                          \
  F(gtk_label_new)                               \
  F(gtk_label_set_ellipsize)                     \
  F(gtk_label_set_line_wrap)                     \
  F(gtk_label_set_line_wrap_mode)                \
  F(gtk_label_set_max_width_chars)               \
  F(gtk_label_set_text)                          \
  F(gtk_label_set_width_chars)                   \
  F(gtk_label_set_xalign)                        \
  F(gtk_main_iteration)                          \
  F(gtk_main_iteration_do)                       \
  F(gtk_progress_bar_get_type)                   \
  F(gtk_progress_bar_new)                        \
  F(gtk_progress_bar_set_fraction)               \
  F(gtk_progress_bar_set_show_text)              \
  F(gtk_progress_bar_set_text)                   \
  F(gtk_style_context_add_class)                 \
  F(gtk_style_context_add_provider_for_screen)   \
  F(gtk_style_provider_get_type)                 \
  F(gtk_widget_create_pango_layout)              \
  F(gtk_widget_destroy)                          \
  F(gtk_widget_get_pango_context)                \
  F(gtk_widget_get_style_context)                \
  F(gtk_widget_get_window)                       \
  F(gtk_widget_grab_default)                     \
  F(gtk_widget_grab_focus)                       \
  F(gtk_widget_hide)                             \
  F(gtk_widget_set_app_paintable)                \
  F(gtk_widget_set_can_default)                  \
  F(gtk_widget_set_name)                         \
  F(gtk_widget_set_size_request)                 \
  F(gtk_widget_show)                             \
  F(gtk_widget_show_all)                         \
  F(gtk_window_deiconify)                        \
  F(gtk_window_get_title)                        \
  F(gtk_window_get_type)                         \
  F(gtk_window_is_active)                        \
  F(gtk_window_move)                             \
  F(gtk_window_new)                              \
  F(gtk_window_present_with_time)                \
  F(gtk_window_set_decorated)                    \
  F(gtk_window_set_deletable)                    \
  F(gtk_window_set_icon_name)                    \
  F(gtk_window_set_keep_above)                   \
  F(gtk_window_set_modal)                        \
  F(gtk_window_set_position)                     \
  F(gtk_window_set_resizable)                    \
  F(gtk_window_set_skip_taskbar_hint)            \
  F(gtk_window_set_title)                        \
  F(gtk_window_set_titlebar)                     \
  F(gtk_window_set_transient_for)                \
  F(gtk_window_set_type_hint)                    \
  F(pango_context_get_metrics)                   \
  F(pango_font_description_free)                 \
  F(pango_font_description_new)                  \
  F(pango_font_description_set_family)           \
  F(pango_font_description_set_size)             \
  F(pango_font_metrics_get_ascent)               \
  F(pango_font_metrics_get_descent)              \
  F(pango_font_metrics_get_height)               \
  F(pango_font_metrics_unref)                    \
  F(pango_layout_get_pixel_size)                 \
  F(pango_layout_set_font_description)

// Those of GDK's X11 backend, where GTK has one.
#ifdef GDK_WINDOWING_X11
#define PACHE_GTK_X11_FUNCTIONS(F) \
  F(gdk_x11_get_server_time)       \
  F(gdk_x11_window_get_type)
#else
#define PACHE_GTK_X11_FUNCTIONS(F)
#endif

namespace pache::gtk {

#define PACHE_GTK_POINTER(name) inline decltype(&::name) name = nullptr;
PACHE_GTK_FUNCTIONS(PACHE_GTK_POINTER)
PACHE_GTK_X11_FUNCTIONS(PACHE_GTK_POINTER)
#undef PACHE_GTK_POINTER

}  // namespace pache::gtk
