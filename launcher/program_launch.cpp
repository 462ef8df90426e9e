#include "launcher/program_launch.h"

#include <windows.h>

#include "common/error_reporting.h"
#include "common/launch_state.h"
#include "common/wide_buffer.h"
#include "launcher/child_command_line.h"
#include "launcher/record_loop.h"

const wchar_t* command_line_tail(const wchar_t* line) {
  const wchar_t* unit = line;
  if (*unit == L'"') {
    do ++unit;
    while (*unit != L'\0' && *unit != L'"');
    return *unit == L'"' ? unit + 1 : unit;
  }
  for (bool quoted = false; *unit != L'\0'; ++unit) {
    if (*unit == L'"') quoted = !quoted;
    if (!quoted && (*unit == L' ' || *unit == L'\t')) break;
  }
  return unit;
}

// The program's own path first, then the caller's line after its element 0
// exactly as it was written. The path is quoted where the caller's element
// 0 was (see command_line_tail) and where it holds a blank; a path holds no
// double quote.
static void build_program_command_line() {
  const wchar_t* line = GetCommandLineW();
  bool quoted = line[0] == L'"' || wcspbrk(app_library_path, L" \t") != nullptr;
  child_command_line[0] = L'\0';
  if (quoted) append_command_line_text(L"\"");
  append_command_line_text(app_library_path);
  if (quoted) append_command_line_text(L"\"");
  append_command_line_text(command_line_tail(line));
}

void find_program_record() {
  if (!next_record()) fail_with_message(MESSAGE_NO_APPLICATION_LIBRARY);
  build_program_command_line();
}

void unpack_program_record() {
  find_program_record();
  unpack_record();
}

void follow_published_program(size_t old_directory_length) {
  // The separator and the program's name below the directory.
  static wchar_t below[APP_LIBRARY_PATH_CAPACITY];
  wide_copy(below, app_library_path + old_directory_length, APP_LIBRARY_PATH_CAPACITY);
  wide_copy(app_library_path, target_directory, APP_LIBRARY_PATH_CAPACITY);
  wide_append(app_library_path, below, APP_LIBRARY_PATH_CAPACITY);
  build_program_command_line();
}
