// A seam in the deletion walk, for tests that change a tree while it is
// being deleted.
#pragma once

// hook runs with each entry's name after the walk has listed the entry and
// before it opens it; null for none.
void set_tree_deletion_listing_hook(void (*hook)(const wchar_t* name));
