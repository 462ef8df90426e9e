// What the launcher knows of its own attached data: the block's format and
// the descriptor through which it reaches the block.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "attached/block_format.h"

// Filled in by the packer when it writes the executable; the descriptor
// section of the launcher image holds it.
struct attached_block_descriptor {
  const unsigned char* data;
  uint64_t length;
  uint32_t application_kind;  // ATTACHED_APPLICATION_LIBRARY or _PROGRAM
  uint32_t padding;
  uint64_t settings_offset;
  uint64_t settings_length;
};
static_assert(offsetof(attached_block_descriptor, application_kind) ==
                      ATTACHED_DESCRIPTOR_KIND_OFFSET &&
                  offsetof(attached_block_descriptor, settings_offset) ==
                      ATTACHED_DESCRIPTOR_SETTINGS_OFFSET &&
                  offsetof(attached_block_descriptor, settings_length) ==
                      ATTACHED_DESCRIPTOR_SETTINGS_LENGTH_OFFSET &&
                  sizeof(attached_block_descriptor) == ATTACHED_DESCRIPTOR_BYTES,
              "the descriptor's layout is the one the packer fills in");
extern "C" const attached_block_descriptor attached_block;

// Whether block starts with the magic; the launcher passes attached_block.data.
bool has_attached_magic(const unsigned char* block);
