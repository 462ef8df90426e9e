#include "launcher/cache_expiry.h"

#include <stdint.h>
#include <wchar.h>

#include "attached/cache_marker.h"
#include "common/launch_state.h"
#include "common/wide_buffer.h"
#include "launcher/leftover_sweep_testing.h"
#include "target/target_spec.h"

// A day in the 100-nanosecond intervals of the system time.
static const uint64_t INTERVALS_PER_DAY = 864000000000ull;
// The middle part of the leftover names given to caches on their way out:
// counted down from here, apart from the microseconds that name this
// launch's own staging directory most of the time.
static const int FIRST_LEFTOVER_NUMBER = 999999;
// A name found in a listing has at most MAX_PATH units.
enum { EXPIRY_PATH_CAPACITY = TARGET_DIRECTORY_CAPACITY + MAX_PATH + 1 };

static wchar_t listing_pattern[EXPIRY_PATH_CAPACITY];
static wchar_t candidate[EXPIRY_PATH_CAPACITY];
static wchar_t leftover[EXPIRY_PATH_CAPACITY];
static wchar_t id_and_random[TARGET_DIRECTORY_CAPACITY];
// FILE_RENAME_INFO with room for a whole path after its fixed part.
static DWORD rename_information[(sizeof(FILE_RENAME_INFO) + EXPIRY_PATH_CAPACITY * 2) / 4 + 1];

static bool join(wchar_t* out, const wchar_t* directory, const wchar_t* name) {
  size_t directory_length = wcslen(directory);
  size_t name_length = wcslen(name);
  if (directory_length + 1 + name_length + 1 > EXPIRY_PATH_CAPACITY) return false;
  wmemcpy(out, directory, directory_length);
  out[directory_length] = L'\\';
  wmemcpy(out + directory_length + 1, name, name_length + 1);
  return true;
}

// "onefile_<pid>_<number>_<random>": the leftover sweep's own pattern.
static bool build_leftover_name(const wchar_t* directory, int number) {
  const wchar_t* separator = wcschr(id_and_random, L'_');
  if (separator == nullptr) return false;
  wchar_t name[TARGET_DIRECTORY_CAPACITY];
  int length = swprintf(name, TARGET_DIRECTORY_CAPACITY, L"onefile_%.*ls_%06d%ls",
                        static_cast<int>(separator - id_and_random), id_and_random, number,
                        separator);
  return length > 0 && join(leftover, directory, name);
}

static bool rename_held_to(HANDLE held, const wchar_t* name) {
  FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(rename_information);
  size_t length = wcslen(name);
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
  wmemcpy(rename->FileName, name, length + 1);
  return SetFileInformationByHandle(held, FileRenameInfo, rename, sizeof rename_information) != 0;
}

// Wine reads the name as a path of the process, so only the whole path
// keeps the directory where it is there; Windows may pass the name on to
// the file system unchanged, which takes a bare name as one in the same
// directory and refuses a path of the process's form.
static bool rename_held(HANDLE held) {
  const wchar_t* name = wcsrchr(leftover, L'\\') + 1;
  return rename_held_to(held, leftover) || rename_held_to(held, name);
}

static bool unused_for(const wchar_t* path, DWORD unused_days) {
  cache_marker marker;
  if (!read_cache_marker(path, &marker)) return false;
  uint64_t now = system_time_now();
  uint64_t age = static_cast<uint64_t>(unused_days) * INTERVALS_PER_DAY;
  return marker.last_used < now && now - marker.last_used > age;
}

// Holds the cache with deletion access, which fails while any launch holds
// it without sharing deletion, and keeps every launch out until closed.
static bool take_unused_cache(const wchar_t* directory, DWORD unused_days, int number) {
  HANDLE held = CreateFileW(candidate, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                            /*hTemplateFile=*/nullptr);
  if (held == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  bool taken = GetFileInformationByHandle(held, &information) &&
               (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
               (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
               unused_for(candidate, unused_days) && build_leftover_name(directory, number) &&
               rename_held(held);
  CloseHandle(held);
  return taken;
}

int remove_unused_caches(const wchar_t* directory, const wchar_t* own_name, DWORD unused_days,
                         int limit, TreeDeletion* walk) {
  if (!expand_target_spec(id_and_random, L"{PID}_{RANDOM}", TARGET_DIRECTORY_CAPACITY) ||
      !join(listing_pattern, directory, L"*")) {
    return 0;
  }
  WIN32_FIND_DATAW found;
  HANDLE listing = FindFirstFileExW(listing_pattern, FindExInfoBasic, &found,
                                    FindExSearchLimitToDirectories, /*lpSearchFilter=*/nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  int number = FIRST_LEFTOVER_NUMBER;
  do {
    if (tree_deletion_stopped(walk) || removed >= limit) break;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        found.cFileName[0] == L'.' || wcscmp(found.cFileName, own_name) == 0 ||
        // A staging directory, about to be published or left by a killed
        // launch: the sweep of leftovers judges it, by its process id.
        target_directory_process_id(found.cFileName) != 0 ||
        !join(candidate, directory, found.cFileName)) {
      continue;
    }
    if (!take_unused_cache(directory, unused_days, number--)) continue;
    if (delete_tree(leftover, walk)) ++removed;
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
  return removed;
}
