// TEMP, HOME and CACHE_DIR: directories the platform reports, asked anew at
// every expansion. Each appends its value at the end of the output and gives
// false when the platform cannot tell it, which the expansion reports.
#pragma once

#include "target/spec_output.h"

bool append_temp_directory(spec_output* output);
bool append_profile_directory(spec_output* output);
bool append_local_app_data_directory(spec_output* output);

// From here on HOME and CACHE_DIR are pinned like the time and random
// values: the first expansion asks the shell and pins the value, later ones
// (and a child that inherits the environment) take the pinned one. A launch
// whose target spec names one of them calls this, so that its child, which
// must name the same directory, never loads the shell library. A pinned
// value that is not an absolute path is refused as no value.
void pin_folder_values();
