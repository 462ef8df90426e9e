#include "attached/cache_listing.h"

#include <wchar.h>

#include "common/tree_deletion.h"

// FNV-1a, 64 bits: a well-spread hash of a path, cheap beside the listing.
static const uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ull;
static const uint64_t FNV_PRIME = 0x100000001b3ull;
// Mixes a file's size into its name's hash (an odd multiplier of the
// golden ratio, so that sizes spread over every bit).
static const uint64_t SIZE_MIX = 0x9e3779b97f4a7c15ull;

static wchar_t walk_path[EXTENDED_PATH_CAPACITY];
// Where the part below the cache begins in walk_path: the digest hashes the
// path relative to the cache, so a cache moved into place keeps its digest.
static size_t relative_start;

// Letter case folded: a directory keeps the case of the first record that
// made it, and a later record may name it otherwise ("a\x", then "A\y").
static uint64_t path_hash(const wchar_t* relative) {
  uint64_t hash = FNV_OFFSET_BASIS;
  for (const wchar_t* unit = relative; *unit != L'\0'; ++unit) {
    wchar_t folded = *unit >= L'a' && *unit <= L'z' ? *unit - L'a' + L'A' : *unit;
    hash ^= static_cast<uint16_t>(folded);
    hash *= FNV_PRIME;
  }
  return hash;
}

void add_to_cache_summary(cache_summary* summary, const wchar_t* relative_path, uint64_t size) {
  ++summary->files;
  summary->bytes += size;
  summary->digest += path_hash(relative_path) ^ (size * SIZE_MIX);
}

static bool is_dot_entry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// walk_path holds the directory; each entry is appended in turn and cut off
// again. Recursion is bounded by the path's capacity.
static bool summarize_below(size_t length, bool top, cache_summary* summary) {
  if (length + 3 > EXTENDED_PATH_CAPACITY) return false;
  wmemcpy(walk_path + length, L"\\*", 3);
  WIN32_FIND_DATAW found;
  HANDLE listing = FindFirstFileExW(walk_path, FindExInfoBasic, &found, FindExSearchNameMatch,
                                    /*lpSearchFilter=*/nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) return false;
  bool sound = true;
  do {
    if (is_dot_entry(found.cFileName)) continue;
    if (top && wcscmp(found.cFileName, CACHE_MARKER_NAME) == 0) continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      sound = false;
      break;
    }
    size_t name_length = wcslen(found.cFileName);
    if (length + 1 + name_length + 1 > EXTENDED_PATH_CAPACITY) {
      sound = false;
      break;
    }
    walk_path[length] = L'\\';
    wmemcpy(walk_path + length + 1, found.cFileName, name_length + 1);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      sound = summarize_below(length + 1 + name_length, /*top=*/false, summary);
      if (!sound) break;
    } else {
      uint64_t size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
      add_to_cache_summary(summary, walk_path + relative_start, size);
    }
  } while (FindNextFileW(listing, &found));
  if (sound && GetLastError() != ERROR_NO_MORE_FILES) sound = false;
  FindClose(listing);
  walk_path[length] = L'\0';
  return sound;
}

bool summarize_cache_tree(const wchar_t* directory, cache_summary* summary) {
  summary->files = 0;
  summary->bytes = 0;
  summary->digest = 0;
  if (!make_extended_path(walk_path, directory, EXTENDED_PATH_CAPACITY)) return false;
  size_t length = wcslen(walk_path);
  relative_start = length + 1;
  return summarize_below(length, /*top=*/true, summary);
}
