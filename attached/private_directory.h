// A directory that only this user, SYSTEM and Administrators may touch.
#pragma once

#include <windows.h>

// Creates directory, which must not exist yet, with a protected access list
// granting full access to the current user, SYSTEM and Administrators only,
// and a mandatory label at this process's integrity level that forbids
// writes from below it; files and directories created inside inherit both.
// The directory is opened as it is made and the handle left in *held (see
// held_directory.h). Gives ERROR_SUCCESS or the system error of the step that
// failed (ERROR_ALREADY_EXISTS when anything is at the path already).
DWORD create_private_directory(const wchar_t* directory, HANDLE* held);

// True when directory, a handle opened with READ_CONTROL, is one that this
// user made private as create_private_directory makes it:
// - its owner is this process's user, or Administrators where the token
//   makes them the default owner of what it creates (an elevated token);
// - its access list is protected (nothing inherited) and is exactly the one
//   create_private_directory gives: full access, inherited by everything
//   below, for the user, SYSTEM and Administrators, in that order;
// - its mandatory label is exactly the one create_private_directory gives:
//   no writes from below this process's integrity level.
// Anything else, or a descriptor that cannot be read, gives false. The
// handle is what is looked at, so a caller that goes on to use the directory
// through the same handle uses what was checked; no path is looked up.
// Only Windows stores and shows all of this. Wine keeps no descriptors: it
// shows one made from the Unix owner and permission bits, with neither
// protection nor label; there the check is that the owner is ours and that
// no one but the user, SYSTEM and Administrators is granted anything, which
// is all that Wine shows (and Wine enforces none of it).
bool directory_is_private(HANDLE directory);
