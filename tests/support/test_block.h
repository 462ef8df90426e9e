// Attached data blocks held in memory, read through the launcher's reader.
#pragma once

#include <string>

// Opens the attached reader over block's frame, past its magic. The block
// is kept until the next call, since the reader points into it.
void open_reader_over_block(const std::string& block);
