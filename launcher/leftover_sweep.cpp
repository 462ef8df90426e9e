#include "launcher/leftover_sweep.h"

#include <wchar.h>

#include "attached/launch_settings.h"
#include "attached/private_directory.h"
#include "common/directory_handles.h"
#include "common/launch_state.h"
#include "common/tree_deletion.h"
#include "common/wide_buffer.h"
#include "launcher/cache_expiry.h"
#include "launcher/leftover_sweep_testing.h"
#include "target/process_id_value.h"
#include "target/target_name.h"

// The sweep runs beside the application and must not compete with it for
// the disk for long, nor hold the end of a short run: what it has not done
// within this time, the next launch does.
static const DWORD SWEEP_TIME_BUDGET_MS = 2000;
// A %TEMP% that piled up thousands of leftovers is cleared over several
// launches rather than in one.
static const int SWEEP_MAX_DIRECTORIES = 16;


static HANDLE sweep_thread;
static TreeDeletion sweep_walk;
static wchar_t sweep_directory[TARGET_DIRECTORY_CAPACITY];
static wchar_t own_name[TARGET_DIRECTORY_CAPACITY];
// The sweep's own listing: the walk of a leftover lists into its own room.
static DirectoryListing sweep_listing;

DWORD target_directory_process_id(const wchar_t* name) {
  if (wcsncmp(name, TARGET_NAME_PREFIX, TARGET_NAME_PREFIX_LENGTH) != 0) return 0;
  const wchar_t* at = name + TARGET_NAME_PREFIX_LENGTH;
  // The launcher writes its id without leading zeros, and never 0.
  if (*at == L'0') return 0;
  DWORD process_id = 0;
  size_t digits = read_process_id(at, &process_id);
  if (digits == 0 || at[digits] != L'_') return 0;
  at += digits + 1;
  // Each test stops at the terminator, so a short name is never read past.
  for (int i = 0; i < TIME_US_DIGITS; ++i, ++at) {
    if (!is_decimal_digit(*at)) return 0;
  }
  if (*at != L'_') return 0;
  ++at;
  for (int i = 0; i < RANDOM_TEXT_LENGTH; ++i, ++at) {
    if (!is_random_alphabet_unit(*at)) return 0;
  }
  if (*at != L'\0') return 0;
  return process_id;
}

// Anything but a clear "no such process" counts as alive: a process that
// may not be opened still owns its directory.
static bool process_is_alive(DWORD process_id) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                               /*bInheritHandle=*/FALSE, process_id);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  // An ended process that someone still holds keeps its id until released.
  bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

static bool is_leftover(DWORD attributes, const wchar_t* name, const wchar_t* own) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // A link named like a leftover may point anywhere; only real directories.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
  DWORD process_id = target_directory_process_id(name);
  if (process_id == 0 || wcscmp(name, own) == 0) return false;
  return !process_is_alive(process_id);
}

// Each candidate is opened by its listed name inside the handle of the
// directory being swept, looked at through that handle and deleted through
// it: what is checked is what goes. A directory with a leftover's name that
// someone else made, or made with another descriptor, is no leftover of ours
// and stays whole.
int sweep_leftovers(const wchar_t* directory, const wchar_t* own, TreeDeletion* walk) {
  HANDLE parent = open_tree_parent(directory, walk);
  if (parent == INVALID_HANDLE_VALUE) return 0;
  int deleted = 0;
  const wchar_t* mask = TARGET_NAME_MASK;
  while (!tree_deletion_stopped(walk) && read_directory_entry(parent, &sweep_listing, mask)) {
    mask = nullptr;
    const wchar_t* name = sweep_listing.name;
    if (!is_leftover(sweep_listing.attributes, name, own)) continue;
    HANDLE candidate = open_tree_directory(parent, name, READ_CONTROL, walk);
    if (candidate == INVALID_HANDLE_VALUE) continue;
    if (!directory_is_private(candidate)) {
      CloseHandle(candidate);
      continue;
    }
    if (delete_opened_tree(candidate, name, walk)) ++deleted;
    if (deleted >= SWEEP_MAX_DIRECTORIES) break;
  }
  CloseHandle(parent);
  return deleted;
}

static DWORD WINAPI run_sweep(void*) {
  int deleted = sweep_leftovers(sweep_directory, own_name, &sweep_walk);
  // Caches beside a cache: one budget and one count for both.
  if (InterlockedCompareExchange(&target_directory_kept, 0, 0) != 0) {
    remove_unused_caches(sweep_directory, own_name, cache_unused_days(),
                         SWEEP_MAX_DIRECTORIES - deleted, &sweep_walk);
  }
  return 0;
}

void start_leftover_sweep() {
  const wchar_t* last_backslash = wcsrchr(target_directory, L'\\');
  if (last_backslash == nullptr) return;
  wide_copy(own_name, last_backslash + 1, TARGET_DIRECTORY_CAPACITY);
  wide_copy(sweep_directory, target_directory, TARGET_DIRECTORY_CAPACITY);
  sweep_directory[last_backslash - target_directory] = L'\0';
  sweep_walk.deadline_tick = GetTickCount64() + SWEEP_TIME_BUDGET_MS;
  sweep_thread = CreateThread(/*lpThreadAttributes=*/nullptr, /*dwStackSize=*/0, run_sweep,
                              /*lpParameter=*/nullptr, /*dwCreationFlags=*/0,
                              /*lpThreadId=*/nullptr);
}

// The sweep looks at its deadline between any two entries, so it ends
// within its budget unless a single system call blocks; the wait is bounded
// all the same, and the launch then ends without it.
void await_leftover_sweep() {
  if (sweep_thread != nullptr) WaitForSingleObject(sweep_thread, SWEEP_TIME_BUDGET_MS);
}

void stop_leftover_sweep() {
  InterlockedExchange(&sweep_walk.stop_requested, 1);
  await_leftover_sweep();
}
