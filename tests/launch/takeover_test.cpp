// What a program of the same user, without the launch's rights, can do to a
// running launch: plant libraries where programs are looked up, swap the
// directory that the child loads from, or swap the executable that the
// parent starts as the child. Wine enforces no access lists and no integrity
// levels, so these tests show the mechanisms (search order, held handles);
// that a lower-integrity program meets the same refusals on Windows follows
// from the same handles there.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/launch/waiting_application.h"
#include "tests/support/launch_driver.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_support.h"

namespace {

const wchar_t* const SEARCH_LIBRARIES[] = {L"search_imported.dll", L"search_named.dll",
                                           L"search_delayed.dll"};
// What library_search_app returns when each of its three libraries is the
// payload's own copy (1 + 2 + 4); a planted copy gives 16 times its value.
const DWORD PAYLOAD_COPIES_ONLY = 7;

std::wstring planted_copy(const wchar_t* library) {
  return test_program_directory() + L"\\..\\apps\\planted\\" + library;
}

bool directory_is_empty(const std::wstring& directory) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") empty = false;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return empty;
}

// The threads of process_id, each suspended (or resumed) once.
void set_threads_running(DWORD process_id, bool running) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != process_id) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    if (running) {
      ResumeThread(thread);
    } else {
      SuspendThread(thread);
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

bool has_child_process(DWORD process_id) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == process_id) found = true;
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

// Every way in which an application takes a library by name finds the
// payload's copy, and a copy planted where a program is usually looked for
// (a folder that the user may write) is never even loaded.
TEST(Takeover, LibrariesComeFromThePayloadAndNeverFromWherePlanted) {
  std::wstring scratch = scratch_directory(L"search");
  std::wstring executable_folder = scratch + L"\\exe", path_folder = scratch + L"\\path",
               current_folder = scratch + L"\\cwd", markers = scratch + L"\\markers";
  for (const std::wstring& folder : {executable_folder, path_folder, current_folder, markers}) {
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  }
  std::wstring launcher = executable_folder + L"\\launcher.exe";
  ASSERT_TRUE(CopyFileW(launcher_path(L"library_search_launcher").c_str(), launcher.c_str(), FALSE))
      << GetLastError();
  wchar_t old_path[32768];
  DWORD old_path_length = GetEnvironmentVariableW(L"PATH", old_path, 32768);
  std::wstring search_path = path_folder + L";" + std::wstring(old_path, old_path_length);
  ScopedVariable path(L"PATH", search_path.c_str());
  ScopedVariable marker_folder(L"PLANTED_LIBRARY_MARKERS", markers.c_str());

  const struct {
    const char* where;
    std::wstring folder;  // empty: nothing planted
  } cases[] = {
      {"nothing planted", L""},
      {"beside the executable", executable_folder},
      {"in a folder on PATH", path_folder},
      {"in the current directory", current_folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    for (const wchar_t* library : SEARCH_LIBRARIES) {
      if (c.folder.empty()) continue;
      std::wstring planted = c.folder + L"\\" + library;
      ASSERT_TRUE(CopyFileW(planted_copy(library).c_str(), planted.c_str(), FALSE))
          << narrow(planted) << " " << GetLastError();
    }
    Launch launch = start_launcher(launcher, L"launcher", L"", current_folder);
    LaunchResult result = finish_launch(&launch);
    EXPECT_EQ(result.exit_code, PAYLOAD_COPIES_ONLY) << result.output;
    EXPECT_TRUE(directory_is_empty(markers)) << "a planted library was loaded";
    EXPECT_EQ(leftover_target_directories(result.process_id), 0);
    for (const wchar_t* library : SEARCH_LIBRARIES) {
      if (!c.folder.empty()) DeleteFileW((c.folder + L"\\" + library).c_str());
    }
    remove_tree(markers);
    CreateDirectoryW(markers.c_str(), nullptr);
  }
  DeleteFileW(launcher.c_str());
}

// While the application runs, the directory it was loaded from cannot be
// renamed away and replaced: the parent holds it from the moment it made it.
TEST(Takeover, TheTargetDirectoryCannotBeRenamedWhileTheLaunchRuns) {
  std::wstring scratch = scratch_directory(L"directory");
  WaitingApplication waiting = start_waiting_application(scratch);
  ASSERT_NE(waiting.application, nullptr);
  std::wstring moved = waiting.target_directory + L"_moved";
  EXPECT_FALSE(MoveFileExW(waiting.target_directory.c_str(), moved.c_str(), 0))
      << "renamed while the launch runs";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(RemoveDirectoryW(waiting.target_directory.c_str()));
  EXPECT_TRUE(is_directory(waiting.target_directory));
  EXPECT_FALSE(path_exists(moved));
  remove_tree(moved);

  // Let the application end: the parent still deletes its directory.
  DWORD application_id = wcstoul(field(read_report(scratch + L"\\report"), L"pid").c_str(),
                                 nullptr, 10);
  HANDLE application = OpenProcess(PROCESS_TERMINATE, FALSE, application_id);
  ASSERT_NE(application, nullptr) << GetLastError();
  TerminateProcess(application, 77);
  CloseHandle(application);
  EXPECT_TRUE(application_ends(&waiting, 10000));
  LaunchResult result = finish_launch(&waiting.launch);
  EXPECT_EQ(result.exit_code, 77u) << result.output;
  EXPECT_FALSE(path_exists(waiting.target_directory));
}

// Caught while it unpacks, the launcher's executable can be neither renamed,
// deleted nor overwritten, so the child it then starts is the program that
// was started; once the child exists the file is free again, for an
// application that updates itself.
TEST(Takeover, TheExecutableCannotBeSwappedBeforeTheChildStarts) {
  std::wstring scratch = scratch_directory(L"executable");
  std::wstring launcher = scratch + L"\\launcher.exe", renamed = scratch + L"\\renamed.exe";
  std::wstring report_path = scratch + L"\\report", ready = scratch + L"\\ready",
               release = scratch + L"\\release";
  ASSERT_TRUE(CopyFileW(launcher_path(L"many_files_launcher").c_str(), launcher.c_str(), FALSE))
      << GetLastError();
  Launch launch = start_launcher(launcher, L"launcher",
                                 L"report=" + report_path + L";ready=" + ready +
                                     L";wait_file=" + release + L";exit=5");
  ASSERT_NE(launch.process, nullptr);
  // The first file makes the directory; two thousand more follow.
  DWORD start = GetTickCount();
  while (leftover_target_directories(launch.process_id) == 0 && GetTickCount() - start < 30000) {
    Sleep(1);
  }
  set_threads_running(launch.process_id, false);
  bool caught_while_unpacking = !has_child_process(launch.process_id);
  EXPECT_TRUE(caught_while_unpacking) << "the unpacking ended before the test could stop it";
  if (caught_while_unpacking) {
    EXPECT_FALSE(MoveFileExW(launcher.c_str(), renamed.c_str(), 0)) << "renamed";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(launcher.c_str())) << "deleted";
    EXPECT_FALSE(CopyFileW(sibling_program(L"sleeper.exe").c_str(), launcher.c_str(), FALSE))
        << "overwritten";
  }
  set_threads_running(launch.process_id, true);

  EXPECT_TRUE(wait_for_file(ready, 60000));
  // Released once the child was created.
  EXPECT_TRUE(MoveFileExW(launcher.c_str(), renamed.c_str(), 0)) << GetLastError();
  CloseHandle(CreateFileW(release.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  LaunchResult result = finish_launch(&launch);
  EXPECT_EQ(result.exit_code, 5u) << result.output;
  EXPECT_EQ(field(read_report(report_path), L"process_image"), launcher);
  EXPECT_EQ(leftover_target_directories(result.process_id), 0);
  DeleteFileW(renamed.c_str());
  DeleteFileW(launcher.c_str());
}

// An executable that cannot be held against replacement is not started as
// the child: the launch ends before anything is written.
TEST(Takeover, AnExecutableThatCannotBeHeldEndsTheLaunchBeforeAnythingIsWritten) {
  std::wstring scratch = scratch_directory(L"unheld");
  std::wstring launcher = scratch + L"\\launcher.exe", report_path = scratch + L"\\report";
  ASSERT_TRUE(CopyFileW(launcher_path(L"app_launcher").c_str(), launcher.c_str(), FALSE))
      << GetLastError();
  // Opened for deletion, as a program about to rename it would: the system
  // still starts the file, but no handle that refuses deletion can be had.
  HANDLE about_to_rename = CreateFileW(launcher.c_str(), DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
  ASSERT_NE(about_to_rename, INVALID_HANDLE_VALUE) << GetLastError();
  LaunchResult result = run_launcher(launcher, L"launcher", L"report=" + report_path);
  CloseHandle(about_to_rename);
  EXPECT_EQ(result.exit_code, 2u);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "Error, couldn't hold the executable '" + narrow(launcher) +
                                       "' against replacement. ([Error 32] " +
                                       system_error_text(ERROR_SHARING_VIOLATION) + ")\r\n");
  EXPECT_FALSE(path_exists(report_path)) << "the application ran";
  EXPECT_EQ(leftover_target_directories(result.process_id), 0);
  DeleteFileW(launcher.c_str());
}
