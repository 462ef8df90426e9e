// Starts the loading child (the same executable, the same arguments with
// element 0 replaced by the executable's full path), or the unpacked program
// when the application is one; waits for it, cleans up and gives its exit
// code.
#pragma once

#include <windows.h>

// Starts the child with child_command_line, which build_child_command_line
// (or, for a program, unpack_program_record) filled before anything was
// unpacked, waits for it, cleans up and gives its exit code.
DWORD launch_child();
