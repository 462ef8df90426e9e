#include "launcher/own_executable.h"

#include <stdlib.h>
#include <wchar.h>

#include "common/error_reporting.h"
#include "common/wide_buffer.h"
#include "target/path_canonical.h"
#include "target/short_directory.h"

wchar_t module_path[MODULE_PATH_CAPACITY];
wchar_t own_canonical_path[OWN_CANONICAL_PATH_CAPACITY];
wchar_t executable_directory[MODULE_PATH_CAPACITY];

// Read access takes part in the system's sharing checks (an open that asks
// for attributes only would not), and sharing nothing but reading refuses
// every later open that asks to write or delete, renaming included. Starting
// the child only reads and executes the file, which this sharing allows.
static const DWORD HOLD_ACCESS = GENERIC_READ;
static const DWORD HOLD_SHARING = FILE_SHARE_READ;

static HANDLE own_executable = INVALID_HANDLE_VALUE;

void fill_module_path() {
  if (module_path[0] != L'\0') return;
  DWORD length = GetModuleFileNameW(/*hModule=*/nullptr, module_path, MODULE_PATH_CAPACITY);
  // A path that fills the buffer was cut short and would start another file.
  if (length == 0 || length >= MODULE_PATH_CAPACITY) abort();
}

void fill_own_canonical_path() {
  if (own_canonical_path[0] != L'\0') return;
  fill_module_path();
  wide_copy(own_canonical_path, module_path, OWN_CANONICAL_PATH_CAPACITY);
  canonicalize_path(own_canonical_path, OWN_CANONICAL_PATH_CAPACITY);
  shorten_directory_part(own_canonical_path, OWN_CANONICAL_PATH_CAPACITY);
}

void fill_executable_directory() {
  if (executable_directory[0] != L'\0') return;
  fill_module_path();
  wide_copy(executable_directory, module_path, MODULE_PATH_CAPACITY);
  wchar_t* last_backslash = wcsrchr(executable_directory, L'\\');
  if (last_backslash != nullptr) *last_backslash = L'\0';
}

void hold_own_executable() {
  fill_module_path();
  own_executable = CreateFileW(module_path, HOLD_ACCESS, HOLD_SHARING,
                               /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                               /*dwFlagsAndAttributes=*/0, /*hTemplateFile=*/nullptr);
  if (own_executable == INVALID_HANDLE_VALUE) {
    fail_with_path_and_system_error(MESSAGE_OWN_EXECUTABLE_NOT_HELD, module_path, GetLastError());
  }
}

void release_own_executable() {
  if (own_executable == INVALID_HANDLE_VALUE) return;
  CloseHandle(own_executable);
  own_executable = INVALID_HANDLE_VALUE;
}
