// The parent puts its id into VELDOR_ONEFILE_PARENT before it expands and
// the child inherits it, so that both name the same directory.
#include "target/process_id_value.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "common/environment.h"
#include "common/variable_names.h"
#include "common/wide_buffer.h"  // DECIMAL_TEXT_CAPACITY
#include "target/scratch_value.h"
#include "target/target_name.h"

size_t read_process_id(const wchar_t* text, DWORD* id) {
  const unsigned long long largest = 0xFFFFFFFFull;
  unsigned long long value = 0;
  size_t length = 0;
  for (; is_decimal_digit(text[length]); ++length) {
    value = value * 10 + static_cast<unsigned>(text[length] - L'0');
    if (value > largest) return 0;
  }
  if (length != 0) *id = static_cast<DWORD>(value);
  return length;
}

bool parse_process_id(const wchar_t* text, DWORD* id) {
  DWORD read = 0;
  size_t length = read_process_id(text, &read);
  if (length == 0 || text[length] != L'\0') return false;
  *id = read;
  return true;
}

void append_process_id(spec_output* output) {
  wchar_t* parent = get_env_copy(PARENT_VARIABLE);
  if (parent != nullptr) {
    // Anything else would put text of unknown origin into the path.
    DWORD ignored = 0;
    if (!parse_process_id(parent, &ignored)) abort();
    // Unchanged, leading zeros included: the child reads the same text.
    append_spec_value(output, parent);
    free(parent);
    return;
  }
  char text[DECIMAL_TEXT_CAPACITY];
  snprintf(text, sizeof text, "%ld", static_cast<long>(GetCurrentProcessId()));
  append_spec_value(output, decimal_text_as_wide(text));
}
