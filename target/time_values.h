// TIME_US and TIME: the system time's microseconds within the second and
// the whole system time, computed once and pinned in the environment.
#pragma once

#include "target/spec_output.h"

void append_time_us(spec_output* output);
void append_time(spec_output* output);

// Whether VELDOR_ONEFILE_TIME_US holds what a computation pins there:
// exactly 6 decimal digits. A process that takes the value over checks it
// first, as the value becomes part of a path.
bool pinned_time_us_has_its_form();
