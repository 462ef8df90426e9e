// Where this executable unpacks: the specs and the content key that the
// packer stored after the attached data block. An executable packed without
// them unpacks into a fresh directory from the built-in spec.
#pragma once

#include <windows.h>

// Reads the settings and hands the content key to the expansion; settings
// that do not hold together end the launch as damaged attached data does.
void read_launch_settings();

// Whether the packer stored any settings.
bool has_launch_settings();
// At least 1: the built-in spec stands alone without settings.
int target_spec_count();
const wchar_t* target_spec_at(int index);
// Days after which an unused cache beside the launch's own goes.
DWORD cache_unused_days();
