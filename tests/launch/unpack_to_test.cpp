// Where a launch unpacks when the pack chose it: a spec of the pack's own,
// the first of several that works, and a message naming every place tried
// when none does. Each test gives its launches a temporary directory of
// their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/launch_driver.h"
#include "tests/support/private_temporary.h"
#include "tests/support/test_support.h"

namespace {

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

struct ReportedLaunch {
  LaunchResult result;
  std::wstring directory;
};

ReportedLaunch run_reporting(const wchar_t* launcher, const std::wstring& scratch) {
  std::wstring report_path = scratch + L"\\report";
  DeleteFileW(report_path.c_str());
  ReportedLaunch launch;
  launch.result = run_launcher(launcher_path(launcher), L"tool", L"report=" + report_path);
  if (path_exists(report_path)) launch.directory = reported_target_directory(read_report(report_path));
  return launch;
}

}  // namespace

TEST(UnpackTo, APackedSpecNamesTheDirectoryForParentAndChildAndGoesAtTheEnd) {
  PrivateTemporaryDirectory temporary(L"custom_spec");
  std::wstring scratch = scratch_directory(L"custom_spec");
  ReportedLaunch launch = run_reporting(L"custom_spec_launcher", scratch);
  EXPECT_EQ(launch.result.exit_code, 0u) << launch.result.output;
  EXPECT_TRUE(starts_with(launch.directory,
                          temporary.path() + L"\\custom_" + std::to_wstring(launch.result.process_id) +
                              L"_"))
      << narrow(launch.directory);
  EXPECT_FALSE(path_exists(launch.directory)) << "a per-launch directory stays";
}

TEST(UnpackTo, TheFirstSpecWhoseDirectoryCanBeMadeIsTakenAndTheChildFollows) {
  PrivateTemporaryDirectory temporary(L"fallback");
  // A file where the first spec needs a folder: its directory cannot be made.
  write_whole_file(temporary.path() + L"\\blocked", "in the way");
  std::wstring scratch = scratch_directory(L"fallback");
  ReportedLaunch launch = run_reporting(L"fallback_launcher", scratch);
  EXPECT_EQ(launch.result.exit_code, 0u) << launch.result.output;
  // The child loaded the library from the second spec's directory, which
  // only the pinned choice tells it.
  EXPECT_TRUE(starts_with(launch.directory, temporary.path() + L"\\second_")) << narrow(launch.directory);
  EXPECT_FALSE(path_exists(launch.directory));
  EXPECT_EQ(launch.result.standard_error, "");
}

TEST(UnpackTo, WhenNoSpecWorksTheMessageNamesEveryPathAndTheOption) {
  PrivateTemporaryDirectory temporary(L"no_place");
  write_whole_file(temporary.path() + L"\\blocked", "in the way");
  write_whole_file(temporary.path() + L"\\blocked_too", "in the way");
  std::wstring scratch = scratch_directory(L"no_place");
  ReportedLaunch launch = run_reporting(L"no_place_launcher", scratch);
  EXPECT_EQ(launch.result.exit_code, 2u);
  EXPECT_EQ(launch.directory, L"") << "the application ran";
  const std::string& message = launch.result.standard_error;
  std::string id = std::to_string(launch.result.process_id);
  EXPECT_NE(message.find("'" + narrow(temporary.path()) + "\\blocked\\first_" + id + "'"),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("'" + narrow(temporary.path()) + "\\blocked_too\\second_" + id + "'"),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("--unpack-to"), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
}
