// The child's command line, built so that the child's runtime splits it into
// exactly the arguments that the launcher's runtime split from its own.
#pragma once

#include <windows.h>

// The longest command line that CreateProcessW takes, with its terminator:
// 32,767 units. A longer one is cut, so it is refused instead.
enum { CHILD_COMMAND_LINE_CAPACITY = 32767 };
extern wchar_t child_command_line[CHILD_COMMAND_LINE_CAPACITY];

// Appends text to child_command_line unit for unit, with the same refusal of
// a line that would not fit.
void append_command_line_text(const wchar_t* text);

// Fills child_command_line from the arguments that the runtime split from
// the launcher's own command line: each re-quoted, separated by one blank,
// element 0 replaced by module_path (own_executable.h).
void build_child_command_line();
