#include "launcher/own_executable.h"

#include <windows.h>

#include "common/error_reporting.h"
#include "launcher/child_command_line.h"

// Read access takes part in the system's sharing checks (an open that asks
// for attributes only would not), and sharing nothing but reading refuses
// every later open that asks to write or delete, renaming included. Starting
// the child only reads and executes the file, which this sharing allows.
static const DWORD HOLD_ACCESS = GENERIC_READ;
static const DWORD HOLD_SHARING = FILE_SHARE_READ;

static HANDLE own_executable = INVALID_HANDLE_VALUE;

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
