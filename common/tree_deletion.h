// Deletes a directory tree with a walk of its own, through handles: each
// directory is opened by its name inside the handle of the directory above
// it, listed through its own handle, and each of its entries is opened by
// name inside it and deleted through the handle so opened. No path is looked
// up again once it was listed, so a directory swapped for a link after the
// listing cannot take the walk outside the tree. Every link, junction or
// other reparse point is deleted as the entry itself, never followed, and an
// entry is deleted or entered only when the system names what its handle
// reaches as the listed entry itself (Wine follows a Unix symbolic link even
// where Windows opens the link itself; such an entry stays).
#pragma once

#include <windows.h>

#include "common/directory_handles.h"

// The longest path the system takes in the extended-length form, with its
// terminator.
enum { EXTENDED_PATH_CAPACITY = 32768 };
// Every level of a tree adds a backslash and at least one unit to a path, so
// no walk within EXTENDED_PATH_CAPACITY goes deeper than this.
enum { TREE_DELETION_MAX_DEPTH = EXTENDED_PATH_CAPACITY / 2 };

// The working room of one walk. A walk uses no other memory, so a thread that
// deletes trees owns one of these and a walk never waits for the heap.
struct TreeDeletion {
  // Set by another thread to end the walk early, between two entries.
  volatile LONG stop_requested;
  // A GetTickCount64 value after which the walk ends early; 0 for none.
  ULONGLONG deadline_tick;
  // The root's path in the extended-length form.
  wchar_t path[EXTENDED_PATH_CAPACITY];
  // The handle of each directory from the walk's top down to the one being
  // listed.
  HANDLE directories[TREE_DELETION_MAX_DEPTH];
  // The name the system gives the directory being listed, and the one it
  // gives an entry just opened inside it: the second must be the first
  // followed by the listed name.
  wchar_t listed_directory[EXTENDED_PATH_CAPACITY];
  alignas(8) unsigned char reached[sizeof(FILE_NAME_INFO) + sizeof(wchar_t) * EXTENDED_PATH_CAPACITY];
  DirectoryListing listing;
};

// True once the walk has been asked to stop or its deadline has passed.
bool tree_deletion_stopped(const TreeDeletion* walk);

// Writes into extended the extended-length form of the absolute path:
// "\\?\C:\dir", "\\?\UNC\server\share\dir", or the path itself when it has
// that form already. Gives false, leaving extended empty, when the result
// would not fit in capacity units or path is not absolute.
bool make_extended_path(wchar_t* extended, const wchar_t* path, size_t capacity);

// Deletes what is at the absolute path: a directory with everything below
// it, or a single file or link. The directory that holds it is the one path
// the walk looks up. Read-only attributes are cleared first. Entries that
// cannot be deleted (a file held open, a reparse point the system will not
// remove) stay, together with the directories above them; everything else
// goes. Gives true when nothing is left at the path.
bool delete_tree(const wchar_t* path, TreeDeletion* walk);

// For a caller that looks at each directory before it deletes it:

// Opens the directory at the absolute path, whose entries the two calls below
// open by name, and notes its name in walk for them. INVALID_HANDLE_VALUE when
// it cannot, with the reason in GetLastError(). The caller closes the handle.
HANDLE open_tree_parent(const wchar_t* path, TreeDeletion* walk);

// Opens the entry name of parent (a handle from open_tree_parent, with walk
// as it left it) when it is a real directory, no link, and the handle
// reaches that very entry; with the access that a deletion needs and
// extra_access (READ_CONTROL to read its descriptor). INVALID_HANDLE_VALUE
// otherwise.
HANDLE open_tree_directory(HANDLE parent, const wchar_t* name, ACCESS_MASK extra_access,
                           TreeDeletion* walk);

// Deletes everything below directory, the handle that open_tree_directory
// gave for name, then the directory itself, as delete_tree does; closes the
// handle. True when the directory went.
bool delete_opened_tree(HANDLE directory, const wchar_t* name, TreeDeletion* walk);
