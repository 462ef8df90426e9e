// The reader behind `packer list` and `packer extract`, given any bytes as
// an attached data block (magic, frame, pad, trailer): it must refuse or
// list them in bounded time and memory, and the checks that extract runs on
// a listing, and the way a listing shows names, must take whatever it lists.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "block/block_reader.h"
#include "block/extract_names.h"
#include "host/shown_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AttachedListing listing;
  std::string problem;
  if (!read_attached_block(data, size, &listing, &problem)) return 0;
  check_extracted_names("fuzzed.exe", listing, "unpacked");
  for (const ListedRecord& record : listing.records) shown_name(record.name);
  return 0;
}
