// Where a packed executable unpacks: the target specs given with
// --unpack-to and --cache, checked with the launcher's own grammar, and the
// settings record that carries them (with the content key) into the
// executable, after the attached data block.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "attached/block_format.h"

namespace CLI {
class App;
}

// The launcher's own spec, used when a pack names none.
extern const char kBuiltInSpec[];
// What --cache stands for: a cache under the user's local application data,
// then, when that cannot be used, a fresh directory as without options.
extern const char kCacheSpec[];

struct UnpackSettings {
  std::vector<std::string> specs;  // UTF-8, in the order given
  bool cache = false;
  int unused_days = DEFAULT_CACHE_UNUSED_DAYS;

  // Every spec the launcher tries, in order; empty for a pack without
  // either option, whose executable uses kBuiltInSpec.
  std::vector<std::string> all_specs() const;
};

// --unpack-to SPEC (repeatable), --cache and --cache-days N.
void declare_unpack_options(CLI::App* command, UnpackSettings* settings);

// Empty when the launcher can use spec, else the one-line reason.
std::string check_unpack_spec(const std::string& spec);

// "per-launch" or "cache": what kind of directory spec names.
const char* unpack_directory_kind(const std::string& spec);

// The first 16 hex digits of the SHA-256 of length bytes of file from
// offset on; false when they cannot be read.
bool content_key_of(FILE* file, uint64_t offset, uint64_t length, std::string* key);

// The settings record for the specs, as the launcher reads it.
std::string encode_launch_settings(const UnpackSettings& settings, const std::string& content_key);

// What an executable's settings say: its specs (UTF-8), content key and
// days. No specs when it carries no settings.
struct StoredUnpackSettings {
  std::vector<std::string> specs;
  std::string content_key;
  uint32_t unused_days = 0;
};

// Reads them from a built executable; false with a one-line message.
bool read_stored_unpack_settings(const std::string& exe_path, StoredUnpackSettings* settings,
                                 std::string* error);

// The specs an executable uses, the built-in one when it stores none.
std::vector<std::string> effective_specs(const StoredUnpackSettings& settings);

// "unpacks to a cache '...', then a per-launch directory '...'".
std::string describe_unpack_specs(const std::vector<std::string>& specs);
