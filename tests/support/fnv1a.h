// FNV-1a, 64 bits: the content hash that the tree-reporting test application
// prints for each unpacked file and that the tests compute for what they
// packed. Header-only, as the test application links nothing of the tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The hash of no bytes.
static const uint64_t FNV1A_EMPTY = 1469598103934665603ull;

// The hash of what hash covered followed by size bytes at data.
inline uint64_t fnv1a_add(uint64_t hash, const void* data, size_t size) {
  const uint64_t prime = 1099511628211ull;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * prime;
  return hash;
}
