#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "common/variable_names.h"
#include "target/target_name.h"
#include "tests/support/fnv1a.h"
#include "tests/support/launch_driver.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_support.h"

namespace {

// The NAME=VALUE lines and "file NAME SIZE HASH" lines the report app prints.
struct TreeReport {
  std::map<std::string, std::string> values;
  std::map<std::string, std::string> files;  // name -> "size hash"
};

TreeReport parse_report(const std::string& output) {
  TreeReport report;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 5, "file ") == 0) {
      size_t name_end = line.find(' ', 5);
      report.files[line.substr(5, name_end - 5)] = line.substr(name_end + 1);
    } else if (line.find('=') != std::string::npos && line.find(' ') == std::string::npos) {
      report.values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
  }
  return report;
}

// As the report app prints a file: its size and its hash.
std::string size_and_hash(const std::string& content) {
  uint64_t hash = fnv1a_add(FNV1A_EMPTY, content.data(), content.size());
  char text[40];
  snprintf(text, sizeof text, "%zu %016llx", content.size(),
           static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

TEST(Bootstrap, UnpacksTheWholeTreeIntoTheTargetDirectoryTheChildComputesAlike) {
  ProgramRun run = run_program(L"\"" + sibling_program(L"tree_launcher.exe") + L"\"");
  ASSERT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_EQ(run.standard_error, "");
  TreeReport report = parse_report(run.standard_output);
  // The child found its library where the parent's spec put the tree:
  // the temporary directory, the parent's id and the values it pinned.
  std::string expected_directory = narrow(temporary_directory() + L"\\" TARGET_NAME_PREFIX) +
                                   std::to_string(run.process_id) + "_" +
                                   report.values[PINNED_TIME_US_VARIABLE] + "_" +
                                   report.values[PINNED_RANDOM_VARIABLE];
  EXPECT_EQ(report.values["library"], expected_directory + "\\app.dll");
  EXPECT_EQ(report.values[PARENT_VARIABLE], std::to_string(run.process_id));
  EXPECT_EQ(report.values[PINNED_TIME_US_VARIABLE].size(), 6u);
  EXPECT_EQ(report.values[PINNED_RANDOM_VARIABLE].size(), 11u);

  // Byte for byte the packed tree, and nothing else.
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 300; ++i) {
    std::string name = "d" + std::to_string(i % 7) + "\\s" + std::to_string(i % 3) + "\\f" +
                       std::to_string(i) + ".bin";
    std::wstring fixture = L"..\\fixtures\\tree\\" + std::wstring(name.begin(), name.end());
    expected[name] = size_and_hash(read_test_data(fixture.c_str()));
  }
  std::string library = read_test_data(L"..\\apps\\tree_report_app.dll");
  expected["app.dll"] = size_and_hash(library);
  EXPECT_EQ(report.files, expected);
}

TEST(Bootstrap, AParentVariableThatNamesNoLiveSameProgramMakesAParent) {
  DWORD ended = ended_process_id();
  const std::wstring values[] = {
      L"", L"abc", L"42a", L"99999999999", L"-1",
      std::to_wstring(ended),
      std::to_wstring(GetCurrentProcessId()),  // alive, but another program
  };
  for (const std::wstring& value : values) {
    ProgramRun run = run_program(L"\"" + sibling_program(L"tree_launcher.exe") + L"\"",
                                 {L"" PARENT_VARIABLE L"=" + value});
    EXPECT_EQ(run.exit_code, 0u) << narrow(value) << run.output;
    // As a parent it set the variable to its own id before starting the child.
    EXPECT_EQ(parse_report(run.standard_output).values[PARENT_VARIABLE],
              std::to_string(run.process_id))
        << narrow(value);
  }
}

TEST(Bootstrap, AWrongMagicStopsBeforeAnythingIsWritten) {
  ProgramRun run = run_program(L"\"" + sibling_program(L"bad_magic_launcher.exe") + L"\"");
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_EQ(run.standard_output, "Error, couldn't find attached data header.\r\n");
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(leftover_target_directories(run.process_id), 0);
}

TEST(Bootstrap, AnArchiveWithoutApplicationEndsTheChildWithAMessageAndCleansUp) {
  ProgramRun run = run_program(L"\"" + sibling_program(L"empty_launcher.exe") + L"\"");
  // The parent unpacks nothing and starts the child, which has nothing to
  // run; the parent passes its status on and removes the empty directory.
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_EQ(run.standard_output, "Error, attached data holds no application library.\r\n");
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(leftover_target_directories(run.process_id), 0);
}
