#include "launcher/bootstrap.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "attached/attached_format.h"
#include "attached/attached_reader.h"
#include "attached/cache_directory.h"
#include "attached/extract.h"
#include "attached/launch_settings.h"
#include "attached/linked_block.h"
#include "attached/target_choice.h"
#include "common/environment.h"
#include "common/error_reporting.h"
#include "common/launch_state.h"
#include "common/variable_names.h"
#include "common/wide_buffer.h"
#include "launcher/app_library.h"
#include "launcher/child_command_line.h"
#include "launcher/child_launch.h"
#include "launcher/cleanup.h"
#include "launcher/own_executable.h"
#include "launcher/program_launch.h"
#include "launcher/record_loop.h"
#include "launcher/role_decision.h"
#include "target/random_text.h"
#include "target/target_spec.h"
#include "target/time_values.h"

// Fresh time and random values for this launch, and this process as the
// parent that a child will recognise.
static void prepare_parent_environment() {
  set_env_ascii_name(PINNED_TIME_VARIABLE, nullptr);
  set_env_ascii_name(PINNED_TIME_US_VARIABLE, nullptr);
  set_env_ascii_name(PINNED_RANDOM_VARIABLE, nullptr);
  char id_text[DECIMAL_TEXT_CAPACITY];
  snprintf(id_text, sizeof id_text, "%ld", static_cast<long>(GetCurrentProcessId()));
  wchar_t id_wide[DECIMAL_TEXT_CAPACITY] = L"";
  append_ascii_as_wide(id_wide, id_text, DECIMAL_TEXT_CAPACITY);
  set_env_ascii_name(PARENT_VARIABLE, id_wide);
}

// A library that any code of the process loads by name, the application's
// included, comes from the system directory or from a directory added with
// AddDllDirectory (the child adds the target directory), never from the
// executable's folder, the current directory or PATH: all three are open to
// programs that run without the rights that this process has.
static void restrict_library_search() {
  if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS)) {
    fail_with_system_error(MESSAGE_LIBRARY_SEARCH_FAILED, GetLastError());
  }
}

[[noreturn]] static void fail_spec_expansion(const wchar_t* spec) {
  print_path_message(MESSAGE_SPEC_EXPANSION_FAILED, spec);
  abort();
}

// The child takes the parent's values over from the environment, which its
// parent's application may have changed: they become part of the path it
// loads from, so anything but the form that the parent computes is refused.
static void check_inherited_pins() {
  if (!pinned_time_us_has_its_form() || !pinned_random_has_its_form()) {
    fail_spec_expansion(target_spec_at(0));
  }
}

// With several specs, the parent starts from the first that expands; the
// choice among them is made when the directory is made.
static int first_expandable_spec(int index) {
  while (index + 1 < target_spec_count() && !expand_absolute_target(target_spec_at(index))) {
    ++index;
  }
  return index;
}

static int fix_target_directory(bool is_parent) {
  int index = first_target_spec_index(is_parent);
  if (is_parent) index = first_expandable_spec(index);
  const wchar_t* spec = target_spec_at(index);
  bool expanded = expand_target_spec(target_directory, spec, TARGET_DIRECTORY_CAPACITY);
  static wchar_t absolute[TARGET_DIRECTORY_CAPACITY];
  DWORD length = GetFullPathNameW(target_directory, TARGET_DIRECTORY_CAPACITY, absolute,
                                  /*lpFilePart=*/nullptr);
  if (length == 0 || length >= TARGET_DIRECTORY_CAPACITY) abort();
  wide_copy(target_directory, absolute, TARGET_DIRECTORY_CAPACITY);
  if (!expanded) fail_spec_expansion(spec);
  return index;
}

int bootstrap_main(HINSTANCE, HINSTANCE, wchar_t*, int) {
  restrict_library_search();
  // A program is started by the extracting parent itself: no start of this
  // executable is ever its loading child.
  bool is_parent = application_is_program() || !is_loading_child();
  if (is_parent) {
    // Before anything is written: the child must be this very program.
    hold_own_executable();
    prepare_parent_environment();
    // Arguments that the system could not pass on whole are refused before
    // anything is written; a program's line waits for its unpacked path.
    if (!application_is_program()) build_child_command_line();
  }
  read_launch_settings();
  // Until the choice below has made a directory of this launch's own, the
  // path may name another's, which no clean-up may touch.
  if (has_launch_settings()) target_directory_kept = 1;
  if (!is_parent) check_inherited_pins();
  int spec_index = fix_target_directory(is_parent);
  if (is_parent && !SetConsoleCtrlHandler(on_console_ctrl, /*Add=*/TRUE)) {
    fail_with_message(MESSAGE_SIGNAL_HANDLER_FAILED);
  }
  if (!has_attached_magic(attached_block.data)) fail_with_message(MESSAGE_NO_ATTACHED_HEADER);
  open_attached_reader();
  unpack_started = 1;
  if (!is_parent) {
    if (!next_record()) fail_with_message(MESSAGE_NO_APPLICATION_LIBRARY);
    return run_application_library();
  }
  if (has_launch_settings()) {
    // Several places may be tried, each made at once: the unpacking guard
    // keeps a console event's deletion off a path that is still changing.
    lock_unpacking();
    choose_target_directory(spec_index);
    unlock_unpacking();
  } else {
    // Made with the first file, so that data which fails before it leaves
    // no empty directory behind.
    create_target_directory_with_first_record();
  }
  if (cache_was_found()) {
    // The cache holds the program already; its command line needs its path.
    if (application_is_program()) find_program_record();
  } else {
    if (application_is_program()) unpack_program_record();
    unpack_records();
    // The application must never run on other data than was packed: the
    // frame ends right after the terminator, and its checksum matches.
    finish_attached_frame();
    if (cache_is_staged()) {
      size_t staging_length = wcslen(target_directory);
      lock_unpacking();
      publish_cache();
      unlock_unpacking();
      // The program moved with its directory.
      if (application_is_program()) follow_published_program(staging_length);
    }
  }
  close_attached_reader();
  return static_cast<int>(launch_child());
}
