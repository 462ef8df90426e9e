// Brings an executable's path to one form, so that two names of one file
// compare equal: the final path through an open handle, without the "\\?\"
// prefix; short_directory.h then gives the directory part its short form.
#pragma once

#include <stddef.h>
#include <wchar.h>

// Leaves the path as it is when the file cannot be opened.
void canonicalize_path(wchar_t* path, size_t capacity);
