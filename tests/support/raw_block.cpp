#include "tests/support/raw_block.h"

#include <gtest/gtest.h>

#include <stdint.h>

namespace {

void append_little_endian(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

std::string record_stream(const std::vector<std::pair<std::wstring, std::string>>& records) {
  std::string stream;
  for (const auto& record : records) {
    for (wchar_t unit : record.first) append_little_endian(&stream, unit, 2);
    append_little_endian(&stream, 0, 2);
    append_little_endian(&stream, record.second.size(), 8);
    stream += record.second;
  }
  append_little_endian(&stream, 0, 2);
  return stream;
}

}  // namespace

std::string raw_attached_block(const std::vector<std::pair<std::wstring, std::string>>& records) {
  // The frame format's own numbers: its magic; a descriptor byte saying
  // "one segment, no checksum, no dictionary" with a content size of one
  // byte, or of two bytes that store the size less 256; and a block header
  // of last-block bit, block type raw (0) and size.
  const uint32_t FRAME_MAGIC = 0xFD2FB528;
  const char ONE_BYTE_SIZE = 0x20;
  const char TWO_BYTE_SIZE = 0x60;
  const size_t TWO_BYTE_SIZE_BASE = 256;
  std::string stream = record_stream(records);
  EXPECT_LT(stream.size(), TWO_BYTE_SIZE_BASE + 65536) << "the stream is too long";
  std::string block = "JUX";
  append_little_endian(&block, FRAME_MAGIC, 4);
  if (stream.size() < TWO_BYTE_SIZE_BASE) {
    block.push_back(ONE_BYTE_SIZE);
    append_little_endian(&block, stream.size(), 1);
  } else {
    block.push_back(TWO_BYTE_SIZE);
    append_little_endian(&block, stream.size() - TWO_BYTE_SIZE_BASE, 2);
  }
  append_little_endian(&block, (stream.size() << 3) | 1, 3);
  return block + stream;
}
