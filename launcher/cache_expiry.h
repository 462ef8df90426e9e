// Removes caches that no launch has used for a while, beside the cache that
// this launch uses: a new build makes a new cache, and the old one would
// otherwise stay for ever.
#pragma once

#include <windows.h>

#include "common/tree_deletion.h"

// Removes, from directory, the caches other than own_name that are ours (a
// real directory with the launcher's owner and descriptor and a valid
// marker), not in use (no launch holds them) and unused for more than
// unused_days; at most limit of them, within walk's bounds. Gives how many
// were removed whole.
int remove_unused_caches(const wchar_t* directory, const wchar_t* own_name, DWORD unused_days,
                         int limit, TreeDeletion* walk);
