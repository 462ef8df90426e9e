/*
 * Tests cleanup_target by arming the shared launch state (target_directory, unpack_started,
 * child_process) and reading target_deletion_requests before and after each run. Trees are built
 * under fresh test directories. Files are held open without delete sharing to force retries, and a
 * sleeper process is set as child_process to exercise the grace period. on_console_ctrl is also
 * called directly, to check which console events start the cleanup and which are refused.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "common/wide_buffer.h"
#include "launcher/cleanup.h"
#include "launcher/cleanup_testing.h"
#include "common/launch_state.h"
#include "tests/support/test_support.h"

namespace {

// A small unpacked tree: files at the top and two levels down.
std::wstring make_tree(const wchar_t* tag) {
  std::wstring root = fresh_test_directory(tag);
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\sub").c_str(), nullptr);
  CreateDirectoryW((root + L"\\sub\\deeper").c_str(), nullptr);
  write_whole_file(root + L"\\app.dll", "content");
  write_whole_file(root + L"\\sub\\b.txt", "content");
  write_whole_file(root + L"\\sub\\deeper\\c.txt", "content");
  return root;
}

// Held without delete sharing, as a running program holds its files.
HANDLE hold_open(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  return file;
}

// Writes all three globals that cleanup_target reads. child_process is reset to null so that a
// test runs without a child unless it sets one afterwards.
void arm(const std::wstring& directory, unsigned char started) {
  wide_copy(target_directory, directory.c_str(), TARGET_DIRECTORY_CAPACITY);
  unpack_started = started;
  child_process = nullptr;
}

struct Cleanup {
  long requests;
  DWORD elapsed_ms;
};

// The request count is a running total over the whole test process, so the difference across one
// call is what that call cost. GetTickCount is coarse, which is why the time bounds below leave
// slack.
Cleanup run_cleanup() {
  long before = target_deletion_requests();
  DWORD start = GetTickCount();
  cleanup_target();
  return {target_deletion_requests() - before, GetTickCount() - start};
}

// The sleeper gets its sleep time and exit code on its command line. CreateProcessW may write into
// lpCommandLine, hence &line[0] on a non-const string. The thread handle is closed at once and the
// process handle belongs to the caller.
HANDLE start_sleeper(DWORD sleep_ms, DWORD exit_code) {
  std::wstring line = L"sleeper.exe " + std::to_wstring(sleep_ms) + L" " + std::to_wstring(exit_code);
  std::wstring program = test_program_directory() + L"\\..\\apps\\sleeper.exe";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created = {};
  EXPECT_TRUE(CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &created))
      << "error " << GetLastError();
  CloseHandle(created.hThread);
  return created.hProcess;
}

}  // namespace

TEST(Cleanup, TreeThatGoesAtOnceCostsOneRequest) {
  std::wstring root = make_tree(L"tree");
  arm(root, 1);
  Cleanup cleanup = run_cleanup();
  EXPECT_EQ(cleanup.requests, 1);
  EXPECT_FALSE(path_exists(root));
}

// With b.txt held, each attempt removes what it can and leaves the held file and the directories
// above it, so the expected 21 is one first request plus twenty retries.
TEST(Cleanup, HeldFileKeepsTheDirectoryThroughTwentyOneRequests) {
  std::wstring root = make_tree(L"held");
  HANDLE held = hold_open(root + L"\\sub\\b.txt");
  arm(root, 1);
  Cleanup cleanup = run_cleanup();
  CloseHandle(held);
  EXPECT_EQ(cleanup.requests, 21);
  // Twenty pauses of 100 ms; the tick count may run up to one tick short.
  EXPECT_GE(cleanup.elapsed_ms, 1950u);
  EXPECT_TRUE(path_exists(root + L"\\sub\\b.txt"));
  // Only the held file and the directories above it stay.
  EXPECT_FALSE(path_exists(root + L"\\app.dll"));
  EXPECT_FALSE(path_exists(root + L"\\sub\\deeper"));
  std::cout << "21 deletion requests on a held tree took " << cleanup.elapsed_ms << " ms\n";
  remove_tree(root);
}

// The target path names a file, not a directory. A count of 1 and under 100 ms show that this case
// is not retried.
TEST(Cleanup, FileInPlaceOfTheDirectoryEndsTheRetries) {
  std::wstring root = fresh_test_directory(L"file");
  write_whole_file(root, "content");
  HANDLE held = hold_open(root);
  arm(root, 1);
  Cleanup cleanup = run_cleanup();
  CloseHandle(held);
  EXPECT_EQ(cleanup.requests, 1);
  EXPECT_LT(cleanup.elapsed_ms, 100u);
  DeleteFileW(root.c_str());
}

TEST(Cleanup, NothingIsDeletedBeforeUnpackingStartsOrWithoutADirectory) {
  std::wstring root = make_tree(L"early");
  // Of the values tried, 0 and 2 delete nothing and only 1 leads to deletion.
  for (unsigned char started : {0, 2}) {
    arm(root, started);
    EXPECT_EQ(run_cleanup().requests, 0) << "unpack_started " << int(started);
  }
  // An empty name would make the shell start from the current directory.
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  // The tree is made the current directory, so c.txt surviving shows that the empty name reached
  // no deletion.
  SetCurrentDirectoryW(root.c_str());
  arm(L"", 1);
  EXPECT_EQ(run_cleanup().requests, 0);
  SetCurrentDirectoryW(previous);
  EXPECT_TRUE(path_exists(root + L"\\sub\\deeper\\c.txt"));
  remove_tree(root);
}

TEST(Cleanup, RunningChildGetsItsGraceAndIsTerminatedWithZeroAfterIt) {
  struct Case {
    DWORD sleep_ms;
    DWORD expected_exit_code;
    DWORD min_ms;
    DWORD max_ms;
  };
  // 300 ms ends inside the 5000 ms grace and keeps its own exit code 7. 60000 ms outlasts the
  // grace, so it is terminated with 0 and the cleanup takes at least about 5000 ms, with 4950
  // allowing for tick rounding.
  const Case cases[] = {
      {300, 7, 0, 4000},        // ends on its own: not terminated
      {60000, 0, 4950, 9000},   // still running after 5000 ms: terminated with 0
  };
  for (const Case& c : cases) {
    std::wstring root = make_tree(L"child");
    arm(root, 1);
    HANDLE child = start_sleeper(c.sleep_ms, 7);
    child_process = child;
    Cleanup cleanup = run_cleanup();
    // The handle stays open for the main thread, which closes it after its
    // own wait.
    EXPECT_EQ(WaitForSingleObject(child, 2000), WAIT_OBJECT_0);
    DWORD exit_code = 12345;
    EXPECT_TRUE(GetExitCodeProcess(child, &exit_code));
    EXPECT_EQ(exit_code, c.expected_exit_code) << "sleep " << c.sleep_ms;
    EXPECT_GE(cleanup.elapsed_ms, c.min_ms);
    EXPECT_LE(cleanup.elapsed_ms, c.max_ms);
    EXPECT_FALSE(path_exists(root));
    child_process = nullptr;
    CloseHandle(child);
  }
}

TEST(Cleanup, ConsoleEventsThatEndTheProcessCleanAndOthersDoNothing) {
  struct Case {
    DWORD control_type;
    bool cleans;
  };
  // CTRL_C, BREAK, CLOSE, LOGOFF and SHUTDOWN are 0, 1, 2, 5 and 6. The values 3, 4, 7 and
  // 0xFFFFFFFF are not control types, and each must return FALSE and request no deletion.
  const Case cases[] = {{CTRL_C_EVENT, true},        {CTRL_BREAK_EVENT, true},
                        {CTRL_CLOSE_EVENT, true},    {3, false},
                        {4, false},                  {CTRL_LOGOFF_EVENT, true},
                        {CTRL_SHUTDOWN_EVENT, true}, {7, false},
                        {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    std::wstring root = make_tree(L"event");
    arm(root, 1);
    long before = target_deletion_requests();
    // Handled where cleaned: the main thread ends the run with its status.
    EXPECT_EQ(on_console_ctrl(c.control_type), c.cleans ? TRUE : FALSE) << "type " << c.control_type;
    EXPECT_EQ(target_deletion_requests() - before, c.cleans ? 1 : 0) << "type " << c.control_type;
    EXPECT_EQ(path_exists(root), !c.cleans) << "type " << c.control_type;
    remove_tree(root);
  }
  // The handler leaves a flag that event cleanup began. forget_console_event resets it so later
  // tests in this process do not see it.
  EXPECT_TRUE(console_event_cleanup_started());
  forget_console_event();
}

TEST(Cleanup, ThousandFilesAreDeleted) {
  // Ten directories of a hundred files each. Only the removal is checked, while the time and the
  // request count are printed.
  std::wstring root = fresh_test_directory(L"thousand");
  CreateDirectoryW(root.c_str(), nullptr);
  for (int d = 0; d < 10; ++d) {
    std::wstring directory = root + L"\\d" + std::to_wstring(d);
    CreateDirectoryW(directory.c_str(), nullptr);
    for (int f = 0; f < 100; ++f) write_whole_file(directory + L"\\f" + std::to_wstring(f), "content");
  }
  arm(root, 1);
  Cleanup cleanup = run_cleanup();
  EXPECT_FALSE(path_exists(root));
  std::cout << "deleting 1000 files in 10 directories took " << cleanup.elapsed_ms << " ms, "
            << cleanup.requests << " request(s)\n";
}
