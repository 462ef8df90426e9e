// The Windows image reader, given any bytes as a file: the checks a pack runs
// on the application library (machine, kind, the run_code export), the
// import tables that the dependency check reads from every file of a
// payload, and the attached data section that `packer list` finds.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "block/block_reader.h"
#include "host/mapped_file.h"
#include "pe/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MappedFile file;
  file.data = data;
  file.size = size;
  PeImage image;
  std::string problem;
  if (!parse_pe_image(file, &image, &problem)) return 0;
  exports_symbol(image, "run_code");
  imported_dll_names(image);
  AttachedListing listing;
  read_attached_image(file, &listing, &problem);
  return 0;
}
