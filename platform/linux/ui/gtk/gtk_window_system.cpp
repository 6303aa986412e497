/*
 * Implements the window system on GTK: each window, whether main, progress, box, dialog or
 * control, is a Window record in windows_ under a handle from Add, and GTK signals find their
 * record again through a Signal record that carries the handle. Signal handlers turn closes, keys
 * and clicks into the Windows-style messages the main window's procedure or a dialog procedure
 * expects. Work from other threads goes through queue_, whose wakeup schedules a GLib idle
 * callback on the window thread. Boxes and dialogs run nested GTK iterations until they end, raise
 * a disabled count on their owner while open, and are listed in popups_ in the order they were
 * last activated, which BringOwnWindowToFront uses.
 */
#include "platform/linux/ui/gtk/gtk_window_system.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/linux/wine/codepage.h"
#include "platform/linux/ui/gtk/gtk_widgets.h"
#include "res/dialog_layout.h"

namespace pache::gtk {

namespace {

// Events taken by one PeekMessage, so that a flood of them cannot hold off
// the frame loop for long.
constexpr int kEventsPerPeek = 64;

// Resources are compiled from code page 932, whatever the ANSI code page.
constexpr int kResourceCodePage = 932;

// A null string gives an empty one; without a code page the current ANSI one is used, for
// resources 932.
std::string Utf8(const char* ansi, int codePage = linux::AnsiCodePage()) {
  std::string utf8;
  if (ansi != nullptr) linux::AnsiToUtf8(ansi, utf8, codePage);
  return utf8;
}

}  // namespace

struct GtkWindowSystem::Window {
  // Selects which fields below apply and how the signal handlers treat the window.
  Kind kind = Kind::Main;
  GtkWidget* widget = nullptr;     // the top-level window, or the control
  GtkWidget* headerBar = nullptr;  // shows the caption of dialogs and boxes
  WindowHandle owner = 0;          // dialogs, boxes: owner; controls: their dialog
  // The template's control id, matched by GetDialogItem.
  int controlId = 0;
  // Compared with the class name that BringOwnWindowToFront is asked for.
  std::string className;  // main window
  // Kept so the progress window's caption stays the first title after SetWindowText changes it.
  std::string firstTitle;  // main window: its title at creation, in UTF-8
  // 0 while no progress window is open; Destroy and OpenProgress keep it in step.
  WindowHandle progress = 0;  // main window: its progress window
  // A label that SetTitle of the main window keeps equal to the main title.
  GtkWidget* progressText = nullptr;  // progress window: the main window's title
  GtkWidget* progressBar = nullptr;
  WindowProc procedure = nullptr;
  DialogProc dialogProcedure = nullptr;
  void* context = nullptr;
  // A count, not a flag: nested popups each add one and take it back; CloseRequest ignores the
  // window while it is above zero.
  int disabled = 0;  // modal dialogs and boxes open over it
  // Set by EndDialog; DialogBox's loop stops on it and returns result.
  bool ended = false;
  std::intptr_t result = 0;
  // Shared with the MessageBox caller, so the answer outlives the box's record.
  std::shared_ptr<BoxWait> wait;  // boxes
};

// How a box ended, for the thread that waits for it.
struct GtkWindowSystem::BoxWait {
  std::mutex mutex;
  std::condition_variable confirmed;
  bool done = false;
  int result = 0;

  // Set under the mutex so a waiter on another thread cannot miss the change between its check and
  // its wait.
  void Finish(int answer) {
    std::lock_guard lock(mutex);
    done = true;
    result = answer;
    confirmed.notify_all();
  }
};

// One per connected signal, owned by GTK through the destroy notify set in Connect; value is the
// command id a clicked button sends.
struct GtkWindowSystem::Signal {
  GtkWindowSystem* system;
  WindowHandle window;
  int value;
};

std::unique_ptr<GtkWindowSystem> GtkWindowSystem::Open() {
  // The program name must be set before GTK starts.
  g_set_prgname("pache");
  // Null when GTK cannot start, for instance without a display.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::unique_ptr<GtkWindowSystem>(new GtkWindowSystem());
}

GtkWindowSystem::GtkWindowSystem() {
  InstallStyles();
  // Another thread queued a call: have the GTK loop, wherever it waits on
  // this thread, run it.
  queue_.SetWakeup([this] {
    // Only one idle callback is pending at a time; further calls before it runs ride on it.
    if (wakeQueued_.exchange(true)) return;
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* system = static_cast<GtkWindowSystem*>(data);
          // Cleared before running the calls, so a call queued while they run schedules a fresh
          // idle callback.
          system->wakeQueued_ = false;
          system->queue_.RunCalls();
          return G_SOURCE_REMOVE;
        },
        this);
  });
}

GtkWindowSystem::~GtkWindowSystem() {
  // Order matters: no new wakeup, then no pending idle callback that would use this object, then
  // the queue shut down.
  queue_.SetWakeup(nullptr);
  // Each call removes one idle source with this data, so it loops until none is left.
  while (g_idle_remove_by_data(this)) {
  }
  queue_.Shutdown();
  for (auto& [handle, window] : windows_) {
    // A thread still waiting for a box is released with 0.
    if (window->wait) window->wait->Finish(0);
  }
  std::vector<GtkWidget*> toplevels;
  for (auto& [handle, window] : windows_) {
    // Controls are left out: they go with their top-level window's widget.
    if (window->kind != Kind::Control) toplevels.push_back(window->widget);
  }
  // Records go before the widgets, so handlers that still run while widgets are destroyed find no
  // window and do nothing.
  windows_.clear();
  for (GtkWidget* widget : toplevels) gtk_widget_destroy(widget);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

WindowHandle GtkWindowSystem::Add(std::unique_ptr<Window> window) {
  // Each window takes the next number of nextHandle_.
  WindowHandle handle = nextHandle_++;
  windows_[handle] = std::move(window);
  return handle;
}

GtkWindowSystem::Window* GtkWindowSystem::Find(WindowHandle handle) const {
  auto found = windows_.find(handle);
  return found == windows_.end() ? nullptr : found->second.get();
}

GtkWidget* GtkWindowSystem::Widget(WindowHandle handle) const {
  Window* window = Find(handle);
  return window != nullptr ? window->widget : nullptr;
}

GtkWidget* GtkWindowSystem::ProgressWidget(WindowHandle handle) const {
  Window* window = Find(handle);
  // Only a main window has a progress window; otherwise null.
  return window != nullptr && window->kind == Kind::Main ? Widget(window->progress) : nullptr;
}

bool GtkWindowSystem::IsEnabled(WindowHandle handle) const {
  Window* window = Find(handle);
  return window != nullptr && window->disabled == 0;
}

void GtkWindowSystem::Connect(GtkWidget* widget, const char* signal, void* callback,
                              WindowHandle handle, int value) {
  // The handlers take the Signal as their last argument; it is deleted when the handler is
  // disconnected or the widget is destroyed.
  g_signal_connect_data(widget, signal, G_CALLBACK(callback), new Signal{this, handle, value},
                        [](gpointer data, GClosure*) { delete static_cast<Signal*>(data); },
                        GConnectFlags(0));
}

// ------------------------------------------------------------ the main window

bool GtkWindowSystem::RegisterWindowClass(const char* className, WindowProc procedure,
                                          void* context) {
  // Fails on a null name or procedure and on a class name already registered.
  if (className == nullptr || procedure == nullptr || classes_.count(className) != 0) return false;
  classes_[className] = {procedure, context};
  return true;
}

WindowHandle GtkWindowSystem::CreateMainWindow(const char* className, const char* title) {
  // Window thread only: 0 from any other thread, for a null name or for an unregistered class.
  if (!queue_.IsOwnerThread() || className == nullptr) return 0;
  auto found = classes_.find(className);
  if (found == classes_.end()) return 0;
  auto window = std::make_unique<Window>();
  window->kind = Kind::Main;
  window->className = className;
  window->procedure = found->second.first;
  window->context = found->second.second;
  window->widget = NewMainWindow();
  window->firstTitle = Utf8(title);
  Window& added = *window;
  WindowHandle handle = Add(std::move(window));
  // The title is set after the record is added, so SetTitle finds the window by its handle.
  SetTitle(added, added.firstTitle);
  Connect(added.widget, "delete-event", reinterpret_cast<void*>(&OnDelete), handle);
  Connect(added.widget, "key-press-event", reinterpret_cast<void*>(&OnKey), handle);
  mainWindow_ = handle;
  // WM_CREATE comes once the handle is registered, so the procedure may use it; the window is not
  // shown until ShowWindow.
  added.procedure(added.context, handle, WM_CREATE, 0, 0);
  return handle;
}

void GtkWindowSystem::ShowWindow(WindowHandle handle, int command) {
  Window* window = Find(handle);
  if (window == nullptr) return;
  // SW_HIDE hides; SW_RESTORE also de-iconifies a top-level window; any other command only shows.
  if (command == SW_HIDE) {
    gtk_widget_hide(window->widget);
    return;
  }
  if (command == SW_RESTORE && window->kind != Kind::Control) {
    gtk_window_deiconify(GTK_WINDOW(window->widget));
  }
  gtk_widget_show(window->widget);
}

// Drawing happens when the loop runs; there is nothing to force.
void GtkWindowSystem::UpdateWindow(WindowHandle) {}

void GtkWindowSystem::SetTitle(Window& window, const std::string& utf8) {
  if (window.kind == Kind::Control) {
    // Among controls only buttons take a text; bitmap views ignore it.
    if (GTK_IS_BUTTON(window.widget)) gtk_button_set_label(GTK_BUTTON(window.widget), utf8.c_str());
    return;
  }
  gtk_window_set_title(GTK_WINDOW(window.widget), utf8.c_str());
  if (window.headerBar != nullptr) {
    gtk_header_bar_set_title(GTK_HEADER_BAR(window.headerBar), utf8.c_str());
  }
  // The progress window's text line follows the main window's title.
  if (Window* progress = Find(window.progress)) {
    gtk_label_set_text(GTK_LABEL(progress->progressText), utf8.c_str());
  }
}

bool GtkWindowSystem::SetWindowText(WindowHandle handle, const char* text) {
  if (text == nullptr) return false;
  // Converted on the calling thread; set stays false when the handle names no window.
  std::string utf8 = Utf8(text);
  bool set = false;
  queue_.Call(handle, [&] {
    if (Window* window = Find(handle)) {
      SetTitle(*window, utf8);
      set = true;
    }
  });
  return set;
}

GtkWindowSystem::Window& GtkWindowSystem::OpenProgress(WindowHandle handle) {
  // The handle must be a main window: the record is used unchecked.
  Window& main = *Find(handle);
  // An open progress window is reused, not duplicated.
  if (Window* open = Find(main.progress)) return *open;
  auto window = std::make_unique<Window>();
  window->kind = Kind::Progress;
  window->owner = handle;
  window->widget = NewProgressWindow(main.widget, &window->headerBar, &window->progressText,
                                     &window->progressBar);
  Window& added = *window;
  main.progress = Add(std::move(window));
  // Its caption is the program's own title; its text, the title of now.
  SetTitle(added, main.firstTitle);
  // The text line shows the title as it is now, which may differ from the first one.
  gtk_label_set_text(GTK_LABEL(added.progressText), gtk_window_get_title(GTK_WINDOW(main.widget)));
  Connect(added.widget, "delete-event", reinterpret_cast<void*>(&OnDelete), main.progress);
  Connect(added.widget, "key-press-event", reinterpret_cast<void*>(&OnKey), main.progress);
  gtk_widget_show_all(added.widget);
  return added;
}

void GtkWindowSystem::ShowProgress(WindowHandle handle, std::int32_t done, std::int32_t total,
                                   const char*) {
  // The name is the title already, which the window shows; the worker goes
  // on while the window thread shows the count.
  queue_.CallLater(handle, [this, handle, done, total] {
    Window* main = Find(handle);
    // Checked on the window thread, since the main window may have gone once the call runs.
    if (main != nullptr && main->kind == Kind::Main) {
      SetProgress(OpenProgress(handle).progressBar, done, total);
    }
  });
}

void GtkWindowSystem::CloseRequest(WindowHandle handle) {
  Window* window = Find(handle);
  // A close request while a box or dialog is open over the window is dropped.
  if (window == nullptr || window->disabled > 0) return;
  window->procedure(window->context, handle, WM_CLOSE, 0, 0);
}

std::intptr_t GtkWindowSystem::DefWindowProc(WindowHandle handle, std::uint32_t message,
                                             std::uintptr_t, std::intptr_t) {
  // Only WM_CLOSE on the window thread destroys; every message returns 0.
  if (message == WM_CLOSE && queue_.IsOwnerThread()) Destroy(handle);
  return 0;
}

void GtkWindowSystem::Destroy(WindowHandle handle) {
  Window* window = Find(handle);
  if (window == nullptr) return;
  if (window->kind == Kind::Main) {
    // Owned windows go first, as DestroyWindow has it.
    if (window->progress != 0) Destroy(window->progress);
    // Procedure and context are copied before the call that sends WM_DESTROY.
    WindowProc procedure = window->procedure;
    void* context = window->context;
    procedure(context, handle, WM_DESTROY, 0, 0);
    // Once the main window is gone, BringOwnWindowToFront answers false.
    if (mainWindow_ == handle) mainWindow_ = 0;
  }
  // Its controls go with it.
  for (auto it = windows_.begin(); it != windows_.end();) {
    // Control records are erased here; their widgets go with the parent widget below.
    if (it->second->kind == Kind::Control && it->second->owner == handle) {
      queue_.ForgetWindow(it->first);
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
  // Looked up again, as the procedure or the erasing may have removed the window.
  window = Find(handle);
  if (window == nullptr) return;
  if (window->kind == Kind::Progress) {
    // A closing progress window unlinks itself from its main window, so the next ShowProgress
    // opens a new one.
    if (Window* main = Find(window->owner)) main->progress = 0;
  }
  GtkWidget* widget = window->widget;
  popups_.erase(std::remove(popups_.begin(), popups_.end(), handle), popups_.end());
  queue_.ForgetWindow(handle);
  // Erased before the widget is destroyed, so handlers fired during destruction find nothing.
  windows_.erase(handle);
  gtk_widget_destroy(widget);
}

// --------------------------------------------------------- the message pump

bool GtkWindowSystem::PeekMessage(Message* message) {
  // Window thread only; other threads always get false.
  if (!queue_.IsOwnerThread()) return false;
  // At most 64 pending GTK events, then one queued message if there is any.
  for (int i = 0; i < kEventsPerPeek && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
  return queue_.Peek(message);
}

// Keys reach the windows through GTK; there is no character message.
void GtkWindowSystem::TranslateMessage(const Message&) {}

std::intptr_t GtkWindowSystem::DispatchMessage(const Message& message) {
  Window* window = Find(message.window);
  // Only main windows have a window procedure; messages for others are dropped and return 0.
  if (window == nullptr || window->kind != Kind::Main) return 0;
  return window->procedure(window->context, message.window, message.message, message.wParam,
                           message.lParam);
}

void GtkWindowSystem::PostQuitMessage(int exitCode) { queue_.PostQuit(exitCode); }

// ------------------------------------------------------------ popups

GtkWidget* GtkWindowSystem::OwnerWidget(WindowHandle owner) const {
  Window* window = Find(owner);
  // A control cannot own a popup; 0 or an unknown handle gives null too.
  return window != nullptr && window->kind != Kind::Control ? window->widget : nullptr;
}

void GtkWindowSystem::Disable(WindowHandle owner, int change) {
  // +1 when a popup opens over the owner, -1 when it ends; unknown owners, including 0, are
  // ignored.
  if (Window* window = Find(owner)) window->disabled += change;
}

void GtkWindowSystem::Activated(WindowHandle popup) {
  // Moved to the back, so popups_.back() is the popup last made active.
  auto found = std::find(popups_.begin(), popups_.end(), popup);
  if (found == popups_.end()) return;
  popups_.erase(found);
  popups_.push_back(popup);
}

WindowHandle GtkWindowSystem::OpenBox(WindowHandle owner, const std::string& text,
                                      const std::string& note, const std::string& caption,
                                      std::uint32_t flags, std::shared_ptr<BoxWait> wait) {
  // Owner 0 means no owner; any other owner must be an existing window that is not a control.
  if (owner != 0 && OwnerWidget(owner) == nullptr) return 0;
  auto window = std::make_unique<Window>();
  window->kind = Kind::Box;
  window->owner = owner;
  window->wait = std::move(wait);
  GtkWidget* okButton = nullptr;
  // MB_SYSTEMMODAL is the only flag used: it keeps the box above other windows.
  window->widget = NewMessageBox(text, note, OwnerWidget(owner), (flags & MB_SYSTEMMODAL) != 0,
                                 &window->headerBar, &okButton);
  Window& added = *window;
  WindowHandle handle = Add(std::move(window));
  SetTitle(added, caption);
  Connect(added.widget, "delete-event", reinterpret_cast<void*>(&OnDelete), handle);
  Connect(added.widget, "key-press-event", reinterpret_cast<void*>(&OnKey), handle);
  Connect(added.widget, "notify::is-active", reinterpret_cast<void*>(&OnActive), handle);
  // The OK button sends IDOK to OnClicked.
  Connect(okButton, "clicked", reinterpret_cast<void*>(&OnClicked), handle, IDOK);
  Disable(owner, +1);
  popups_.push_back(handle);
  gtk_widget_show_all(added.widget);
  Present(added.widget);
  return handle;
}

void GtkWindowSystem::ConfirmBox(WindowHandle handle) {
  Window* window = Find(handle);
  if (window == nullptr || window->kind != Kind::Box) return;
  // The owner is enabled again before the box goes.
  Disable(window->owner, -1);
  // Copied because Destroy frees the record that holds it; Finish comes after, so the waiter sees
  // the box already gone.
  std::shared_ptr<BoxWait> wait = window->wait;
  Destroy(handle);
  wait->Finish(IDOK);
}

int GtkWindowSystem::MessageBox(WindowHandle owner, const char* text, const char* caption,
                                std::uint32_t flags) {
  // Converted on the calling thread, before the call is handed to the window thread.
  const std::string utf8Text = Utf8(text);
  const std::string utf8Caption = Utf8(caption);
  const std::string note = TakeNote();
  const bool fromWindowThread = queue_.IsOwnerThread();
  auto wait = std::make_shared<BoxWait>();
  WindowHandle box = 0;
  // The box belongs to the window thread; a caller on another thread waits
  // for its answer while the window thread goes on.
  bool opened = queue_.Call(owner, [&] {
    // The count comes from another thread, the copy worker: a box of the
    // window thread itself comes once it has finished (the completion) or
    // instead of it, and ends the progress display.
    Window* main = Find(owner);
    // Only for a box asked on the window thread; a box from another thread leaves the progress
    // window open.
    if (fromWindowThread && main != nullptr && main->kind == Kind::Main && main->progress != 0) {
      Destroy(main->progress);
    }
    box = OpenBox(owner, utf8Text, note, utf8Caption, flags, wait);
  });
  // Returns 0 when the call did not run or the owner was refused.
  if (!opened || box == 0) return 0;
  if (fromWindowThread) {
    while (!wait->done) gtk_main_iteration();
    return wait->result;
  }
  std::unique_lock lock(wait->mutex);
  wait->confirmed.wait(lock, [&] { return wait->done; });
  return wait->result;
}

// ------------------------------------------------------------ dialogs

WindowHandle GtkWindowSystem::BuildDialog(const DialogTemplate& dialog, WindowHandle owner,
                                          DialogProc procedure, void* context) {
  auto window = std::make_unique<Window>();
  window->kind = Kind::Dialog;
  window->owner = owner;
  window->dialogProcedure = procedure;
  window->context = context;
  // Template strings are code page 932, whatever the ANSI code page.
  const std::string fontName = Utf8(dialog.fontName, kResourceCodePage);
  window->widget = NewDialogWindow(dialog, fontName, OwnerWidget(owner), &window->headerBar);
  Window& added = *window;
  WindowHandle handle = Add(std::move(window));
  SetTitle(added, Utf8(dialog.caption, kResourceCodePage));
  Connect(added.widget, "delete-event", reinterpret_cast<void*>(&OnDelete), handle);
  Connect(added.widget, "key-press-event", reinterpret_cast<void*>(&OnKey), handle);
  Connect(added.widget, "notify::is-active", reinterpret_cast<void*>(&OnActive), handle);

  // Base units are measured on the dialog's own window in the template's font; the layout then
  // gives the client size and each control's pixel rectangle.
  DialogLayout layout = LayoutDialog(dialog, DialogFontBaseUnits(added.widget, fontName,
                                                                 dialog.fontPointSize));
  GtkWidget* client = NewDialogClient(added.widget, layout.clientWidth, layout.clientHeight);
  for (int i = 0; i < dialog.controlCount; ++i) {
    const DialogControl& control = dialog.controls[i];
    PixelRect rect = layout.controls[i];
    auto item = std::make_unique<Window>();
    item->kind = Kind::Control;
    item->owner = handle;
    item->controlId = control.id;
    if (control.controlClass == ControlClass::Button) {
      item->widget = NewPushButton(Utf8(control.text, kResourceCodePage), rect);
    } else {
      // A static control shows its bitmap; the client area clips it.
      rect.width = std::min(rect.width, layout.clientWidth - rect.x);
      // Client width 200, x 150 and width 80 give a width of 50.
      rect.height = std::min(rect.height, layout.clientHeight - rect.y);
      item->widget = NewBitmapView(control.imageId, rect);
    }
    gtk_fixed_put(GTK_FIXED(client), item->widget, rect.x, rect.y);
    // DialogBox shows only the window, not all its children, so controls without WS_VISIBLE stay
    // hidden.
    if (control.style & WS_VISIBLE) gtk_widget_show(item->widget);
    GtkWidget* widget = item->widget;
    WindowHandle itemHandle = Add(std::move(item));
    if (control.controlClass == ControlClass::Button) {
      // A click sends the control id and the control's handle to the dialog procedure through
      // OnClicked.
      Connect(widget, "clicked", reinterpret_cast<void*>(&OnClicked), itemHandle, control.id);
    }
  }
  return handle;
}

std::intptr_t GtkWindowSystem::DialogBox(int dialogId, WindowHandle owner, DialogProc procedure,
                                         void* context) {
  const DialogTemplate& menu = PatchMenuTemplate();
  // Only the template with PatchMenuTemplate's id is built; anything else, or a call off the
  // window thread or without a procedure, gives -1.
  if (!queue_.IsOwnerThread() || procedure == nullptr || dialogId != menu.id) return -1;
  if (owner != 0 && OwnerWidget(owner) == nullptr) return -1;
  WindowHandle dialog = BuildDialog(menu, owner, procedure, context);

  // The first control that takes the keyboard: the focus when the
  // procedure asks for the default one.
  WindowHandle firstStop = 0;
  for (int i = 0; i < menu.controlCount && firstStop == 0; ++i) {
    // Template order decides: the first control with WS_TABSTOP.
    if (menu.controls[i].style & WS_TABSTOP) firstStop = GetDialogItem(dialog, menu.controls[i].id);
  }
  // A non-zero answer to WM_INITDIALOG asks for the default focus, given only when a tab stop
  // exists.
  if (procedure(context, dialog, WM_INITDIALOG, firstStop, 0) && firstStop != 0) {
    gtk_widget_grab_focus(Widget(firstStop));
  }
  Disable(owner, +1);
  popups_.push_back(dialog);
  // A procedure that ended the dialog in WM_INITDIALOG leaves it never shown.
  if (Window* window = Find(dialog); window != nullptr && !window->ended) {
    gtk_widget_show(window->widget);
    Present(window->widget);
  }
  // Also stops when the dialog's record has gone; the result is then -1.
  for (Window* window = Find(dialog); window != nullptr && !window->ended; window = Find(dialog)) {
    gtk_main_iteration();
  }
  Disable(owner, -1);
  Window* window = Find(dialog);
  std::intptr_t result = window != nullptr ? window->result : -1;
  Destroy(dialog);
  return result;
}

void GtkWindowSystem::EndDialog(WindowHandle handle, std::intptr_t result) {
  Window* window = Find(handle);
  if (window == nullptr || window->kind != Kind::Dialog) return;
  window->ended = true;
  window->result = result;
  // Only hidden; DialogBox's loop sees ended and destroys it.
  gtk_widget_hide(window->widget);
}

WindowHandle GtkWindowSystem::GetDialogItem(WindowHandle dialog, int id) {
  // A linear scan; 0 when the dialog has no control with that id.
  for (const auto& [handle, window] : windows_) {
    if (window->kind == Kind::Control && window->owner == dialog && window->controlId == id) {
      return handle;
    }
  }
  return 0;
}

void GtkWindowSystem::SendCommand(WindowHandle handle, int id, WindowHandle control) {
  Window* window = Find(handle);
  // Commands after EndDialog are dropped, so a late click reaches no procedure.
  if (window == nullptr || window->kind != Kind::Dialog || window->ended) return;
  window->dialogProcedure(window->context, handle, WM_COMMAND, static_cast<std::uintptr_t>(id),
                          static_cast<std::intptr_t>(control));
}

// ------------------------------------------------------------ another copy

bool GtkWindowSystem::BringOwnWindowToFront(const char* className) {
  const WindowHandle main = mainWindow_;
  if (main == 0 || className == nullptr) return false;
  const std::string wanted = className;
  bool brought = false;
  queue_.Call(main, [&] {
    Window* window = Find(main);
    // Nothing is brought when the main window is gone or its class is another.
    if (window == nullptr || window->className != wanted) return;
    gtk_window_deiconify(GTK_WINDOW(window->widget));
    // What the user sees of the main window is its progress, while it shows.
    WindowHandle front = !popups_.empty()       ? popups_.back()
                         : window->progress != 0 ? window->progress
                                                 : main;
    // Order: the popup last made active, else the progress window, else the main window.
    Present(Widget(front));
    brought = true;
  });
  return brought;
}

// ------------------------------------------------------------ signals

int GtkWindowSystem::OnDelete(GtkWidget*, void*, Signal* signal) {
  GtkWindowSystem& system = *signal->system;
  Window* window = system.Find(signal->window);
  if (window == nullptr) return TRUE;
  switch (window->kind) {
    // The main window's procedure gets WM_CLOSE, unless a popup disables it.
    case Kind::Main: system.CloseRequest(signal->window); break;
    // A close request is the dialog manager's Cancel.
    case Kind::Dialog: system.SendCommand(signal->window, IDCANCEL, 0); break;
    // Closing a box answers IDOK, as its only button does.
    case Kind::Box: system.ConfirmBox(signal->window); break;
    // Closing it is closing the main window, which it shows.
    case Kind::Progress: system.CloseRequest(window->owner); break;
    case Kind::Control: break;
  }
  // TRUE stops GTK's default handler from destroying the window.
  return TRUE;  // the window goes only the way the procedure says
}

int GtkWindowSystem::OnKey(GtkWidget*, void* event, Signal* signal) {
  auto* key = static_cast<GdkEventKey*>(event);
  // Alt is GDK's MOD1 modifier.
  const bool altF4 = key->keyval == GDK_KEY_F4 && (key->state & GDK_MOD1_MASK) != 0;
  const bool enter = key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter ||
                     key->keyval == GDK_KEY_ISO_Enter;
  const bool escape = key->keyval == GDK_KEY_Escape;
  GtkWindowSystem& system = *signal->system;
  Window* window = system.Find(signal->window);
  if (window == nullptr) return FALSE;
  switch (window->kind) {
    case Kind::Main:
    case Kind::Progress:
      // Other keys go on to GTK's own handling.
      if (!altF4) return FALSE;
      system.CloseRequest(window->kind == Kind::Main ? signal->window : window->owner);
      return TRUE;
    case Kind::Dialog:
      // The dialog manager's keys: Enter is OK (no button is the default),
      // Escape and Alt+F4 are Cancel; the procedure decides what they do.
      if (!enter && !escape && !altF4) return FALSE;
      system.SendCommand(signal->window, enter ? IDOK : IDCANCEL, 0);
      return TRUE;
    case Kind::Box:
      if (!enter && !escape && !altF4) return FALSE;
      system.ConfirmBox(signal->window);
      return TRUE;
    case Kind::Control: return FALSE;
  }
  return FALSE;
}

void GtkWindowSystem::OnClicked(GtkWidget*, Signal* signal) {
  GtkWindowSystem& system = *signal->system;
  Window* window = system.Find(signal->window);
  if (window == nullptr) return;
  if (window->kind == Kind::Box) {
    // Only the OK button is connected for a box.
    system.ConfirmBox(signal->window);
  } else if (window->kind == Kind::Control) {
    // signal->value is the control id, and the control's own handle goes with it.
    system.SendCommand(window->owner, signal->value, signal->window);
  }
}

void GtkWindowSystem::OnActive(GtkWidget* widget, void*, Signal* signal) {
  // is-active notifies on both gaining and losing; only gaining reorders popups_.
  if (gtk_window_is_active(GTK_WINDOW(widget))) signal->system->Activated(signal->window);
}

}  // namespace pache::gtk
