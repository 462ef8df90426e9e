// A program as the application: the extracting parent starts it from the
// target directory itself, with the caller's command line after element 0
// unit for unit, and the program's status becomes the launch's.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/variable_names.h"
#include "target/target_name.h"
#include "tests/launch/waiting_application.h"
#include "tests/support/launch_driver.h"
#include "tests/support/private_temporary.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_support.h"

namespace {

std::wstring program_launcher() { return launcher_path(L"program_launcher"); }
// The same program started directly, from the folder it was built in.
std::wstring plain_app() { return test_program_directory() + L"\\..\\apps\\plain_app.exe"; }

// What follows element 0.
std::vector<std::wstring> arguments_after_element_0(const Report& report) {
  // reported_arguments includes element 0, which is dropped here. An empty list is returned as it
  // is.
  std::vector<std::wstring> arguments = reported_arguments(report);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

// The program's path as element 0 in place of the caller's: quoted where
// that was, or where the path holds a blank.
std::wstring as_element_0(const std::wstring& path, const std::wstring& callers) {
  // callers is the whole command line, so this looks at its first character. For an empty
  // std::wstring, operator[] at index 0 yields L'\0', not a quote. For example, "\"L\"x y" leads
  // to a quoted path, while "tool plain" leads to a bare one unless the path holds a blank.
  bool quoted = callers[0] == L'"' || path.find(L' ') != std::wstring::npos;
  return quoted ? L"\"" + path + L"\"" : path;
}

}  // namespace

TEST(Program, ReceivesTheCallersCommandLineAfterElement0UnitForUnit) {
  struct Case {
    const wchar_t* element_0;
    std::wstring rest;  // everything after element 0, as typed
  };
  // The cases cover element 0 that is bare, quoted, holding a quote, or empty. The rest covers
  // runs of blanks, tabs, doubled and lone quotes, and backslash-before-quote sequences. It also
  // has shell metacharacters that must pass as plain text, non-ASCII text including a surrogate
  // pair, and a 30000-unit argument.
  const Case cases[] = {
      {L"tool", L""},
      {L"tool", L" plain"},
      {L"\"C:\\my dir\\tool.exe\"", L" \"spaced arg\"   several   blanks  "},
      {L"tool", L" a\"b c\"d \"\" e \"\""},
      {L"tool", L" \"a\"\"b\" \"\"\"c\"\"\" d\"\"e \"lone"},
      {L"tool", L" a\\\"b \"c\\\\\"d \\\\\\\"e\\\\ f\\\\\\\\\"g h\" trailing\\"},
      {L"tool", L"\t\"x\ty\"\tz\t"},
      {L"tool", L" ^caret %PATH% & | < > ( ) ! ; , = `"},
      {L"tool", L" \x00fc\x20ac \"\x00e9t\x00e9 \x4e2d\" \xd834\xdd1e"},
      {L"\"L\"", L"x y"},
      {L"\"C:\\my dir\"", L"\\tool.exe \"a b\""},
      {L"to\"o l\"", L" \\\"a \"\\\\\""},
      {L"", L"  leading blanks"},
      {L"tool", L" " + std::wstring(30000, L'x') + L" end"},
  };
  std::wstring scratch = scratch_directory(L"command_line");
  std::wstring launched_report = scratch + L"\\launched", direct_report = scratch + L"\\direct";
  for (const Case& c : cases) {
    std::wstring line = std::wstring(c.element_0) + c.rest;
    // The trace is cut to 200 units so that the 30000-unit case does not flood the output.
    SCOPED_TRACE(testing::PrintToString(line.substr(0, 200)));
    LaunchResult launched = run_launcher(program_launcher(), line, L"report=" + launched_report);
    // The same line is given directly to plain_app, whose parse of it serves as the reference for
    // the arguments.
    LaunchResult direct = run_launcher(plain_app(), line, L"report=" + direct_report);
    ASSERT_EQ(launched.exit_code, 0u) << launched.output;
    ASSERT_EQ(direct.exit_code, 0u) << direct.output;
    Report from_launch = read_report(launched_report);
    Report from_direct = read_report(direct_report);
    EXPECT_EQ(field(from_direct, L"command_line"), line);
    std::wstring program = field(from_launch, L"process_image");
    // The launched program must get its own path as element 0 and the caller's text after element
    // 0 verbatim. For example, "tool plain" becomes "<target>\tool.exe plain".
    EXPECT_TRUE(field(from_launch, L"command_line") == as_element_0(program, line) + c.rest)
        << "the program received " << testing::PrintToString(field(from_launch, L"command_line"));
    // Element 0 is the program's path, as each parser reads it; the rest
    // is what the program parses from the same line when started directly.
    EXPECT_EQ(arguments_after_element_0(from_launch), arguments_after_element_0(from_direct));
    // Both reports are removed so that a case that writes none cannot pass on the previous case's
    // reports.
    DeleteFileW(launched_report.c_str());
    DeleteFileW(direct_report.c_str());
  }
}

TEST(Program, ACommandLineTheSystemCannotTakeWholeIsRefusedBeforeUnpacking) {
  std::wstring report_path = scratch_directory(L"too_long") + L"\\report";
  // The line is 32762 units. Once the program's path replaces "t" as element 0, it exceeds the
  // 32767 units that CreateProcess accepts.
  LaunchResult refused = run_launcher(program_launcher(), L"t " + std::wstring(32760, L'a'),
                                      L"report=" + report_path);
  EXPECT_EQ(refused.exit_code, 2u);
  EXPECT_EQ(refused.standard_output, "Error, couldn't launch child: command line too long.\r\n");
  // No report means the program never started. Together with the next check, this shows the
  // refusal came before anything was unpacked.
  EXPECT_FALSE(path_exists(report_path));
  EXPECT_EQ(leftover_target_directories(refused.process_id), 0);
}

TEST(Program, RunsAsTheLaunchersOnlyChildWithItsEnvironmentAndFolder) {
  std::wstring scratch = scratch_directory(L"environment");
  std::wstring report_path = scratch + L"\\report";
  Launch launch = start_launcher(program_launcher(), L"my-tool --x",
                                 L"report=" + report_path + L";say=hello from the program", scratch);
  LaunchResult result = finish_launch(&launch);
  EXPECT_EQ(result.exit_code, 0u) << result.output;
  EXPECT_EQ(result.standard_output, "hello from the program\n");
  Report report = read_report(report_path);
  std::wstring launcher_pid = std::to_wstring(result.process_id);
  std::wstring target = reported_target_directory(report);
  // Two processes: the launcher and the program it started.
  EXPECT_EQ(field(report, L"parent_pid"), launcher_pid);
  EXPECT_EQ(field(report, L"process_image"), target + L"\\tool.exe");
  // rfind with position 0 acts as a starts-with check. The time and random parts of the name are
  // not checked here.
  EXPECT_EQ(target.rfind(temporary_directory() + L"\\" TARGET_NAME_PREFIX + launcher_pid + L"_", 0), 0u)
      << testing::PrintToString(target);
  EXPECT_EQ(field(report, L"cwd"), scratch);
  EXPECT_EQ(field(report, L"" PARENT_VARIABLE), launcher_pid);
  EXPECT_EQ(field(report, L"" EXECUTABLE_DIRECTORY_VARIABLE), test_program_directory());
  EXPECT_EQ(field(report, L"" ORIGINAL_ARGV0_VARIABLE), L"my-tool");
  // The program found test_app.dll, which reported, beside itself by name.
  EXPECT_EQ(_wcsicmp(field(report, L"module_path").c_str(), (target + L"\\test_app.dll").c_str()),
            0);
  EXPECT_EQ(field(report, L"files"), L"data\\readme.txt\ntest_app.dll\ntool.exe\n");
  expect_target_directory_gone(report, result);
}

TEST(Program, ExitCodesPassThroughInFull) {
  std::wstring report_path = scratch_directory(L"exit") + L"\\report";
  // Unlike the library launch, this list also includes 0x80000000, the lowest value with the top
  // bit set.
  for (DWORD code : {0u, 1u, 255u, 256u, 0x7FFFFFFFu, 0x80000000u, 0xC0000005u, 0xFFFFFFFFu}) {
    LaunchResult result = run_launcher(program_launcher(), L"tool",
                                       L"report=" + report_path + L";exit=" + std::to_wstring(code));
    EXPECT_EQ(result.exit_code, code) << result.output;
    expect_target_directory_gone(read_report(report_path), result);
    DeleteFileW(report_path.c_str());
  }
}

// The first launch starts the program from the cache it just published (its
// staging directory renamed), the second from the cache it found.
TEST(Program, RunsFromTheCacheItPublishedAndThenFromTheCacheItFound) {
  PrivateTemporaryDirectory temporary(L"program_cache");
  // The caches lie below a private temporary directory, so other tests' launches cannot create or
  // remove them.
  std::wstring caches = temporary.path() + L"\\program_caches\\";
  std::wstring report_path = scratch_directory(L"program_cache") + L"\\report";
  std::wstring published;
  for (const char* start : {"first", "second"}) {
    SCOPED_TRACE(start);
    // The report is removed before each run so that a run which writes none cannot pass on the
    // first run's report.
    DeleteFileW(report_path.c_str());
    LaunchResult result = run_launcher(launcher_path(L"program_cache_launcher"), L"tool",
                                       L"report=" + report_path + L";exit=7");
    EXPECT_EQ(result.exit_code, 7u) << result.output;
    std::wstring directory = reported_target_directory(read_report(report_path));
    EXPECT_EQ(directory.substr(0, caches.size()), caches);
    EXPECT_TRUE(is_directory(directory)) << "a cache stays after the launch";
    // The first run records the directory, and the second must report the same one, so it reused
    // the cache rather than unpacking again.
    if (published.empty()) published = directory;
    EXPECT_EQ(directory, published);
  }
}

TEST(Program, StandardInputAndBinaryOutputPassThrough) {
  std::string bytes;
  // There are 40 rounds of every byte value followed by CR, LF, LF, CR and 0x1A, for 10440 bytes
  // in all. Any text-mode newline translation, or treating 0x1A as end of file, would change the
  // output.
  for (int round = 0; round < 40; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    bytes += "\r\n\n\r\x1a";
  }
  std::wstring input_path = scratch_directory(L"input") + L"\\input.bin";
  write_whole_file(input_path, bytes);
  // The handle is made inheritable so that it can become the started launcher's standard input.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, /*bInheritHandle=*/TRUE};
  HANDLE input = CreateFileW(input_path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(input, INVALID_HANDLE_VALUE) << GetLastError();
  ScopedVariable actions(L"TEST_APP_ACTIONS", L"copy_input");
  StartedProgram program = start_program(program_launcher().c_str(), L"tool", input,
                                         /*environment=*/nullptr, /*current_directory=*/nullptr);
  // Only this process's copy is closed. The started process keeps its inherited handle.
  CloseHandle(input);
  ProgramRun result = finish_program(&program, 60000);
  EXPECT_EQ(result.exit_code, 0u) << result.standard_error;
  // EXPECT_TRUE is used rather than EXPECT_EQ to avoid printing about 10 KB of binary data, so
  // only the sizes are reported.
  EXPECT_TRUE(result.standard_output == bytes)
      << "received " << result.standard_output.size() << " of " << bytes.size() << " bytes";
}

TEST(Program, AKilledLauncherTakesTheProgramAlong) {
  WaitingApplication waiting =
      start_waiting_application(scratch_directory(L"killed"), L"", L"program_launcher");
  ASSERT_NE(waiting.application, nullptr);
  ASSERT_TRUE(TerminateProcess(waiting.launch.process, 9)) << GetLastError();
  finish_launch(&waiting.launch, 10000);
  EXPECT_TRUE(application_ends(&waiting, 10000)) << "the program outlived its launcher";
  // The killed launcher could not clean up after itself, so its target directories are removed
  // here by its process id.
  remove_target_directories(waiting.launch.process_id);
}
