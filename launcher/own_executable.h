// The launcher's own executable: its path, read from the system once, the
// forms derived from it (canonical for comparing, directory for the
// application), and the handle through which the extracting parent holds
// the file from its start until the child has been created, so that the
// child it starts by that path is the program the user started: while the
// handle is held, no other program can rename, delete or overwrite the file
// and put another one at its path.
#pragma once

#include <windows.h>

// Room for the long paths the manifest allows; a module path that fills it
// whole was cut short by the system and would name another file.
enum { MODULE_PATH_CAPACITY = 4096 };
// The path as the system reports it, not canonicalised: the child is started
// by it and the application sees the directory by the name it was started
// from.
extern wchar_t module_path[MODULE_PATH_CAPACITY];

// Fills module_path when it is empty; a path that cannot be obtained whole
// ends the process with abort().
void fill_module_path();

// A final path may be longer than the path that named the file.
enum { OWN_CANONICAL_PATH_CAPACITY = 4097 };
// module_path canonicalised with its directory part shortened, as a path
// that another process reports for this file is brought to compare equal.
extern wchar_t own_canonical_path[OWN_CANONICAL_PATH_CAPACITY];

// Fills own_canonical_path (and module_path) when it is empty.
void fill_own_canonical_path();

// module_path without its last component.
extern wchar_t executable_directory[MODULE_PATH_CAPACITY];

// Fills executable_directory (and module_path) when it is empty.
void fill_executable_directory();

// Opens module_path (filling it first) so that it can be neither written
// nor deleted nor renamed. A file that cannot be held so ends the process
// with a message naming it and status 2, before anything is written.
void hold_own_executable();

// Closes the handle once the child exists: an application that replaces its
// own executable, as self-updating programs do, may then do so.
void release_own_executable();
