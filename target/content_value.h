// CONTENT: the content key of the attached data, 16 hex digits that the
// packer computed and stored beside the specs. The launcher hands it over
// before the first expansion.
#pragma once

#include "target/spec_output.h"

// key must stay valid for the process's life; null when the executable
// carries none, and then CONTENT cannot be expanded.
void set_content_key(const wchar_t* key);
const wchar_t* content_key();

// False when no key was handed over.
bool append_content_key(spec_output* output);
