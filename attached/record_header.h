// The header of each record of the attached data, read in this one place:
// its name, checked, and the size of its content.
#pragma once

#include <stdint.h>

#include "attached/block_format.h"

// The name of the record being read, with its terminator.
extern wchar_t record_name[RECORD_NAME_CAPACITY];
// The size of its content, at which the reader stands after the header.
extern uint64_t record_size;

// Reads the next name into record_name, up to its zero unit, and then, for a
// record (any name but the empty one that ends the stream), its size into
// record_size. Gives false at the end of the stream. A name longer than
// record_name holds is damaged data and ends the process with the decode
// message; a name that could reach outside the target directory, or that
// Windows would not store as given, ends it with a message naming it. Both
// end with status 2.
bool read_record_header();

// Whether name is a plain relative path of components that Windows stores
// as given: no drive or colon, no leading, trailing or doubled backslash, no
// forward slash, no "." or ".." component, no forbidden or control
// character, no device name and no trailing dot or blank.
bool record_name_is_safe(const wchar_t* name);
