#include "common/held_directory.h"

// After windows.h, which it builds on: the native create options.
#include <winternl.h>

#include "common/directory_handles.h"
#include "common/tree_deletion.h"

// The native call is the only one that creates a directory and gives a
// handle to it at once; the Win32 call closes the handle it created with.
// Access: enough to list and to read attributes and the descriptor, so that
// whoever holds the handle can check what it holds; no right to change it.
static const ACCESS_MASK HELD_DIRECTORY_ACCESS =
    FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
// Others may still read and write inside, but never delete or rename it.
static const ULONG HELD_DIRECTORY_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;

// "\\?\C:\dir" and "\\?\UNC\server\share\dir" name the same objects as
// "\??\C:\dir" and "\??\UNC\server\share\dir" in the native namespace.
static bool make_native_path(wchar_t* native, const wchar_t* path, size_t capacity) {
  if (!make_extended_path(native, path, capacity)) return false;
  native[1] = L'?';
  native[2] = L'?';
  return true;
}

DWORD create_held_directory(const wchar_t* directory, PSECURITY_DESCRIPTOR descriptor,
                            HANDLE* held) {
  static wchar_t native[EXTENDED_PATH_CAPACITY];
  if (!make_native_path(native, directory, EXTENDED_PATH_CAPACITY)) return ERROR_BAD_PATHNAME;
  HANDLE handle = native_create_file(/*root=*/nullptr, native, HELD_DIRECTORY_ACCESS,
                                     HELD_DIRECTORY_SHARING, FILE_CREATE,
                                     FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT,
                                     FILE_ATTRIBUTE_NORMAL, descriptor);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  *held = handle;
  return ERROR_SUCCESS;
}

void release_held_directory(HANDLE* held) {
  HANDLE handle = InterlockedExchangePointer(held, nullptr);
  if (handle != nullptr) CloseHandle(handle);
}
