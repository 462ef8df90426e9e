#include "attached/cache_directory.h"

#include <string.h>
#include <wchar.h>

#include "attached/cache_marker.h"
#include "attached/extract.h"
#include "attached/private_directory.h"
#include "common/error_reporting.h"
#include "common/held_directory.h"
#include "common/launch_state.h"
#include "common/tree_deletion.h"
#include "common/wide_buffer.h"
#include "target/content_value.h"
#include "target/target_name.h"
#include "target/target_spec.h"

// The staging directory is named as a per-launch directory is named
// (target_name.h), so that the sweep of leftovers takes one that an
// interrupted launch left.

// Further tries of the publishing rename while something holds the staging
// directory: half a second in all, as long as a look at a directory takes.
static const int RENAME_ATTEMPTS = 50;
static const DWORD RENAME_RETRY_PAUSE_MS = 10;

static wchar_t cache_path[TARGET_DIRECTORY_CAPACITY];
static wchar_t staging_path[TARGET_DIRECTORY_CAPACITY];
static bool found;
static bool staged;
// Deleting a broken cache or a lost staging directory runs on the main
// thread, apart from the clean-up's and the sweep's walks.
static TreeDeletion cache_walk;

void release_cache() { release_held_directory(&held_target_directory); }

static bool key_matches(const cache_marker& marker) {
  const wchar_t* key = content_key();
  if (key == nullptr) return false;
  for (int i = 0; i < CACHE_MARKER_KEY_LENGTH; ++i) {
    if (static_cast<wchar_t>(static_cast<unsigned char>(marker.key[i])) != key[i]) return false;
  }
  return true;
}

// The directory itself, never what a link at its place points to. Opened
// without sharing deletion: while it is held, no one renames or removes it,
// and a launch that removes old caches sees it in use.
static HANDLE open_cache_directory(const wchar_t* path) {
  return CreateFileW(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, /*lpSecurityAttributes=*/nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                     /*hTemplateFile=*/nullptr);
}

static bool is_reparse_point(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

static cache_state inspect_held(HANDLE directory, const wchar_t* path, bool check_files) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(directory, &information)) return CACHE_FOREIGN;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      is_reparse_point(information.dwFileAttributes)) {
    return CACHE_FOREIGN;
  }
  // Made by a launch of this user at this integrity level, as a staging
  // directory is made; a directory that anyone else made in advance is
  // never adopted, whatever it holds.
  if (!directory_is_private(directory)) return CACHE_FOREIGN;
  cache_marker marker;
  if (!read_cache_marker(path, &marker) || !key_matches(marker)) return CACHE_OURS_BROKEN;
  if (!check_files) return CACHE_VALID;
  cache_summary summary;
  if (!summarize_cache_tree(path, &summary) || summary.files != marker.summary.files ||
      summary.bytes != marker.summary.bytes || summary.digest != marker.summary.digest) {
    return CACHE_OURS_BROKEN;
  }
  return CACHE_VALID;
}

cache_state inspect_cache(const wchar_t* path, bool check_files) {
  release_cache();
  // Wine shows a Unix link as a reparse point by its name only, not through
  // a handle opened on it; Windows shows it both ways.
  if (is_reparse_point(GetFileAttributesW(path))) return CACHE_FOREIGN;
  HANDLE directory = open_cache_directory(path);
  if (directory == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? CACHE_ABSENT
                                                                           : CACHE_FOREIGN;
  }
  cache_state state = inspect_held(directory, path, check_files);
  if (state == CACHE_VALID) {
    held_target_directory = directory;
  } else {
    CloseHandle(directory);
  }
  return state;
}

bool cache_was_found() { return found; }
bool cache_is_staged() { return staged; }

// A broken cache goes only when no launch uses it: one that does holds it
// without sharing deletion, and the open for its deletion then fails. It is
// opened by name inside its folder, checked and deleted through one handle.
static bool remove_broken_cache() {
  static wchar_t folder[TARGET_DIRECTORY_CAPACITY];
  wide_copy(folder, cache_path, TARGET_DIRECTORY_CAPACITY);
  wchar_t* last_backslash = wcsrchr(folder, L'\\');
  if (last_backslash == nullptr) return false;
  *last_backslash = L'\0';
  const wchar_t* name = last_backslash + 1;
  HANDLE parent = open_tree_parent(folder, &cache_walk);
  if (parent == INVALID_HANDLE_VALUE) return false;
  HANDLE cache = open_tree_directory(parent, name, READ_CONTROL, &cache_walk);
  bool removed = false;
  if (cache != INVALID_HANDLE_VALUE) {
    if (directory_is_private(cache)) {
      removed = delete_opened_tree(cache, name, &cache_walk);
    } else {
      CloseHandle(cache);
    }
  }
  CloseHandle(parent);
  return removed;
}

// "<the cache's folder>\onefile_<pid>_<time>_<random>".
static bool build_staging_path() {
  wchar_t* last_backslash = wcsrchr(cache_path, L'\\');
  if (last_backslash == nullptr) return false;
  static wchar_t name[TARGET_DIRECTORY_CAPACITY];
  if (!expand_target_spec(name, TARGET_NAME_VALUES, TARGET_DIRECTORY_CAPACITY)) return false;
  size_t folder_length = static_cast<size_t>(last_backslash - cache_path);
  if (folder_length + 1 + TARGET_NAME_PREFIX_LENGTH + wcslen(name) + 1 > TARGET_DIRECTORY_CAPACITY) {
    return false;
  }
  wmemcpy(staging_path, cache_path, folder_length + 1);
  staging_path[folder_length + 1] = L'\0';
  wide_append(staging_path, TARGET_NAME_PREFIX, TARGET_DIRECTORY_CAPACITY);
  wide_append(staging_path, name, TARGET_DIRECTORY_CAPACITY);
  return true;
}

bool take_cache(DWORD* error) {
  wide_copy(cache_path, target_directory, TARGET_DIRECTORY_CAPACITY);
  cache_state state = inspect_cache(cache_path, /*check_files=*/true);
  if (state == CACHE_VALID) {
    found = true;
    record_cache_use(cache_path);
    return true;
  }
  *error = ERROR_ALREADY_EXISTS;
  if (state == CACHE_FOREIGN) return false;
  if (state == CACHE_OURS_BROKEN && !remove_broken_cache()) return false;
  *error = ERROR_BUFFER_OVERFLOW;
  if (!build_staging_path()) return false;
  wide_copy(target_directory, staging_path, TARGET_DIRECTORY_CAPACITY);
  *error = try_create_target_directory();
  if (*error != ERROR_SUCCESS) {
    wide_copy(target_directory, cache_path, TARGET_DIRECTORY_CAPACITY);
    return false;
  }
  staged = true;
  return true;
}

static bool write_marker_of_staging() {
  cache_marker marker;
  const wchar_t* key = content_key();
  for (int i = 0; i < CACHE_MARKER_KEY_LENGTH; ++i) marker.key[i] = static_cast<char>(key[i]);
  marker.last_used = system_time_now();
  // Summed up as the files were written: no second listing.
  marker.summary = *extracted_summary();
  return write_cache_marker(staging_path, &marker);
}

// A scanner, or a launch that looks at the directory beside its own cache,
// may hold it open for a moment; a cache already published ends the tries.
static bool rename_staging_directory() {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(staging_path, cache_path, /*dwFlags=*/0)) return true;
    DWORD error = GetLastError();
    bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    if (!held || attempt == RENAME_ATTEMPTS ||
        GetFileAttributesW(cache_path) != INVALID_FILE_ATTRIBUTES) {
      SetLastError(error);
      return false;
    }
    Sleep(RENAME_RETRY_PAUSE_MS);
  }
}

void publish_cache() {
  if (!staged) return;
  if (!write_marker_of_staging()) {
    fail_with_path_and_system_error(MESSAGE_NO_TARGET_DIRECTORY, cache_path, GetLastError());
  }
  // Held, the staging directory could not be renamed; the cache that takes
  // its place is verified and held again below.
  release_held_directory(&held_target_directory);
  bool renamed = rename_staging_directory();
  DWORD rename_error = GetLastError();
  // Ours, just renamed, or another launch's, published first: either way
  // it must verify, and stays held from here on. Only the other's files
  // are compared: ours were summed a moment ago.
  cache_state state = inspect_cache(cache_path, /*check_files=*/!renamed);
  if (state != CACHE_VALID) {
    fail_with_path_and_system_error(MESSAGE_NO_TARGET_DIRECTORY, cache_path,
                                    renamed ? ERROR_ALREADY_EXISTS : rename_error);
  }
  wide_copy(target_directory, cache_path, TARGET_DIRECTORY_CAPACITY);
  staged = false;
  InterlockedExchange(&target_directory_kept, 1);
  if (!renamed) delete_tree(staging_path, &cache_walk);
}
