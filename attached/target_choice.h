// Which of the executable's specs names the target directory. The parent
// takes the first whose directory it can make and pins its number in the
// environment; the child expands the pinned one, and so names the same
// directory.
#pragma once

#include <stddef.h>
#include <wchar.h>

// The spec that fix_target_directory expands first: the parent starts with
// the first; the child takes the pinned one, and a pin that names none ends
// it as a failed expansion does.
int first_target_spec_index(bool is_parent);

// Expands spec into target_directory as an absolute path; false when the
// spec cannot be expanded or made absolute.
bool expand_absolute_target(const wchar_t* spec);

// The parent of an executable with settings: makes the directory of the
// first spec that works, from the one in target_directory on, leaves its
// path in target_directory and pins its number. When none works, the
// launch ends with a message that names every path tried.
void choose_target_directory(int first_index);
