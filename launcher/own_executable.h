// The extracting parent holds its own executable from its start until the
// child has been created, so that the child it starts by that path is the
// program the user started: while the handle is held, no other program can
// rename, delete or overwrite the file and put another one at its path.
#pragma once

// Opens module_path (filling it first) so that it can be neither written
// nor deleted nor renamed. A file that cannot be held so ends the process
// with a message naming it and status 2, before anything is written.
void hold_own_executable();

// Closes the handle once the child exists: an application that replaces its
// own executable, as self-updating programs do, may then do so.
void release_own_executable();
