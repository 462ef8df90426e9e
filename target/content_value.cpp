#include "target/content_value.h"

static const wchar_t* stored_key;

void set_content_key(const wchar_t* key) { stored_key = key; }

const wchar_t* content_key() { return stored_key; }

bool append_content_key(spec_output* output) {
  if (stored_key == nullptr) return false;
  append_spec_value(output, stored_key);
  return true;
}
