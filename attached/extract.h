// Writes each record of the attached data below the target directory.
#pragma once

#include <windows.h>

#include "attached/cache_listing.h"

// Creates target_directory, which must not exist yet, readable and writable
// only by the current user, SYSTEM and Administrators, and holds it open in
// held_target_directory from that moment on; an existing directory or any
// failure ends the process with status 2.
void create_target_directory();
// As create_target_directory, but gives the system error instead of ending
// the process, so that the caller can try another place.
DWORD try_create_target_directory();
// Makes the next extract_record call create_target_directory first, once,
// when its file is about to be written.
void create_target_directory_with_first_record();

// Writes the current record to record_path; the reader stands at its content
// and record_size holds its size (record_header.h).
// The file must be new: a name that reaches a file written before (through
// another letter case or an 8.3 short name) ends the process with the
// unsafe-name message and status 2.
// The caller holds the unpacking guard, so that no deletion of the target
// directory runs while the file is written.
void extract_record();

// The files written so far, summed up as a cache's marker records them.
const cache_summary* extracted_summary();
