/*
 * Expands a target spec into a caller's buffer by walking the tokens that next_spec_token yields
 * and appending each one in turn. A literal token adds one unit of the spec, and a placeholder
 * token is handed to the value appender for its name. Expansion stops at the first step that
 * returns false, so a spec is either fully expanded or reported as failed.
 */
#include "target/target_spec.h"

#include <stdlib.h>

#include "common/launch_state.h"
#include "target/content_value.h"
#include "target/directory_values.h"
#include "target/process_id_value.h"
#include "target/program_values.h"
#include "target/random_text.h"
#include "target/spec_grammar.h"
#include "target/spec_output.h"
#include "target/time_values.h"

// The packer checks a spec's length against the same capacity.
static_assert(TARGET_DIRECTORY_CAPACITY == SPEC_RESULT_CAPACITY,
              "a spec is checked against the buffer it is expanded into");

// Folder queries and the content key can fail; the program, process id, random and time appenders
// return nothing, so here they always count as success. An unknown placeholder falls through to
// false.
static bool append_placeholder(spec_output* output, spec_placeholder which) {
  switch (which) {
    case PLACEHOLDER_TEMP: return append_temp_directory(output);
    case PLACEHOLDER_PROGRAM: append_program(output); return true;
    case PLACEHOLDER_PROGRAM_BASE: append_program_base(output); return true;
    case PLACEHOLDER_PROGRAM_DIR: append_program_directory(output); return true;
    case PLACEHOLDER_PID: append_process_id(output); return true;
    case PLACEHOLDER_HOME: return append_profile_directory(output);
    case PLACEHOLDER_CACHE_DIR: return append_local_app_data_directory(output);
    case PLACEHOLDER_RANDOM: append_random_text(output); return true;
    case PLACEHOLDER_TIME_US: append_time_us(output); return true;
    case PLACEHOLDER_TIME: append_time(output); return true;
    case PLACEHOLDER_CONTENT: return append_content_key(output);
    case PLACEHOLDER_UNKNOWN: break;
  }
  return false;
}

// Writing output[0] before any token needs at least one unit, hence the abort on zero. A spec with
// no tokens leaves an empty string.
bool expand_target_spec(wchar_t* output, const wchar_t* spec, size_t capacity) {
  if (capacity == 0) abort();
  spec_output result = {output, capacity, 0};
  output[0] = L'\0';
  size_t at = 0;
  for (spec_token token = next_spec_token(spec, &at); token.kind != SPEC_TOKEN_END;
       token = next_spec_token(spec, &at)) {
    if (token.kind == SPEC_TOKEN_LITERAL) {
      // A literal token adds only the unit at its start, so "\x" after a placeholder arrives as
      // two tokens, '\' then 'x'.
      if (!append_spec_literal(&result, spec[token.start])) return false;
    } else if (!append_placeholder(&result, token.placeholder)) {
      // An unknown name, the empty one included, is reported by the caller.
      return false;
    }
  }
  return true;
}
