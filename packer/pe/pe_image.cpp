#include "pe/pe_image.h"

#include <string.h>

#include <algorithm>
#include <set>

#include "host/byte_order.h"

namespace {

// An imported DLL is named by a file name, which Windows limits to MAX_PATH
// (260) units with its terminator; a longer run of bytes names no DLL.
const size_t kMaxDllNameLength = 260;

bool fits(const PeImage& image, uint64_t offset, uint64_t length) {
  return range_fits(image.size, offset, length);
}

}  // namespace

bool parse_pe_image(const MappedFile& file, PeImage* image, std::string* problem) {
  *image = PeImage();
  image->data = file.data;
  image->size = file.size;
  if (file.size < kDosHeaderSize || memcmp(file.data, "MZ", 2) != 0) {
    *problem = "is not a Windows executable image (no \"MZ\" header)";
    return false;
  }
  uint32_t pe = u32(file.data + kNewHeaderOffsetField);
  if (!fits(*image, pe, kPeSignatureSize + kFileHeaderSize) || memcmp(file.data + pe, "PE\0\0", 4) != 0) {
    *problem = "is not a Windows executable image (no \"PE\" header)";
    return false;
  }
  const unsigned char* header = file.data + pe + kPeSignatureSize;
  image->machine = u16(header + kMachineField);
  // The format counts sections in 16 bits, and the loader since Windows
  // Vista takes any such count; the table must lie in the file, so it holds
  // at most 65,535 entries of 40 bytes, read once.
  uint16_t section_count = u16(header + kSectionCountField);
  uint16_t optional_size = u16(header + kOptionalHeaderSizeField);
  image->characteristics = u16(header + kCharacteristicsField);
  image->is_dll = (image->characteristics & kFileIsDll) != 0;
  uint64_t optional = pe + kPeSignatureSize + kFileHeaderSize;
  uint64_t section_table = optional + optional_size;
  if (!fits(*image, optional, optional_size) ||
      !fits(*image, section_table, uint64_t(section_count) * kSectionHeaderSize)) {
    *problem = "is a damaged Windows image (headers cut short)";
    return false;
  }
  image->optional_header = static_cast<uint32_t>(optional);
  image->section_table = static_cast<uint32_t>(section_table);
  uint16_t magic = optional_size >= 2 ? u16(file.data + optional + kOptionalMagicField) : 0;
  image->is_pe32_plus = magic == kOptionalMagicPe32Plus;
  if (optional_size >= kSubsystemField + 2) image->subsystem = u16(file.data + optional + kSubsystemField);
  // 32-bit images stay readable for their imports: a payload may carry them.
  size_t directories = image->is_pe32_plus ? kPe32PlusDirectoriesField
                       : magic == kOptionalMagicPe32 ? kPe32DirectoriesField
                                                     : 0;
  if (directories != 0 && optional_size >= directories) {
    // As many entries as the header says and its size holds.
    uint32_t stated = u32(file.data + optional + directories - 4);
    uint32_t room = static_cast<uint32_t>((optional_size - directories) / kDirectoryEntrySize);
    image->directory_count = stated < room ? stated : room;
    image->directories = static_cast<uint32_t>(optional + directories);
    uint32_t unused;
    data_directory(*image, kExportDirectory, &image->export_rva, &image->export_size);
    data_directory(*image, kImportDirectory, &image->import_rva, &unused);
    data_directory(*image, kDelayImportDirectory, &image->delay_import_rva, &unused);
    data_directory(*image, kResourceDirectory, &image->resource_rva, &unused);
  }
  for (uint16_t i = 0; i < section_count; ++i) {
    const unsigned char* s = file.data + section_table + i * kSectionHeaderSize;
    PeSection section;
    section.name.assign(reinterpret_cast<const char*>(s),
                        strnlen(reinterpret_cast<const char*>(s), kSectionNameSize));
    section.virtual_size = u32(s + kSectionVirtualSizeField);
    section.virtual_address = u32(s + kSectionAddressField);
    section.raw_size = u32(s + kSectionRawSizeField);
    section.raw_offset = u32(s + kSectionRawOffsetField);
    section.characteristics = u32(s + kSectionCharacteristicsField);
    if (!fits(*image, section.raw_offset, section.raw_size)) {
      *problem = "is a damaged Windows image (section " + section.name + " runs past the end)";
      return false;
    }
    // The loader maps the sections one after the other and refuses a table
    // whose addresses do not ascend.
    if (i > 0 && section.virtual_address <= image->sections.back().virtual_address) {
      *problem = "is a damaged Windows image (section " + std::to_string(i + 1) +
                 " does not follow the one before it)";
      return false;
    }
    image->sections.push_back(section);
  }
  return true;
}

void data_directory(const PeImage& image, uint32_t index, uint32_t* rva, uint32_t* size) {
  *rva = 0;
  *size = 0;
  if (index >= image.directory_count) return;
  const unsigned char* entry = image.data + image.directories + index * kDirectoryEntrySize;
  *rva = u32(entry);
  *size = u32(entry + 4);
}

// The sections are in ascending order of their addresses (parse_pe_image
// checks it), so the one that may hold rva is found by halving: a lookup
// costs the logarithm of the section count, whatever the number of lookups
// an image asks for.
bool rva_to_offset(const PeImage& image, uint32_t rva, uint64_t length, uint64_t* offset,
                   uint64_t* end) {
  auto after = std::upper_bound(
      image.sections.begin(), image.sections.end(), rva,
      [](uint32_t value, const PeSection& section) { return value < section.virtual_address; });
  if (after == image.sections.begin()) return false;
  const PeSection& section = *(after - 1);
  uint32_t into = rva - section.virtual_address;
  if (into >= section.raw_size || length > section.raw_size - into) return false;
  *offset = static_cast<uint64_t>(section.raw_offset) + into;
  if (end != nullptr) *end = static_cast<uint64_t>(section.raw_offset) + section.raw_size;
  return fits(image, *offset, length);
}

const PeSection* find_section(const PeImage& image, const char* name) {
  for (const PeSection& section : image.sections)
    if (section.name == name) return &section;
  return nullptr;
}

bool exports_symbol(const PeImage& image, const char* symbol) {
  uint64_t directory;
  if (image.export_rva == 0 || !rva_to_offset(image, image.export_rva, 1, &directory) ||
      !fits(image, directory, kExportDirectorySize))
    return false;
  uint32_t count = u32(image.data + directory + kExportNameCountField);
  uint64_t names;
  if (count == 0 ||
      !rva_to_offset(image, u32(image.data + directory + kExportNamesField), 1, &names) ||
      !fits(image, names, uint64_t(count) * 4))
    return false;
  size_t length = strlen(symbol);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t name;
    if (!rva_to_offset(image, u32(image.data + names + 4 * i), 1, &name)) continue;
    if (fits(image, name, length + 1) && memcmp(image.data + name, symbol, length + 1) == 0)
      return true;
  }
  return false;
}

namespace {

// Appends the names of one table of descriptors, up to its zero descriptor
// or the end of its section's stored bytes (the loader sees zeros past
// them), each name once: a table that names one DLL a million times gives
// one name, and every name kept has bytes of its own in the file.
void append_dll_names(const PeImage& image, uint32_t table_rva, size_t descriptor_size,
                      size_t name_offset, std::vector<std::string>* names,
                      std::set<std::string>* seen) {
  uint64_t table, table_end;
  if (table_rva == 0 || !rva_to_offset(image, table_rva, 1, &table, &table_end)) return;
  static const unsigned char kZeros[kDelayDescriptorSize] = {};
  for (uint64_t at = table; at + descriptor_size <= table_end && fits(image, at, descriptor_size);
       at += descriptor_size) {
    if (memcmp(image.data + at, kZeros, descriptor_size) == 0) return;
    uint64_t name;
    if (!rva_to_offset(image, u32(image.data + at + name_offset), 1, &name)) continue;
    size_t room = static_cast<size_t>(std::min<uint64_t>(image.size - name, kMaxDllNameLength));
    const void* end = memchr(image.data + name, 0, room);
    if (end == nullptr || end == image.data + name) continue;
    std::string dll(reinterpret_cast<const char*>(image.data + name),
                    static_cast<const unsigned char*>(end) - (image.data + name));
    if (seen->insert(dll).second) names->push_back(dll);
  }
}

}  // namespace

std::vector<std::string> imported_dll_names(const PeImage& image) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  append_dll_names(image, image.import_rva, kImportDescriptorSize, kImportNameField, &names, &seen);
  append_dll_names(image, image.delay_import_rva, kDelayDescriptorSize, kDelayNameField, &names,
                   &seen);
  return names;
}
