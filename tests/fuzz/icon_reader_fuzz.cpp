// The reader of `pack --icon FILE.ico`, given any bytes as an icon file:
// refused, or every image checked whole and copied once.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "host/mapped_file.h"
#include "pe/icon_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MappedFile file;
  file.data = data;
  file.size = size;
  std::vector<IconImage> images;
  std::string problem;
  parse_icon(file, &images, &problem);
  return 0;
}
