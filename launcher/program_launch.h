// A program as the application: the extracting parent starts it from the
// target directory in place of a second instance of the launcher, with the
// command line that the launcher itself received, element 0 replaced by the
// program's path and the rest passed on unit for unit.
#pragma once

#include <wchar.h>

// The part of line after its element 0. An element 0 that begins with a
// double quote ends at the next one, which it includes; the program's path
// then stands quoted in its place, so that what follows the closing quote
// stays where it stood both for parsers that end element 0 there (the
// system's search for a program, CommandLineToArgvW) and for those that go
// on to the next blank (the C runtimes, Rust, Go). Any other element 0 ends
// at the first blank or tab outside double quotes, as the runtimes end it;
// only when such an element 0 holds a double quote, which no shell writes,
// does CommandLineToArgvW read the rest differently. A program that parses
// its own command line thus finds after element 0 what it finds when
// started directly.
const wchar_t* command_line_tail(const wchar_t* line);

// Reads the first record, the program, and builds child_command_line for it
// without writing its file (a cache holds it already). A command line that
// the system could not take whole is refused; archived data without any
// record ends the process with a message.
void find_program_record();

// The same, and writes its file. A command line that the system could not take whole is
// refused before the file is written; archived data without any record ends
// the process with a message.
void unpack_program_record();

// After the directory that holds the program was renamed to target_directory
// (a staging directory published as a cache), whose old name was
// old_directory_length units long: the program's path and command line
// name it where it is now.
void follow_published_program(size_t old_directory_length);
