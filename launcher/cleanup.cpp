#include "launcher/cleanup.h"

#include <wchar.h>

#include "common/held_directory.h"
#include "common/launch_state.h"
#include "common/tree_deletion.h"
#include "launcher/cleanup_testing.h"
#include "launcher/leftover_sweep.h"

HANDLE child_process;

// Long enough for an application to finish its own work after Ctrl+C.
static const DWORD CHILD_GRACE_MS = 5000;
// A stopped application reports no failure of its own; that the run was
// interrupted shows in the launcher's status, CONSOLE_EVENT_EXIT_STATUS.
static const UINT TERMINATED_CHILD_EXIT_CODE = 0;
// Files that a just-ended child still holds, or that a scanner has opened,
// are normally released within these two seconds of retries.
static const int FURTHER_DELETION_ATTEMPTS = 20;
static const DWORD DELETION_RETRY_PAUSE_MS = 100;
// How often the main thread looks whether a handler is still cleaning up;
// short against the clean-up, which takes at least one deletion walk.
static const DWORD HANDLER_POLL_MS = 10;

// Slim locks need no set-up call, so a handler may take them at any moment.
static SRWLOCK child_guard = SRWLOCK_INIT;
// Held while one file is unpacked and for a whole deletion of the tree, so it
// also keeps two deletions apart: they would only fight over the same files.
static SRWLOCK unpacking_guard = SRWLOCK_INIT;
static volatile LONG console_cleanups_running;
// Set when a clean-up had to terminate the child: the interrupted run then
// reports the interruption, not the terminated child's status.
static volatile LONG child_terminated;
static volatile LONG console_event_seen;
static volatile LONG deletion_requests;

// Only one deletion of the tree runs at a time (under unpacking_guard), so
// one working room serves them all.
static TreeDeletion target_deletion;

void lock_unpacking() { AcquireSRWLockExclusive(&unpacking_guard); }
void unlock_unpacking() { ReleaseSRWLockExclusive(&unpacking_guard); }

void lock_child_process() { AcquireSRWLockExclusive(&child_guard); }
void unlock_child_process() { ReleaseSRWLockExclusive(&child_guard); }

bool console_event_cleanup_started() {
  return InterlockedCompareExchange(&console_event_seen, 0, 0) != 0;
}

void forget_console_event() { InterlockedExchange(&console_event_seen, 0); }

long target_deletion_requests() { return InterlockedCompareExchange(&deletion_requests, 0, 0); }

// The main thread, waiting on the same handle, closes it once the child has
// ended; the terminated child's end releases that wait.
static void stop_child() {
  lock_child_process();
  if (child_process != nullptr &&
      WaitForSingleObject(child_process, CHILD_GRACE_MS) != WAIT_OBJECT_0) {
    TerminateProcess(child_process, TERMINATED_CHILD_EXIT_CODE);
    InterlockedExchange(&child_terminated, 1);
  }
  unlock_child_process();
}

static void request_deletion() {
  InterlockedIncrement(&deletion_requests);
  delete_tree(target_directory, &target_deletion);
}

// Something other than a directory at the path means the tree is gone, or
// was replaced by a file that retrying would not remove.
static bool target_directory_remains() {
  DWORD attributes = GetFileAttributesW(target_directory);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

static void delete_target_directory() {
  // An empty name would be read relative to the current directory.
  if (target_directory[0] == L'\0') return;
  lock_unpacking();
  // Looked at under the guard, which the choice of the directory and the
  // publication of a cache hold while they change it. A cache stays, held
  // until the process ends.
  if (InterlockedCompareExchange(&target_directory_kept, 0, 0) != 0) {
    unlock_unpacking();
    return;
  }
  // The handle that kept the directory in place would keep it from being
  // deleted too.
  release_held_directory(&held_target_directory);
  request_deletion();
  for (int attempt = 0; attempt < FURTHER_DELETION_ATTEMPTS && target_directory_remains();
       ++attempt) {
    Sleep(DELETION_RETRY_PAUSE_MS);
    request_deletion();
  }
  unlock_unpacking();
}

void cleanup_target() {
  stop_child();
  if (unpack_started != 1) return;
  // The sweep of earlier launches' leftovers must not hold the end of this
  // one, which may have little time left.
  stop_leftover_sweep();
  delete_target_directory();
}

void cleanup_after_system_event() {
  // Counted before the event is marked, so that the main thread, once it
  // sees the mark, also sees this clean-up running.
  InterlockedIncrement(&console_cleanups_running);
  InterlockedExchange(&console_event_seen, 1);
  cleanup_target();
  InterlockedDecrement(&console_cleanups_running);
}

BOOL WINAPI on_console_ctrl(DWORD control_type) {
  switch (control_type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      cleanup_after_system_event();
      // Handled: the main thread ends the run with the status that tells
      // what happened to the application. The system's default handling
      // would end it with a status of its own making, which Wine makes 0, a
      // success. After a close, log-off or shutdown the system ends the
      // process anyway once this returns.
      return TRUE;
    default:
      return FALSE;
  }
}

static void await_running_cleanups() {
  while (InterlockedCompareExchange(&console_cleanups_running, 0, 0) != 0) {
    Sleep(HANDLER_POLL_MS);
  }
}

DWORD end_after_console_event() {
  cleanup_target();
  await_running_cleanups();
  return CONSOLE_EVENT_EXIT_STATUS;
}

DWORD status_after_console_event(DWORD application_status) {
  await_running_cleanups();
  if (InterlockedCompareExchange(&child_terminated, 0, 0) != 0) return CONSOLE_EVENT_EXIT_STATUS;
  return application_status;
}
