/*
 * Holds the target specs, content key and cache age that a launch uses, starting from the single
 * built-in spec and the default age. read_launch_settings replaces them from the settings region
 * after the attached block, then hands the key to set_content_key; a region that fails any check
 * reports MESSAGE_DECODE_FAILED.
 */
#include "attached/launch_settings.h"

#include <stdint.h>

#include "attached/attached_format.h"
#include "common/error_reporting.h"
#include "target/content_value.h"
#include "target/target_spec.h"

static const wchar_t* specs[LAUNCH_SETTINGS_MAX_SPECS] = {TARGET_SPEC};
static int spec_count = 1;
static bool settings_stored;
static DWORD unused_days = DEFAULT_CACHE_UNUSED_DAYS;
static wchar_t key_text[LAUNCH_SETTINGS_CONTENT_KEY_LENGTH + 1];

static uint32_t read_u32(const unsigned char* at) {
  // Little-endian: bytes 01 02 00 00 give 0x201, which is 513.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Only lowercase hex passes, so 'A' rejects the key.
static bool is_hex_digit(unsigned char unit) {
  return (unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'f');
}

// Each spec ends with its zero unit inside the settings; the key is hex.
static bool take_settings(const unsigned char* settings, uint64_t length) {
  if (length < LAUNCH_SETTINGS_SPECS_OFFSET) return false;
  uint32_t count = read_u32(settings + LAUNCH_SETTINGS_SPEC_COUNT_OFFSET);
  if (count == 0 || count > LAUNCH_SETTINGS_MAX_SPECS) return false;
  for (int i = 0; i < LAUNCH_SETTINGS_CONTENT_KEY_LENGTH; ++i) {
    unsigned char unit = settings[LAUNCH_SETTINGS_CONTENT_KEY_OFFSET + i];
    if (!is_hex_digit(unit)) return false;
    key_text[i] = unit;
  }
  // UTF-16LE is the system's own wide text: the specs are used in place.
  const wchar_t* unit = reinterpret_cast<const wchar_t*>(settings + LAUNCH_SETTINGS_SPECS_OFFSET);
  // Rounded down to a whole unit: a length of 101 puts end at byte 100, so no half unit is read.
  const wchar_t* end = reinterpret_cast<const wchar_t*>(settings + (length & ~uint64_t(1)));
  for (uint32_t i = 0; i < count; ++i) {
    // Specs point into the attached data in place, so that data must outlive every later
    // target_spec_at call.
    specs[i] = unit;
    while (unit < end && *unit != L'\0') ++unit;
    if (unit == end) return false;
    ++unit;
  }
  // Set only after every spec is found, so a rejected region leaves the count and age as they
  // were.
  spec_count = static_cast<int>(count);
  unused_days = read_u32(settings + LAUNCH_SETTINGS_UNUSED_DAYS_OFFSET);
  return true;
}

void read_launch_settings() {
  // Zero means the packer stored no settings, and the built-in defaults stay.
  if (attached_block.settings_offset == 0) return;
  // The packer places them after the block, aligned, inside its section.
  if (attached_block.settings_offset % LAUNCH_SETTINGS_ALIGNMENT != 0 ||
      attached_block.settings_offset < attached_block.length ||
      !take_settings(attached_block.data + attached_block.settings_offset,
                     attached_block.settings_length)) {
    fail_with_message(MESSAGE_DECODE_FAILED);
  }
  settings_stored = true;
  set_content_key(key_text);
}

bool has_launch_settings() { return settings_stored; }
int target_spec_count() { return spec_count; }
// The index is not checked; callers keep it below target_spec_count().
const wchar_t* target_spec_at(int index) { return specs[index]; }
DWORD cache_unused_days() { return unused_days; }
