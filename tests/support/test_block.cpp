/*
 * Keeps a copy of a block alive in a static and opens the launcher's attached reader over its
 * frame.
 */
#include "tests/support/test_block.h"

#include "attached/attached_reader.h"
#include "attached/block_format.h"

void open_reader_over_block(const std::string& block) {
  static std::string kept;
  kept = block;
  open_attached_reader_over(reinterpret_cast<const unsigned char*>(kept.data()) +
                                ATTACHED_MAGIC_LENGTH,
                            kept.size() - ATTACHED_MAGIC_LENGTH);
}
