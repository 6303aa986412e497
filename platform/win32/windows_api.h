// <windows.h> for the Windows backend's own files, and only for them.
//
// <windows.h> defines as macros names that the boundary uses too: the
// A/W switches (CopyFile, MessageBox, ...) and the constants that
// platform/win32.h declares with the system's values (MB_OK, WM_CLOSE, ...).
// This header includes <windows.h>, checks that every shared constant has
// the system's value, undefines the colliding macros and then includes the
// boundary. The backend calls the ANSI functions by their full names
// (CopyFileA) and uses the boundary's constants.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

// The constants both sides name, captured before their macros go.
#define PACHE_SHARED_CONSTANTS(X)                                                              \
  X(FILE_ATTRIBUTE_READONLY) X(FILE_ATTRIBUTE_HIDDEN) X(FILE_ATTRIBUTE_SYSTEM)                 \
  X(FILE_ATTRIBUTE_DIRECTORY) X(FILE_ATTRIBUTE_ARCHIVE) X(FILE_ATTRIBUTE_NORMAL)               \
  X(INVALID_FILE_SIZE) X(KEY_QUERY_VALUE) X(KEY_READ) X(KEY_ALL_ACCESS) X(REG_NONE) X(REG_SZ)   \
  X(REG_EXPAND_SZ) X(REG_BINARY) X(REG_DWORD) X(REG_MULTI_SZ) X(REG_QWORD) X(WM_CREATE)         \
  X(WM_DESTROY) X(WM_MOVE) X(WM_SETFOCUS) X(WM_KILLFOCUS) X(WM_SETTEXT) X(WM_PAINT)            \
  X(WM_CLOSE) X(WM_QUIT) X(WM_ACTIVATEAPP) X(WM_KEYDOWN) X(WM_SYSKEYUP) X(WM_INITDIALOG)        \
  X(WM_COMMAND) X(WM_SYSCOMMAND) X(WM_TIMER) X(WM_MOUSEMOVE) X(WM_LBUTTONDOWN)                 \
  X(WM_LBUTTONUP) X(SW_HIDE) X(SW_SHOWNORMAL) X(SW_SHOW) X(SW_RESTORE) X(MB_OK)               \
  X(MB_SYSTEMMODAL) X(IDOK) X(IDCANCEL)

namespace pache::win32::system_value {
#define PACHE_CAPTURE(name) inline constexpr long long name##_ = (name);
PACHE_SHARED_CONSTANTS(PACHE_CAPTURE)
#undef PACHE_CAPTURE
}  // namespace pache::win32::system_value

#undef FILE_ATTRIBUTE_READONLY
#undef FILE_ATTRIBUTE_HIDDEN
#undef FILE_ATTRIBUTE_SYSTEM
#undef FILE_ATTRIBUTE_DIRECTORY
#undef FILE_ATTRIBUTE_ARCHIVE
#undef FILE_ATTRIBUTE_NORMAL
#undef INVALID_FILE_SIZE
#undef HKEY_CLASSES_ROOT
#undef HKEY_CURRENT_USER
#undef HKEY_LOCAL_MACHINE
#undef HKEY_USERS
#undef HKEY_PERFORMANCE_DATA
#undef HKEY_CURRENT_CONFIG
#undef HKEY_DYN_DATA
#undef KEY_QUERY_VALUE
#undef KEY_READ
#undef KEY_ALL_ACCESS
#undef REG_NONE
#undef REG_SZ
#undef REG_EXPAND_SZ
#undef REG_BINARY
#undef REG_DWORD
#undef REG_MULTI_SZ
#undef REG_QWORD
#undef WM_CREATE
#undef WM_DESTROY
#undef WM_MOVE
#undef WM_SETFOCUS
#undef WM_KILLFOCUS
#undef WM_SETTEXT
#undef WM_PAINT
#undef WM_CLOSE
#undef WM_QUIT
#undef WM_ACTIVATEAPP
#undef WM_KEYDOWN
#undef WM_SYSKEYUP
#undef WM_INITDIALOG
#undef WM_COMMAND
#undef WM_SYSCOMMAND
#undef WM_TIMER
#undef WM_MOUSEMOVE
#undef WM_LBUTTONDOWN
#undef WM_LBUTTONUP
#undef SW_HIDE
#undef SW_SHOWNORMAL
#undef SW_SHOW
#undef SW_RESTORE
#undef MB_OK
#undef MB_SYSTEMMODAL
#undef IDOK
#undef IDCANCEL
#undef CopyFile
#undef CreateDirectory
#undef GetCurrentDirectory
#undef MessageBox
#undef DialogBox
#undef SetWindowText
#undef PeekMessage
#undef DispatchMessage
#undef DefWindowProc

#include "platform/platform.h"

namespace pache::win32::system_value {
#define PACHE_SAME_VALUE(name) \
  static_assert(static_cast<long long>(::pache::name) == name##_, #name " differs from <windows.h>");
PACHE_SHARED_CONSTANTS(PACHE_SAME_VALUE)
#undef PACHE_SAME_VALUE
}  // namespace pache::win32::system_value
#undef PACHE_SHARED_CONSTANTS

namespace pache::win32 {

// The boundary's handles hold the system's: a pointer-sized value in a
// 32-bit program.
static_assert(sizeof(HKEY) == sizeof(RegKey), "pache.exe is a 32-bit program");

inline HKEY ToHkey(RegKey key) { return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(key)); }
inline RegKey FromHkey(HKEY key) { return static_cast<RegKey>(reinterpret_cast<std::uintptr_t>(key)); }
inline HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
inline WindowHandle FromHwnd(HWND window) { return reinterpret_cast<WindowHandle>(window); }

}  // namespace pache::win32
