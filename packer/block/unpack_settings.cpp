/*
 * Turns the unpack options of the command line into the settings stored in a launcher, and reads
 * them back. Specs are checked as they are parsed; all_specs puts the --cache pair before any
 * --unpack-to. content_key_of hashes a byte range of a file into a hex key, and
 * encode_launch_settings lays out the days, the spec count, that key and the specs.
 * read_stored_unpack_settings finds that data through the executable's descriptor and block
 * sections and decodes it with bounds checks; effective_specs and describe_unpack_specs give what
 * the launcher will try.
 */
#include "block/unpack_settings.h"

#include <string.h>

#include <CLI/CLI.hpp>

#include "attached/block_format.h"
#include "block/sha256.h"
#include "commands/command_line.h"
#include "host/byte_order.h"
#include "host/host_files.h"
#include "host/mapped_file.h"
#include "host/utf16.h"
#include "pe/pe_image.h"
#include "target/spec_grammar.h"

// Holds {PID}, {TIME_US} and {RANDOM}, so it names a fresh directory for each launch.
const char kBuiltInSpec[] = "{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}";
// Lasting, so it is keyed by {CONTENT}, which two builds never share.
const char kCacheSpec[] = "{CACHE_DIR}\\onefile\\{CONTENT}";

namespace {

// More days than any cache lives unused: about 27 years.
const int kMaxUnusedDays = 10000;
// Read size for hashing: memory stays at 1 MiB however long the range.
const size_t kHashPiece = 1 << 20;

}  // namespace

std::vector<std::string> UnpackSettings::all_specs() const {
  std::vector<std::string> all;
  // The cache is tried first, and the per-launch directory is the fallback when it cannot be made
  // or used, before any spec the user gave.
  if (cache) {
    all.push_back(kCacheSpec);
    all.push_back(kBuiltInSpec);
  }
  all.insert(all.end(), specs.begin(), specs.end());
  return all;
}

std::string check_unpack_spec(const std::string& spec) {
  std::u16string units;
  if (!utf8_to_utf16(spec, &units)) return "'" + spec + "' is not valid UTF-8";
  size_t at = 0, length = 0;
  // Maps each refusal of the launcher's own spec grammar to a message; at and length mark the
  // offending placeholder.
  switch (check_target_spec(units.c_str(), STAGING_NAME_RESERVE, &at, &length)) {
    case SPEC_SOUND:
      return "";
    case SPEC_UNKNOWN_PLACEHOLDER:
      return "'" + spec + "' names the unknown placeholder {" +
             utf16_to_utf8(units.substr(at, length)) +
             "}; known: {TEMP} {HOME} {CACHE_DIR} {PROGRAM} {PROGRAM_BASE} {PROGRAM_DIR} {PID} "
             "{TIME} {TIME_US} {RANDOM} {CONTENT}";
    case SPEC_MAY_BE_RELATIVE:
      return "'" + spec + "' may give a relative path: begin it with {TEMP}, {HOME}, "
             "{CACHE_DIR}, a drive (C:\\) or a UNC path (\\\\server\\share)";
    case SPEC_LASTING_WITHOUT_CONTENT:
      return "'" + spec + "' names a lasting directory (it has no {PID}, {TIME}, {TIME_US} or "
             "{RANDOM}), which needs {CONTENT} so that two builds never share it";
    case SPEC_DOT_COMPONENT:
      return "'" + spec + "' has a '.' or '..' component";
    case SPEC_TOO_LONG:
      return "'" + spec + "' cannot fit: even its shortest result leaves no room in the " +
             std::to_string(SPEC_RESULT_CAPACITY - 1) + " units of a target directory";
  }
  return "'" + spec + "' is refused";
}

const char* unpack_directory_kind(const std::string& spec) {
  std::u16string units;
  utf8_to_utf16(spec, &units);
  return is_per_launch_spec(units.c_str()) ? "per-launch" : "cache";
}

void declare_unpack_options(CLI::App* command, UnpackSettings* settings) {
  command->add_option("--unpack-to", settings->specs,
                      "where to unpack, repeatable: the launcher takes the first SPEC whose "
                      "directory it can make or use. Placeholders: {TEMP} {HOME} {CACHE_DIR} "
                      "{PROGRAM} {PROGRAM_BASE} {PROGRAM_DIR} {PID} {TIME} {TIME_US} {RANDOM} "
                      "{CONTENT}. A SPEC with {PID}, {TIME}, {TIME_US} or {RANDOM} names a fresh "
                      "directory for each launch, deleted at its end; any other is a cache and "
                      "must hold {CONTENT}. Default: " +
                          std::string(kBuiltInSpec))
      ->check(CLI::Validator(
          [](std::string& text) { return check_unpack_spec(text); }, "SPEC", "target spec"))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("SPEC");
  command->add_flag("--cache", settings->cache,
                    "keep the unpacked files for the next start, verified before each use: "
                    "the same as --unpack-to " + std::string(kCacheSpec) +
                        " --unpack-to " + kBuiltInSpec + ", tried before any --unpack-to");
  command->add_option("--cache-days", settings->unused_days,
                      "remove a cache beside the launch's own once unused for N days")
      ->check(whole_number(1, kMaxUnusedDays))
      ->type_name("N")
      ->capture_default_str();
}

// Fails on a seek error or a short read. The key is the first LAUNCH_SETTINGS_CONTENT_KEY_LENGTH /
// 2 bytes of the SHA-256 digest, each as two lowercase hex digits, high nibble first: a byte 0xA7
// gives "a7".
bool content_key_of(FILE* file, uint64_t offset, uint64_t length, std::string* key) {
  if (!seek_file(file, offset)) return false;
  Sha256 hash;
  std::vector<unsigned char> piece(kHashPiece);
  while (length > 0) {
    // The last piece may be shorter; length counts down to zero.
    size_t n = length < piece.size() ? static_cast<size_t>(length) : piece.size();
    if (fread(piece.data(), 1, n, file) != n) return false;
    hash.update(piece.data(), n);
    length -= n;
  }
  std::array<unsigned char, 32> digest = hash.finish();
  static const char kHex[] = "0123456789abcdef";
  key->clear();
  for (int i = 0; i < LAUNCH_SETTINGS_CONTENT_KEY_LENGTH / 2; ++i) {
    *key += kHex[digest[i] >> 4];
    *key += kHex[digest[i] & 15];
  }
  return true;
}

// Layout read back by decode_settings: unused days, spec count, the content key, then each spec as
// UTF-16 units ended by a zero unit.
std::string encode_launch_settings(const UnpackSettings& settings, const std::string& content_key) {
  std::vector<std::string> specs = settings.all_specs();
  std::string out;
  append_u32(&out, static_cast<uint32_t>(settings.unused_days));
  append_u32(&out, static_cast<uint32_t>(specs.size()));
  out += content_key;
  for (const std::string& spec : specs) {
    std::u16string units;
    utf8_to_utf16(spec, &units);
    for (char16_t unit : units) append_u16(&out, static_cast<uint16_t>(unit));
    append_u16(&out, 0);
  }
  return out;
}

namespace {

// Refuses data shorter than the fixed head, a count of zero or above LAUNCH_SETTINGS_MAX_SPECS,
// and a spec whose ending zero unit lies past size.
bool decode_settings(const unsigned char* data, uint64_t size, StoredUnpackSettings* settings) {
  if (size < LAUNCH_SETTINGS_SPECS_OFFSET) return false;
  settings->unused_days = u32(data + LAUNCH_SETTINGS_UNUSED_DAYS_OFFSET);
  uint32_t count = u32(data + LAUNCH_SETTINGS_SPEC_COUNT_OFFSET);
  if (count == 0 || count > LAUNCH_SETTINGS_MAX_SPECS) return false;
  settings->content_key.assign(reinterpret_cast<const char*>(data) +
                                   LAUNCH_SETTINGS_CONTENT_KEY_OFFSET,
                               LAUNCH_SETTINGS_CONTENT_KEY_LENGTH);
  uint64_t at = LAUNCH_SETTINGS_SPECS_OFFSET;
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string spec;
    for (;;) {
      // Checked before each unit, so a spec with no ending zero unit fails instead of reading past
      // the data.
      if (at + 2 > size) return false;
      char16_t unit = static_cast<char16_t>(u16(data + at));
      at += 2;
      if (unit == 0) break;
      spec += unit;
    }
    settings->specs.push_back(utf16_to_utf8(spec));
  }
  return true;
}

}  // namespace

bool read_stored_unpack_settings(const std::string& exe_path, StoredUnpackSettings* settings,
                                 std::string* error) {
  *settings = StoredUnpackSettings();
  MappedFile file;
  if (!map_file(exe_path, &file, error)) return false;
  PeImage image;
  std::string problem;
  bool ok = parse_pe_image(file, &image, &problem);
  const PeSection* descriptor = ok ? find_section(image, ATTACHED_DESCRIPTOR_SECTION) : nullptr;
  const PeSection* block = ok ? find_section(image, ATTACHED_BLOCK_SECTION) : nullptr;
  // Missing sections or ones reaching past the file are not an error here: ok stays true and
  // settings keep their empty defaults.
  if (ok && descriptor != nullptr && block != nullptr &&
      descriptor->raw_size >= ATTACHED_DESCRIPTOR_BYTES &&
      uint64_t(descriptor->raw_offset) + descriptor->raw_size <= file.size &&
      uint64_t(block->raw_offset) + block->raw_size <= file.size) {
    const unsigned char* fields = file.data + descriptor->raw_offset;
    uint64_t offset = u64(fields + ATTACHED_DESCRIPTOR_SETTINGS_OFFSET);
    uint64_t length = u64(fields + ATTACHED_DESCRIPTOR_SETTINGS_LENGTH_OFFSET);
    // Offset 0 means no settings were stored. Comparing length with raw_size - offset, after
    // offset <= raw_size, keeps the sum from overflowing.
    if (offset != 0 && (offset > block->raw_size || length > block->raw_size - offset ||
                        !decode_settings(file.data + block->raw_offset + offset, length, settings))) {
      problem = "damaged attached data: its unpack settings are cut short";
      ok = false;
    }
  }
  // Unmapped on every path once mapped; settings hold copies, not pointers into the map.
  unmap_file(&file);
  if (!ok) *error = "'" + exe_path + "': " + problem;
  return ok;
}

std::vector<std::string> effective_specs(const StoredUnpackSettings& settings) {
  // Matches the launcher, which falls back to the built-in spec when none are stored.
  if (settings.specs.empty()) return {kBuiltInSpec};
  return settings.specs;
}

// Two specs, a cache then a per-launch one, give "unpacks to a cache '...', then a per-launch
// directory '...'".
std::string describe_unpack_specs(const std::vector<std::string>& specs) {
  std::string text = "unpacks to";
  for (size_t i = 0; i < specs.size(); ++i) {
    bool cache = std::string(unpack_directory_kind(specs[i])) == "cache";
    text += std::string(i == 0 ? " " : ", then ") + (cache ? "a cache '" : "a per-launch directory '") +
            specs[i] + "'";
  }
  return text;
}
