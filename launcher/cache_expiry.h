// Removes caches that no launch has used for a while, beside the cache that
// this launch uses: a new build makes a new cache, and the old one would
// otherwise stay for ever.
#pragma once

#include <windows.h>

#include "common/tree_deletion.h"

// Removes, from directory, the caches other than own_name that are ours (a
// real directory with a valid marker), not in use (no launch holds them)
// and unused for more than unused_days; at most limit of them, within
// walk's bounds. Each is first renamed, through a handle that keeps every
// launch out of it, to a leftover name of this process, so that no launch
// can start using it while it is deleted, and a deletion cut short is swept
// like any leftover. Gives how many were removed whole.
int remove_unused_caches(const wchar_t* directory, const wchar_t* own_name, DWORD unused_days,
                         int limit, TreeDeletion* walk);
