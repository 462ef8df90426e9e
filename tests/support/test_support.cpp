/*
 * Gathers helpers for files and directories, output captures and system error texts, rooted either
 * beside the test executable or in the temporary directory. Capture files are named from the
 * running test and a per-test counter that a gtest listener resets, so a death-test child
 * rerunning the test picks the same names as its parent. The directory helpers build per-test
 * paths under the temporary directory and clear any earlier copy before use.
 */
#include "tests/support/test_support.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

std::wstring test_program_directory() {
  wchar_t path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring text(path, length);
  // Drops the file name, leaving the directory without a trailing backslash.
  return text.substr(0, text.find_last_of(L'\\'));
}

std::string read_whole_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Callers such as read_report and take_stream_capture compare against "<missing>", so a file
  // that really held those bytes would read as absent.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string content;
  char piece[65536];
  DWORD got = 0;
  while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) content.append(piece, got);
  CloseHandle(file);
  return content;
}

std::string read_test_data(const wchar_t* name) {
  std::wstring path = test_program_directory() + L"\\" + name;
  // Checked first so that a missing file fails the test with its error code and returns empty,
  // instead of returning "<missing>".
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    ADD_FAILURE() << "cannot open test data " << std::string(path.begin(), path.end())
                  << " (error " << GetLastError() << ")";
    return std::string();
  }
  return read_whole_file(path);
}

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "target/target_name.h"

// A death-test child runs its test from the start again, so the name must
// come out the same in parent and child: the test's name and how many
// captures this run of it made before. The count starts afresh with every
// run of a test, also when a test program repeats its tests.
static int capture_serial;

namespace {
class CaptureSerialReset : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { capture_serial = 0; }
};
// The comma expression appends the listener during static initialization, before any test starts.
const bool capture_serial_reset_installed =
    (testing::UnitTest::GetInstance()->listeners().Append(new CaptureSerialReset), true);
}  // namespace

std::wstring capture_path() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  // For example, the second capture in test Suite.Case is named "capture-Suite.Case-2.txt".
  std::string file = "capture-" + name + "-" + std::to_string(++capture_serial) + ".txt";
  return test_program_directory() + L"\\" + std::wstring(file.begin(), file.end());
}

static void redirect_stream(FILE* stream, const wchar_t* path) {
  // Flushed first so that text already buffered goes to the old target rather than the capture.
  fflush(stream);
  int fd = _wopen(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, 0644);
  // After _dup2 the stream's own descriptor refers to the file, so the temporary one is closed.
  _dup2(fd, _fileno(stream));
  _close(fd);
}

void redirect_output_to_capture(const wchar_t* path) {
  redirect_stream(stdout, path);
  fflush(stderr);
  // stderr is pointed at stdout's file so both land in one capture, and unbuffering it sends each
  // write on at once.
  _dup2(_fileno(stdout), _fileno(stderr));
  setvbuf(stderr, nullptr, _IONBF, 0);
}

void redirect_streams_to_captures(const wchar_t* output_path, const wchar_t* error_path) {
  redirect_stream(stdout, output_path);
  redirect_stream(stderr, error_path);
  setvbuf(stderr, nullptr, _IONBF, 0);
}

std::string read_and_remove_capture(const wchar_t* path) {
  std::wstring full(path);
  // path must lie inside test_program_directory, because that prefix and its separator are
  // stripped to get the name that read_test_data expects.
  std::wstring name = full.substr(test_program_directory().size() + 1);
  std::string text = read_test_data(name.c_str());
  DeleteFileW(path);
  return text;
}

std::string system_error_text(unsigned long code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                     FORMAT_MESSAGE_FROM_SYSTEM,
                 nullptr, code, 0x409, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string trimmed(text != nullptr ? text : "");
  LocalFree(text);
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.pop_back();
  return trimmed;
}

void remove_tree(const std::wstring& path) {
  // SHFileOperationW takes a list ended by two NULs, and the explicit '\0' plus the string's own
  // terminator supply them.
  std::wstring from = path + L'\0';
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // No dialogs or progress are shown, and the result is not checked, so a path that does not exist
  // passes quietly.
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationW(&operation);
}

std::wstring temporary_directory() {
  wchar_t path[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, path);
  while (length > 0 && path[length - 1] == L'\\') --length;
  return std::wstring(path, length);
}

// Copies each UTF-16 unit into one char, which keeps ASCII text as it is.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring target_directory_name(unsigned long process_id, const wchar_t* random) {
  // Builds a name of the prefix, process id and underscore form that target_directories_of
  // searches for.
  return TARGET_NAME_PREFIX + std::to_wstring(process_id) + L"_123456_" + random;
}

std::wstring fresh_test_directory(const wchar_t* tag) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  std::wstring path = temporary_directory() + L"\\test_" +
                      std::wstring(name.begin(), name.end()) + L"_" + tag;
  // Anything left by an earlier run is removed; the path itself is not created here, but by
  // scratch_directory.
  remove_tree(path);
  return path;
}

std::wstring scratch_directory(const wchar_t* tag) {
  std::wstring directory = fresh_test_directory(tag);
  // The result of creation is not checked.
  CreateDirectoryW(directory.c_str(), nullptr);
  return directory;
}

bool path_exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_directory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void write_whole_file(const std::wstring& path, const std::string& content) {
  // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps others out while it is open.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot create " << std::string(path.begin(), path.end()) << " (error "
                  << GetLastError() << ")";
    return;
  }
  DWORD written = 0;
  // The size is cast to DWORD, and the count written is not checked.
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}
