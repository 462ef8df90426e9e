// The name of a per-launch target directory,
// "onefile_<pid>_<6 digits>_<11 units of the URL-safe base64 alphabet>": the
// built-in spec writes it, a cache's staging directory is named by it, and
// the sweep of leftovers takes only what has its shape, so the three cannot
// drift apart. Plain constants and inline functions: the packer includes
// this file too.
#pragma once

#include <stddef.h>

#define TARGET_NAME_PREFIX L"onefile_"
// The values after the prefix, in the order the sweep reads them back.
#define TARGET_NAME_VALUES L"{PID}_{TIME_US}_{RANDOM}"
// The built-in target spec: a fresh directory in the temporary directory.
#define TARGET_SPEC L"{TEMP}\\" TARGET_NAME_PREFIX TARGET_NAME_VALUES
// Listing with this mask gives only names with the prefix.
#define TARGET_NAME_MASK TARGET_NAME_PREFIX L"*"

enum { TARGET_NAME_PREFIX_LENGTH = sizeof TARGET_NAME_PREFIX / sizeof(wchar_t) - 1 };
// The most digits a 32-bit process id has in decimal.
enum { MAX_PROCESS_ID_DIGITS = 10 };
// TIME_US: the microseconds within the second, zero-padded.
enum { TIME_US_DIGITS = 6 };
// RANDOM: this many characters of RANDOM_ALPHABET.
enum { RANDOM_TEXT_LENGTH = 11 };
// The longest name: prefix, process id, "_", time, "_", random.
enum {
  TARGET_NAME_MAX_LENGTH =
      TARGET_NAME_PREFIX_LENGTH + MAX_PROCESS_ID_DIGITS + 1 + TIME_US_DIGITS + 1 + RANDOM_TEXT_LENGTH
};

// URL-safe: the text becomes part of a file name. 64 characters, so that
// each carries six bits.
#define RANDOM_ALPHABET "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"

inline bool is_decimal_digit(wchar_t unit) { return unit >= L'0' && unit <= L'9'; }

inline bool is_random_alphabet_unit(wchar_t unit) {
  return is_decimal_digit(unit) || (unit >= L'A' && unit <= L'Z') ||
         (unit >= L'a' && unit <= L'z') || unit == L'-' || unit == L'_';
}
