/*
 * Supplies the TIME_US and TIME placeholder values from the system clock. Each appender first
 * tries the pinned environment variable and reads the clock only when that gives nothing. The
 * fresh text is then pinned, so every later expansion repeats it. pinned_time_us_has_its_form
 * checks the shape of a pinned TIME_US.
 */
#include "target/time_values.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "common/environment.h"
#include "common/variable_names.h"
#include "target/pinned_values.h"
#include "target/scratch_value.h"
#include "target/target_name.h"
#include "target/time_values_testing.h"

// FILETIME counts 100-nanosecond intervals since 1601 in two 32-bit halves, joined here into one
// count.
static int64_t read_system_time() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}

// For example, 123456789012 intervals become 12345678901 microseconds, which leaves 678901 within
// the second. A count of 10 intervals leaves 1, printed as "000001".
void format_microseconds_within_second(int64_t system_time, char text[DECIMAL_TEXT_CAPACITY]) {
  const int64_t intervals_per_microsecond = 10;
  const int64_t microseconds_per_second = 1000000;
  long microseconds =
      static_cast<long>((system_time / intervals_per_microsecond) % microseconds_per_second);
  snprintf(text, DECIMAL_TEXT_CAPACITY, "%0*ld", TIME_US_DIGITS, microseconds);
}

void append_time_us(spec_output* output) {
  if (append_pinned_value(output, PINNED_TIME_US_VARIABLE)) return;
  char text[DECIMAL_TEXT_CAPACITY];
  format_microseconds_within_second(read_system_time(), text);
  pin_and_append(output, PINNED_TIME_US_VARIABLE, decimal_text_as_wide(text));
}

bool pinned_time_us_has_its_form() {
  wchar_t* pinned = get_env_copy(PINNED_TIME_US_VARIABLE);
  if (pinned == nullptr) return false;
  int digits = 0;
  while (digits <= TIME_US_DIGITS && is_decimal_digit(pinned[digits])) ++digits;
  bool well_formed = digits == TIME_US_DIGITS && pinned[digits] == L'\0';
  free(pinned);
  return well_formed;
}

// TIME is the whole interval count in decimal, without padding.
void append_time(spec_output* output) {
  if (append_pinned_value(output, PINNED_TIME_VARIABLE)) return;
  char text[DECIMAL_TEXT_CAPACITY];
  snprintf(text, sizeof text, "%lld", static_cast<long long>(read_system_time()));
  pin_and_append(output, PINNED_TIME_VARIABLE, decimal_text_as_wide(text));
}
