// The records of one launcher: the application (a program or a run_code
// library) first, named by its
// file name, then every regular file below the payload directory, named by
// its path relative to it. Files of one directory come one after the other,
// in byte order of their names, before the subdirectories, so that the
// launcher creates each directory once and the same tree always gives the
// same block.
#pragma once

#include <string>
#include <vector>

#include "block/block_writer.h"
#include "pe/application_image.h"

// directory may be empty: then only the application is packed. A file with
// the same identity as skip_path (the output, maybe of an earlier pack) is
// left out, since the pack replaces it; skip_path naming the application is
// refused. The application's kind comes back in *application. On failure
// returns false with a one-line message naming the offending host path in
// *error. Symbolic links are followed; when outside_links is given, it
// receives one line for each link below directory that leads outside it
// (naming the link and where it leads), since what it carries may be files
// the user never meant to ship.
bool collect_payload(const std::string& application_path, const std::string& directory,
                     const std::string& skip_path, ApplicationImage* application,
                     std::vector<BlockRecord>* records, std::string* error,
                     std::vector<std::string>* outside_links = nullptr);
