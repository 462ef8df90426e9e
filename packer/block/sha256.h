// SHA-256 (FIPS 180-4), written out so that both packers compute the same
// digest without a library that only one of their systems offers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>

class Sha256 {
 public:
  Sha256();
  void update(const unsigned char* data, size_t size);
  std::array<unsigned char, 32> finish();

 private:
  void compress(const unsigned char* block);

  uint32_t state_[8];
  unsigned char pending_[64];
  size_t pending_bytes_ = 0;
  uint64_t total_bytes_ = 0;
};
