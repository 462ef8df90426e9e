// RANDOM: 64 random bits as 11 URL-safe base64 characters, computed once
// and pinned in the environment.
#pragma once

#include "target/spec_output.h"

void append_random_text(spec_output* output);

// Whether VELDOR_ONEFILE_RANDOM holds what a computation pins there: exactly
// 11 characters of the URL-safe base64 alphabet. A process that takes the
// value over checks it first, as the value becomes part of a path.
bool pinned_random_has_its_form();
