// What a cache directory holds, summed from one listing per directory: the
// number of files, their total size and a digest of every file's name and
// size. Comparing two summaries costs a listing of each directory, never a
// read of a file, and tells a missing, an added, a renamed or a resized file.
#pragma once

#include <stdint.h>
#include <windows.h>

struct cache_summary {
  uint64_t files;
  uint64_t bytes;
  // The sum of a hash of each file's path below the directory and its size:
  // the order in which the system lists entries does not matter.
  uint64_t digest;
};

// The name of the marker at the top of a cache, which the summary leaves out.
#define CACHE_MARKER_NAME L".onefile-cache"

// Adds one file, by its path below the cache (backslash separators) and
// its size: what the listing of a tree adds for it, so that a launch that
// writes the files sums them up as it goes, without listing them again.
void add_to_cache_summary(cache_summary* summary, const wchar_t* relative_path, uint64_t size);

// Sums up the tree below directory (an absolute path). False when the tree
// holds a link, junction or other reparse point, or cannot be listed whole:
// such a tree is no cache of ours.
bool summarize_cache_tree(const wchar_t* directory, cache_summary* summary);
