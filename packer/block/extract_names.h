// Whether every record of a listing can be written below a folder of this
// host as the launcher would write it. extract checks all of them before it
// writes the first file, so that a refused block leaves the folder as it
// was.
#pragma once

#include <string>

#include "block/block_reader.h"

// Empty when every name can be written below root, else the one-line
// refusal naming executable: a name that the launcher refuses, two names of
// one file or a file that another name needs as a folder (the launcher,
// too, never writes a file twice nor over a folder), or a name longer than
// the host's file system takes.
std::string check_extracted_names(const std::string& executable, const AttachedListing& listing,
                                  const std::string& root);
