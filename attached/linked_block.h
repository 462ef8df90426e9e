// The attached data that the packer wrote into this executable.
#pragma once

// Opens the reader over the frame that follows the magic of the linked block.
void open_attached_reader();

// Whether the first record is a program that the extracting parent starts
// itself, rather than a library that a second instance loads. Any value the
// packer does not write is taken for a library, as before the field existed.
bool application_is_program();
