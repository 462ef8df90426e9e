// A lasting target directory, a cache. A launch uses one only when it
// verifies: a real directory (no link, no junction), made by a launch of
// this user at this integrity level (its owner and descriptor), with a
// marker that carries this executable's content key, and every file
// present with the size that the marker's summary records. Otherwise the
// launch unpacks into a fresh staging directory beside it, writes the
// marker last and publishes the whole tree under the cache's name in one
// rename: a cache is complete or absent.
#pragma once

#include <windows.h>

enum cache_state {
  // Nothing at the path.
  CACHE_ABSENT,
  CACHE_VALID,
  // Made by a launch of ours, but incomplete, changed or of another build.
  CACHE_OURS_BROKEN,
  // Anything else: a link, a file, another owner or descriptor, or a cache
  // that another launch is using or removing. Never touched.
  CACHE_FOREIGN
};

// Looks at the cache at path; check_files compares the files with the
// marker's summary. A valid cache stays held open in held_target_directory,
// without sharing its deletion, until release_cache.
cache_state inspect_cache(const wchar_t* path, bool check_files);
void release_cache();

// The parent, with target_directory naming a cache: uses it when it
// verifies; else replaces a broken one of ours, makes a staging directory
// beside it and points target_directory at that. False, with the system
// error and target_directory naming the cache, when neither works.
bool take_cache(DWORD* error);

// Whether take_cache found a valid cache, so that nothing is unpacked.
bool cache_was_found();
// Whether the files go to a staging directory that publish_cache publishes.
bool cache_is_staged();

// After the unpacking: writes the marker into the staging directory and
// renames it to the cache's name; when another launch published first, its
// cache is used and the staging directory deleted. target_directory then
// names the cache. A cache that can be neither published nor used ends the
// launch with a message; the staging directory stays for a later sweep.
void publish_cache();
