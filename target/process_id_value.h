// PID: the extracting parent's process id, appended at the end of the output.
#pragma once

#include <stddef.h>
#include <windows.h>

#include "target/spec_output.h"

void append_process_id(spec_output* output);

// Reads the decimal digits of a process id that begin text: ASCII digits
// only (no blank, no sign), leading zeros allowed, a value that fits in 32
// bits. Gives how many units it read, or 0 when text does not begin with
// such a number; *id is set only then.
size_t read_process_id(const wchar_t* text, DWORD* id);

// As read_process_id, for a text that must be the number and nothing else:
// a pinned or inherited VELDOR_ONEFILE_PARENT.
bool parse_process_id(const wchar_t* text, DWORD* id);
