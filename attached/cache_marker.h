// The marker at the top of a cache, written last, before the cache is
// published: the content key of the executable that made it, the summary of
// its files, and the time of its last use, which each launch that uses the
// cache records.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "attached/cache_listing.h"

// Layout, little-endian: the magic, the content key (16 ASCII hex digits),
// the number of files, their total size, the digest of the summary, the
// time of the last use (a system time in 100-nanosecond intervals).
#define CACHE_MARKER_MAGIC "onefile cache 1\n"
enum {
  CACHE_MARKER_MAGIC_LENGTH = 16,
  CACHE_MARKER_KEY_OFFSET = 16,
  CACHE_MARKER_KEY_LENGTH = 16,
  CACHE_MARKER_FILES_OFFSET = 32,
  CACHE_MARKER_BYTES_OFFSET = 40,
  CACHE_MARKER_DIGEST_OFFSET = 48,
  CACHE_MARKER_USED_OFFSET = 56,
  CACHE_MARKER_LENGTH = 64
};

struct cache_marker {
  char key[CACHE_MARKER_KEY_LENGTH];
  cache_summary summary;
  uint64_t last_used;
};

// Writes the marker into directory as a new file; false when it cannot be
// written whole (a file of that name already there among them).
bool write_cache_marker(const wchar_t* directory, const cache_marker* marker);

// Reads the marker of directory; false when it is missing, cut short, of
// another length or without the magic.
bool read_cache_marker(const wchar_t* directory, cache_marker* marker);

// Records now as the marker's time of last use; failures are not reported,
// the cache only ages sooner.
void record_cache_use(const wchar_t* directory);

// The system time now, as the marker records it.
uint64_t system_time_now();
