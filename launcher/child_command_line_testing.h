// The quoting of one argument of the child's command line, for tests.
#pragma once

// Appends one argument to child_command_line, quoted so that the runtime's
// parser gives it back unchanged. A command line that would not fit ends the
// process with a message and status 2.
void append_quoted_argument(const wchar_t* argument);
