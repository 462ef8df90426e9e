#include "pe/launcher_executable.h"

#include <errno.h>
#include <string.h>

#include "attached/block_format.h"
#include "host/byte_order.h"
#include "host/host_files.h"
#include "pe/pe_format.h"
#include "pe/pe_image.h"

namespace {

const size_t kCopyPiece = 1 << 20;

uint32_t directory_field(const LauncherImage& image, uint32_t directory) {
  return image.optional_header + kPe32PlusDirectoriesField + kDirectoryEntrySize * directory;
}

// Whether the image's base relocations adjust the 64-bit value at rva.
bool relocated(const PeImage& pe, uint32_t rva) {
  uint32_t table_rva, table_size;
  data_directory(pe, kRelocationDirectory, &table_rva, &table_size);
  uint64_t at;
  if (!rva_to_offset(pe, table_rva, table_size, &at)) return false;
  uint64_t end = at + table_size;
  while (at + kRelocationBlockHeaderSize <= end) {
    uint32_t page = u32(pe.data + at);
    uint32_t block_size = u32(pe.data + at + 4);
    if (block_size < kRelocationBlockHeaderSize || block_size > end - at) return false;
    for (uint64_t e = at + kRelocationBlockHeaderSize; e + 2 <= at + block_size; e += 2) {
      uint16_t entry = u16(pe.data + e);
      if (entry >> 12 == kRelocationDir64 && page + (entry & 0xFFF) == rva) return true;
    }
    at += block_size;
  }
  return false;
}

std::string section_header(const char* name, uint32_t virtual_size, uint32_t rva,
                           uint32_t raw_size, uint32_t raw_offset) {
  std::string header(kSectionHeaderSize, '\0');
  header.replace(0, strlen(name), name);
  put_u32(&header, kSectionVirtualSizeField, virtual_size);
  put_u32(&header, kSectionAddressField, rva);
  put_u32(&header, kSectionRawSizeField, raw_size);
  put_u32(&header, kSectionRawOffsetField, raw_offset);
  put_u32(&header, kSectionCharacteristicsField, kReadOnlyData);
  return header;
}

bool write_bytes(FILE* out, const void* data, size_t size) {
  return size == 0 || fwrite(data, 1, size, out) == size;
}

bool write_zeros(FILE* out, uint64_t count) {
  static const char zeros[4096] = {};
  while (count > 0) {
    size_t n = count < sizeof zeros ? static_cast<size_t>(count) : sizeof zeros;
    if (!write_bytes(out, zeros, n)) return false;
    count -= n;
  }
  return true;
}

// The image checksum: the file's 16-bit little-endian words summed with
// end-around carry, the checksum field itself taken as zero, plus the
// file's length.
bool compute_checksum(FILE* out, uint64_t file_size, uint64_t checksum_offset, uint32_t* checksum) {
  if (!seek_file(out, 0)) return false;
  std::vector<unsigned char> piece(kCopyPiece);
  uint64_t sum = 0, at = 0;
  while (at < file_size) {
    size_t n = fread(piece.data(), 1, piece.size(), out);
    if (n == 0) return false;
    // Pieces are even in length, so words never straddle two of them.
    if (n % 2 != 0) piece[n++] = 0;
    for (size_t i = 0; i < n; i += 2) {
      if (at + i >= checksum_offset && at + i < checksum_offset + 4) continue;
      sum += static_cast<uint32_t>(piece[i] | piece[i + 1] << 8);
      sum = (sum & 0xFFFF) + (sum >> 16);
    }
    at += n;
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  *checksum = static_cast<uint32_t>(sum + file_size);
  return true;
}

}  // namespace

bool read_launcher_image(const unsigned char* data, size_t size, LauncherImage* image,
                         std::string* problem) {
  *image = LauncherImage();
  image->data = data;
  image->size = size;
  PeImage pe;
  if (!parse_pe_image(MappedFile{data, size}, &pe, problem)) return false;
  image->section_count = static_cast<uint16_t>(pe.sections.size());
  image->optional_header = pe.optional_header;
  image->section_table = pe.section_table;
  uint16_t optional_size = static_cast<uint16_t>(pe.section_table - pe.optional_header);
  if (!pe.is_pe32_plus || optional_size < kPe32PlusDirectoriesField + kDirectoryCount * kDirectoryEntrySize ||
      pe.directory_count < kDirectoryCount) {
    *problem = "no PE32+ optional header with all sixteen data directories";
    return false;
  }
  const unsigned char* optional = data + image->optional_header;
  image->file_alignment = u32(optional + kFileAlignmentField);
  image->section_alignment = u32(optional + kSectionAlignmentField);
  image->image_base = u64(optional + kImageBaseField);
  uint32_t headers_size = u32(optional + kSizeOfHeadersField);
  if (image->file_alignment == 0 || image->section_alignment < image->file_alignment) {
    *problem = "unusable alignments";
    return false;
  }
  // Two more section headers must fit before the first section's bytes.
  uint64_t table_end = image->section_table + uint64_t(image->section_count + 2) * kSectionHeaderSize;
  if (table_end > headers_size || !range_fits(size, 0, headers_size)) {
    *problem = "no room for two more section headers";
    return false;
  }
  if (u32(data + directory_field(*image, kResourceDirectory)) != 0 ||
      u32(data + directory_field(*image, kSecurityDirectory)) != 0) {
    *problem = "resources or a signature already";
    return false;
  }
  const PeSection* descriptor = nullptr;
  for (const PeSection& s : pe.sections) {
    uint64_t end_rva = align_up(uint64_t(s.virtual_address) + s.virtual_size, image->section_alignment);
    if (end_rva > image->end_rva) image->end_rva = static_cast<uint32_t>(end_rva);
    if (s.raw_offset + s.raw_size > image->end_offset) image->end_offset = s.raw_offset + s.raw_size;
    if (s.name == ATTACHED_DESCRIPTOR_SECTION) descriptor = &s;
  }
  if (image->end_offset != size) {
    *problem = "bytes after its last section";
    return false;
  }
  if (descriptor == nullptr || descriptor->raw_size < ATTACHED_DESCRIPTOR_BYTES ||
      (descriptor->characteristics & kWritableOrExecutable) != 0) {
    *problem = "no read-only section " ATTACHED_DESCRIPTOR_SECTION " for the attached data";
    return false;
  }
  if (!relocated(pe, descriptor->virtual_address)) {
    *problem = "no base relocation for the attached data's address";
    return false;
  }
  image->descriptor_offset = descriptor->raw_offset;
  return true;
}

OutputLayout plan_output_layout(const LauncherImage& image, uint64_t resource_bytes) {
  OutputLayout layout;
  layout.resource_rva = image.end_rva;
  layout.resource_raw = align_up(resource_bytes, image.file_alignment);
  layout.block_rva = align_up(uint64_t(layout.resource_rva) + resource_bytes, image.section_alignment);
  layout.block_offset = image.end_offset + layout.resource_raw;
  // Both the file and the loaded image must stay within the limit.
  uint64_t start = layout.block_rva > layout.block_offset ? layout.block_rva : layout.block_offset;
  layout.room = start >= kMaxExecutableBytes ? 0 : kMaxExecutableBytes - start;
  return layout;
}

std::string too_large_message(const std::string& out_name, const std::string& what) {
  return "cannot write '" + out_name + "': the executable would be larger than " +
         std::to_string(kMaxExecutableBytes) + " bytes (2 GiB), the most the Windows loader takes: " +
         what;
}

bool write_launcher_executable(FILE* out, const std::string& out_name, const LauncherImage& image,
                               const ExecutableLayout& layout,
                               const std::vector<ResourceEntry>& resources,
                               const BlockProducer& block, std::string* error) {
  auto failed = [&](int code) {
    *error = "cannot write '" + out_name + "': " + strerror(code);
    return false;
  };
  // Resources first, at an address that does not depend on the block. The
  // section's size does not depend on its address, so the plan made with
  // it holds for the section built at the planned address.
  std::string resource_section = build_resource_section(resources, image.end_rva);
  const OutputLayout plan = plan_output_layout(image, resource_section.size());
  const uint32_t resource_rva = plan.resource_rva;
  const uint64_t resource_raw = plan.resource_raw;
  const uint64_t block_rva = plan.block_rva;
  const uint64_t block_offset = plan.block_offset;

  // The image as it goes into the file, its headers and descriptor patched
  // once the block's length is known.
  std::string image_bytes(reinterpret_cast<const char*>(image.data), image.end_offset);
  if (!write_bytes(out, image_bytes.data(), image_bytes.size()) ||
      !write_bytes(out, resource_section.data(), resource_section.size()) ||
      !write_zeros(out, resource_raw - resource_section.size()))
    return failed(errno);
  uint64_t length = 0;
  const uint64_t room = plan.room;
  if (!block(out, room, &length, error)) return false;
  // The launch settings follow the block in its section; their content key
  // is a hash of the block as written.
  uint64_t settings_offset = 0;
  std::string settings;
  if (!layout.unpack.all_specs().empty()) {
    std::string key;
    if (!content_key_of(out, block_offset, length, &key)) return failed(errno);
    settings = encode_launch_settings(layout.unpack, key);
    settings_offset = align_up(length, LAUNCH_SETTINGS_ALIGNMENT);
    if (settings_offset + settings.size() > room) {
      *error = too_large_message(out_name, "no room is left for the unpack settings");
      return false;
    }
    if (!seek_file(out, block_offset + length) || !write_zeros(out, settings_offset - length) ||
        !write_bytes(out, settings.data(), settings.size()))
      return failed(errno);
  }
  uint64_t section_bytes = settings.empty() ? length : settings_offset + settings.size();
  uint64_t block_raw = align_up(section_bytes, image.file_alignment);
  if (!write_zeros(out, block_raw - section_bytes)) return failed(errno);
  uint64_t file_size = block_offset + block_raw;
  uint64_t image_size = align_up(block_rva + section_bytes, image.section_alignment);

  // The header fields that depend on the two new sections.
  size_t optional = image.optional_header;
  size_t table_end = image.section_table + size_t(image.section_count) * kSectionHeaderSize;
  image_bytes.replace(table_end, kSectionHeaderSize,
                  section_header(kResourceSectionName, static_cast<uint32_t>(resource_section.size()),
                                 resource_rva, static_cast<uint32_t>(resource_raw),
                                 image.end_offset));
  image_bytes.replace(table_end + kSectionHeaderSize, kSectionHeaderSize,
                  section_header(ATTACHED_BLOCK_SECTION, static_cast<uint32_t>(section_bytes),
                                 static_cast<uint32_t>(block_rva), static_cast<uint32_t>(block_raw),
                                 static_cast<uint32_t>(block_offset)));
  size_t file_header = image.optional_header - kFileHeaderSize;
  put_u16(&image_bytes, file_header + kSectionCountField, static_cast<uint16_t>(image.section_count + 2));
  put_u32(&image_bytes, optional + kSizeOfInitializedDataField,
          static_cast<uint32_t>(u32(image.data + optional + kSizeOfInitializedDataField) +
                                resource_raw + block_raw));
  put_u32(&image_bytes, optional + kSizeOfImageField, static_cast<uint32_t>(image_size));
  put_u16(&image_bytes, optional + kSubsystemField, layout.console ? kSubsystemConsole : kSubsystemGui);
  put_u32(&image_bytes, directory_field(image, kResourceDirectory), resource_rva);
  put_u32(&image_bytes, directory_field(image, kResourceDirectory) + 4,
          static_cast<uint32_t>(resource_section.size()));
  put_u64(&image_bytes, image.descriptor_offset, image.image_base + block_rva);
  put_u64(&image_bytes, image.descriptor_offset + ATTACHED_DESCRIPTOR_LENGTH_OFFSET, length);
  put_u32(&image_bytes, image.descriptor_offset + ATTACHED_DESCRIPTOR_KIND_OFFSET,
          layout.application_kind);
  put_u64(&image_bytes, image.descriptor_offset + ATTACHED_DESCRIPTOR_SETTINGS_OFFSET,
          settings_offset);
  put_u64(&image_bytes, image.descriptor_offset + ATTACHED_DESCRIPTOR_SETTINGS_LENGTH_OFFSET,
          settings.size());

  uint32_t checksum = 0;
  if (!seek_file(out, 0) || !write_bytes(out, image_bytes.data(), image_bytes.size()) || fflush(out) != 0 ||
      !compute_checksum(out, file_size, optional + kCheckSumField, &checksum))
    return failed(errno);
  std::string field(4, '\0');
  put_u32(&field, 0, checksum);
  if (!seek_file(out, optional + kCheckSumField) || !write_bytes(out, field.data(), 4) ||
      fflush(out) != 0)
    return failed(errno);
  return true;
}
