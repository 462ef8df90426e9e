// The private-directory check on a descriptor in memory, for tests of what
// only Windows stores on disk.
#pragma once

#include <windows.h>

// The check of directory_is_private on descriptor, which holds an owner, an
// access list and a mandatory label; system_stores_descriptors chooses the
// whole check (Windows) or the part that Wine can show.
bool descriptor_is_private(PSECURITY_DESCRIPTOR descriptor, bool system_stores_descriptors);

// The descriptor that create_private_directory applies; the caller frees it
// with LocalFree.
DWORD build_private_descriptor(PSECURITY_DESCRIPTOR* descriptor);
