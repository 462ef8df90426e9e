#include "attached/target_choice.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "attached/cache_directory.h"
#include "attached/extract.h"
#include "attached/launch_settings.h"
#include "attached/block_format.h"
#include "common/environment.h"
#include "common/error_reporting.h"
#include "common/launch_state.h"
#include "common/variable_names.h"
#include "common/wide_buffer.h"
#include "target/directory_values.h"
#include "target/spec_grammar.h"
#include "target/target_spec.h"

// Every path tried, quoted and separated: room for each spec's whole
// directory.
enum { TRIED_PATHS_CAPACITY = LAUNCH_SETTINGS_MAX_SPECS * (TARGET_DIRECTORY_CAPACITY + 4) };
static wchar_t tried_paths[TRIED_PATHS_CAPACITY];

int first_target_spec_index(bool is_parent) {
  // Only the specs that a pack stores pin their folders: a launch from the
  // built-in spec leaves its application's environment as it always was.
  if (has_launch_settings()) pin_folder_values();
  if (is_parent) {
    set_env_ascii_name(SPEC_INDEX_VARIABLE, nullptr);
    set_env_ascii_name(PINNED_HOME_VARIABLE, nullptr);
    set_env_ascii_name(PINNED_CACHE_DIR_VARIABLE, nullptr);
    return 0;
  }
  wchar_t* pinned = get_env_copy(SPEC_INDEX_VARIABLE);
  if (pinned == nullptr) return 0;
  // Only the parent's own decimal number of one of the specs is taken.
  int index = 0;
  for (const wchar_t* unit = pinned; *unit != L'\0'; ++unit) {
    if (*unit < L'0' || *unit > L'9' || index >= LAUNCH_SETTINGS_MAX_SPECS) index = -1;
    if (index < 0) break;
    index = index * 10 + (*unit - L'0');
  }
  if (index <= 0 || index >= target_spec_count()) {
    print_path_message(MESSAGE_SPEC_EXPANSION_FAILED, target_spec_at(0));
    abort();
  }
  return index;
}

static void pin_target_spec_index(int index) {
  if (index == 0) return;
  char text[DECIMAL_TEXT_CAPACITY];
  snprintf(text, sizeof text, "%d", index);
  wchar_t wide[DECIMAL_TEXT_CAPACITY] = L"";
  append_ascii_as_wide(wide, text, DECIMAL_TEXT_CAPACITY);
  set_env_ascii_name(SPEC_INDEX_VARIABLE, wide);
}

bool expand_absolute_target(const wchar_t* spec) {
  static wchar_t absolute[TARGET_DIRECTORY_CAPACITY];
  if (!expand_target_spec(target_directory, spec, TARGET_DIRECTORY_CAPACITY)) return false;
  DWORD length = GetFullPathNameW(target_directory, TARGET_DIRECTORY_CAPACITY, absolute,
                                  /*lpFilePart=*/nullptr);
  if (length == 0 || length >= TARGET_DIRECTORY_CAPACITY) return false;
  wide_copy(target_directory, absolute, TARGET_DIRECTORY_CAPACITY);
  return true;
}

static void note_tried(const wchar_t* path) {
  if (tried_paths[0] != L'\0') wide_append(tried_paths, L", ", TRIED_PATHS_CAPACITY);
  wide_append_unit(tried_paths, L'\'', TRIED_PATHS_CAPACITY);
  wide_append(tried_paths, path, TRIED_PATHS_CAPACITY);
  wide_append_unit(tried_paths, L'\'', TRIED_PATHS_CAPACITY);
}

void choose_target_directory(int first_index) {
  // The child checks the pinned time and random values whatever its spec;
  // a cache's spec has neither, so they are pinned here.
  static wchar_t pins[TARGET_DIRECTORY_CAPACITY];
  expand_target_spec(pins, L"{TIME_US}{RANDOM}", TARGET_DIRECTORY_CAPACITY);
  DWORD last_error = ERROR_PATH_NOT_FOUND;
  for (int index = first_index; index < target_spec_count(); ++index) {
    // The first one was expanded already; a later one that cannot be is
    // named by its spec.
    if (index != first_index && !expand_absolute_target(target_spec_at(index))) {
      note_tried(target_spec_at(index));
      continue;
    }
    DWORD error = ERROR_SUCCESS;
    bool lasting = !is_per_launch_spec(target_spec_at(index));
    bool taken = lasting ? take_cache(&error)
                         : (error = try_create_target_directory()) == ERROR_SUCCESS;
    if (taken) {
      pin_target_spec_index(index);
      // A cache in use stays; a fresh or staging directory is this launch's.
      InterlockedExchange(&target_directory_kept, cache_was_found() ? 1 : 0);
      return;
    }
    note_tried(target_directory);
    last_error = error;
  }
  fail_with_path_and_system_error(MESSAGE_NO_TARGET_DIRECTORY, tried_paths, last_error);
}
