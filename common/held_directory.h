// A directory that a run holds open for as long as it uses it. The handle
// does not share deletion, so while it is held no other program can delete
// the directory or rename it, nor (on NTFS) rename a folder above it: every
// path that the run builds below the directory keeps naming what the run
// made. Closing the handle gives the directory back, before the run's own
// deletion of it.
#pragma once

#include <windows.h>

// Makes directory, which must not exist yet, with descriptor (null for the
// inherited one), and opens it in the same step, so that no other program
// can put another directory under its name in between. Gives ERROR_SUCCESS
// and the open handle in *held, or the system error (ERROR_ALREADY_EXISTS
// when anything is at the path already) with *held left as it was. The
// handle is not inherited by child processes.
DWORD create_held_directory(const wchar_t* directory, PSECURITY_DESCRIPTOR descriptor,
                            HANDLE* held);

// Closes the handle in *held, if any, and leaves null there. Safe to call
// again, and from any thread: only one caller finds the handle to close.
void release_held_directory(HANDLE* held);
