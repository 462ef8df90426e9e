// RANDOM: 11 URL-safe base64 characters (room for 64 bits) drawn from a
// 32-bit seed, so at most 2^32 different texts; computed once and pinned in
// the environment.
#pragma once

#include "target/spec_output.h"

void append_random_text(spec_output* output);

// Whether VELDOR_ONEFILE_RANDOM holds what a computation pins there: exactly
// 11 characters of the URL-safe base64 alphabet. A process that takes the
// value over checks it first, as the value becomes part of a path.
bool pinned_random_has_its_form();
