#include "pe/icon_file.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "host/byte_order.h"
#include "host/mapped_file.h"

namespace {

// The file's fixed structures: ICONDIR, then one ICONDIRENTRY
// (kIconFileEntrySize) per image.
const size_t kDirectoryHeaderSize = 6;
const size_t kBitmapHeaderSize = 40;  // BITMAPINFOHEADER, the smallest icons use
const size_t kPngHeaderSize = 8 + 8 + 13;  // signature, IHDR length and type, IHDR data
const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The shell picks one image of an icon by its size (1 to 256 pixels, one
// byte in the entry) and colour depth; icon editors write one image for each
// pair they offer, a few dozen at most. Each image becomes a resource of its
// own in the executable, so a directory longer than this is no icon anyone
// drew.
const uint16_t kMaxIconImages = 256;


bool check_image(const unsigned char* image, uint32_t length, std::string* problem) {
  if (length >= sizeof kPngSignature && memcmp(image, kPngSignature, sizeof kPngSignature) == 0) {
    if (length < kPngHeaderSize || memcmp(image + 12, "IHDR", 4) != 0) {
      *problem = "a PNG image without its header";
      return false;
    }
    return true;
  }
  if (length < kBitmapHeaderSize || u32(image) < kBitmapHeaderSize) {
    *problem = "an image that is neither a bitmap nor a PNG";
    return false;
  }
  uint16_t planes = u16(image + 12);
  uint16_t bits = u16(image + 14);
  if (planes != 1 || !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
    *problem = "a bitmap with an unusable pixel format";
    return false;
  }
  return true;
}

}  // namespace

bool parse_icon(const MappedFile& file, std::vector<IconImage>* images, std::string* problem) {
  images->clear();
  if (file.size < kDirectoryHeaderSize || u16(file.data) != 0 || u16(file.data + 2) != 1) {
    *problem = "no icon directory at its start";
    return false;
  }
  uint16_t count = u16(file.data + 4);
  if (count == 0) {
    *problem = "no images";
    return false;
  }
  uint64_t images_start = kDirectoryHeaderSize + uint64_t(count) * kIconFileEntrySize;
  if (images_start > file.size) {
    *problem = "a directory of " + std::to_string(count) + " images cut short";
    return false;
  }
  if (count > kMaxIconImages) {
    *problem = "a directory of " + std::to_string(count) + " images, more than the " +
               std::to_string(kMaxIconImages) + " an icon holds";
    return false;
  }
  // Each image's bytes are its own: entries that share bytes would copy
  // them into the executable once for each.
  struct Span {
    uint32_t offset, length;
    uint16_t index;
  };
  std::vector<Span> spans;
  for (uint16_t i = 0; i < count; ++i) {
    const unsigned char* entry = file.data + kDirectoryHeaderSize + i * kIconFileEntrySize;
    uint32_t length = u32(entry + 8);
    uint32_t offset = u32(entry + 12);
    if (length == 0 || offset < images_start || !range_fits(file.size, offset, length)) {
      *problem = "image " + std::to_string(i + 1) + " is outside the file";
      return false;
    }
    spans.push_back({offset, length, i});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.offset < b.offset; });
  for (size_t k = 1; k < spans.size(); ++k) {
    const Span& before = spans[k - 1];
    if (uint64_t(before.offset) + before.length > spans[k].offset) {
      uint16_t first = std::min(before.index, spans[k].index);
      uint16_t second = std::max(before.index, spans[k].index);
      *problem = "images " + std::to_string(first + 1) + " and " + std::to_string(second + 1) +
                 " share bytes";
      return false;
    }
  }
  for (uint16_t i = 0; i < count; ++i) {
    const unsigned char* entry = file.data + kDirectoryHeaderSize + i * kIconFileEntrySize;
    uint32_t length = u32(entry + 8);
    uint32_t offset = u32(entry + 12);
    std::string which = "image " + std::to_string(i + 1) + " is ";
    if (!check_image(file.data + offset, length, problem)) {
      *problem = which + *problem;
      return false;
    }
    IconImage image;
    image.directory_entry.assign(reinterpret_cast<const char*>(entry), kIconFileEntrySize);
    image.data.assign(reinterpret_cast<const char*>(file.data + offset), length);
    images->push_back(image);
  }
  return true;
}

bool read_icon_file(const std::string& path, std::vector<IconImage>* images, std::string* error) {
  MappedFile file;
  if (!map_file(path, &file, error)) return false;
  std::string problem;
  bool ok = parse_icon(file, images, &problem);
  unmap_file(&file);
  if (!ok) *error = "'" + path + "' is not a usable icon file: " + problem;
  return ok;
}
