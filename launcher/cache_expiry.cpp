#include "launcher/cache_expiry.h"

#include <stdint.h>
#include <wchar.h>

#include "attached/cache_marker.h"
#include "attached/private_directory.h"
#include "common/directory_handles.h"
#include "common/launch_state.h"
#include "launcher/leftover_sweep_testing.h"

// A day in the 100-nanosecond intervals of the system time.
static const uint64_t INTERVALS_PER_DAY = 864000000000ull;
// A name found in a listing has at most MAX_PATH units.
enum { EXPIRY_PATH_CAPACITY = TARGET_DIRECTORY_CAPACITY + MAX_PATH + 1 };

static wchar_t candidate[EXPIRY_PATH_CAPACITY];
static DirectoryListing expiry_listing;

static bool join(wchar_t* out, const wchar_t* directory, const wchar_t* name) {
  size_t directory_length = wcslen(directory);
  size_t name_length = wcslen(name);
  if (directory_length + 1 + name_length + 1 > EXPIRY_PATH_CAPACITY) return false;
  wmemcpy(out, directory, directory_length);
  out[directory_length] = L'\\';
  wmemcpy(out + directory_length + 1, name, name_length + 1);
  return true;
}

// A valid marker whose last use lies more than unused_days back.
static bool unused_for(const wchar_t* path, DWORD unused_days) {
  cache_marker marker;
  if (!read_cache_marker(path, &marker)) return false;
  uint64_t now = system_time_now();
  uint64_t age = static_cast<uint64_t>(unused_days) * INTERVALS_PER_DAY;
  return marker.last_used < now && now - marker.last_used > age;
}

static bool is_candidate(DWORD attributes, const wchar_t* name, const wchar_t* own_name) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // A link in a cache's place may point anywhere; only real directories.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
  if (name[0] == L'.' || wcscmp(name, own_name) == 0) return false;
  // A staging directory, about to be published or left by a killed launch:
  // the sweep of leftovers judges it, by its process id.
  return target_directory_process_id(name) == 0;
}

// Each cache is opened by its listed name inside the handle of the folder,
// with the access that its deletion needs: the open fails while a launch
// holds the cache (without sharing its deletion), and while this handle is
// open, a launch that comes to use the cache cannot open it and goes on to
// its next place. What is looked at through the handle is what goes.
int remove_unused_caches(const wchar_t* directory, const wchar_t* own_name, DWORD unused_days,
                         int limit, TreeDeletion* walk) {
  HANDLE parent = open_tree_parent(directory, walk);
  if (parent == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  while (removed < limit && !tree_deletion_stopped(walk) &&
         read_directory_entry(parent, &expiry_listing, /*mask=*/nullptr)) {
    const wchar_t* name = expiry_listing.name;
    if (!is_candidate(expiry_listing.attributes, name, own_name) ||
        !join(candidate, directory, name) || !unused_for(candidate, unused_days)) {
      continue;
    }
    HANDLE cache = open_tree_directory(parent, name, READ_CONTROL, walk);
    if (cache == INVALID_HANDLE_VALUE) continue;
    // The marker once more, now that no launch can take the cache up.
    if (!directory_is_private(cache) || !unused_for(candidate, unused_days)) {
      CloseHandle(cache);
      continue;
    }
    if (delete_opened_tree(cache, name, walk)) ++removed;
  }
  CloseHandle(parent);
  return removed;
}
