// The values of the platform placeholders: directories, argument 0 and the
// process id.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "common/variable_names.h"
#include "target/process_id_value.h"
#include "tests/support/test_support.h"
#include "tests/target/spec_test_support.h"

namespace {

// Asks the shell for a CSIDL folder and trims trailing backslashes, the form the directory
// placeholders are expected to have.
std::wstring folder(int id) {
  wchar_t path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, id, nullptr, 0, path), S_OK);
  return without_trailing_backslashes(path);
}

TEST(DirectoryValues, ComeWithoutTrailingBackslash) {
  // The last case shows the placeholder joined to a following backslash without doubling it.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"{TEMP}", temporary_directory()},
      {L"{HOME}", folder(CSIDL_PROFILE)},
      {L"{CACHE_DIR}", folder(CSIDL_LOCAL_APPDATA)},
      {L"{TEMP}\\x", temporary_directory() + L"\\x"},
  };
  for (const auto& c : cases) {
    Expansion result = expand(c.first);
    EXPECT_TRUE(result.succeeded) << c.first;
    EXPECT_EQ(result.text, c.second) << c.first;
    EXPECT_FALSE(c.second.empty());
    EXPECT_NE(c.second.back(), L'\\');
  }
}

struct ProgramCase {
  const wchar_t* argv0;
  const wchar_t* base;
  const wchar_t* directory;
};

TEST(ProgramValues, BaseAndDirectoryComeFromArgumentZero) {
  // The base drops a final .exe in any letter case, and only at the very end: app.exe.txt and
  // C:\my.exe\tool keep theirs, and .exe leaves nothing. The directory is what comes before the
  // last backslash, or all of argument 0 when there is none. Forward slashes do not count, and
  // \app.exe gives an empty directory.
  const ProgramCase cases[] = {
      {L"app", L"app", L"app"},
      {L"App.EXE", L"App", L"App.EXE"},
      {L".exe", L"", L".exe"},
      {L"exe", L"exe", L"exe"},
      {L"app.exe.txt", L"app.exe.txt", L"app.exe.txt"},
      {L"C:\\dir\\app.exe", L"C:\\dir\\app", L"C:\\dir"},
      {L"C:\\my.exe\\tool", L"C:\\my.exe\\tool", L"C:\\my.exe"},
      {L"C:/dir/app.exe", L"C:/dir/app", L"C:/dir/app.exe"},
      {L"\\app.exe", L"\\app", L""},
  };
  for (const ProgramCase& c : cases) {
    ScopedArgv0 argv0(c.argv0);
    EXPECT_EQ(expand(L"{PROGRAM}").text, c.argv0);
    // The angle brackets make an empty value visible and show that text around a placeholder is
    // kept.
    Expansion base = expand(L"<{PROGRAM_BASE}>");
    EXPECT_TRUE(base.succeeded) << c.argv0;
    EXPECT_EQ(base.text, std::wstring(L"<") + c.base + L">") << c.argv0;
    Expansion directory = expand(L"<{PROGRAM_DIR}>");
    EXPECT_TRUE(directory.succeeded) << c.argv0;
    EXPECT_EQ(directory.text, std::wstring(L"<") + c.directory + L">") << c.argv0;
  }
}

TEST(ProgramValues, MissingArgumentZeroAborts) {
  // With no argument 0, each of the three program placeholders ends in abort(), exit code 3.
  ScopedArgv0 argv0(nullptr);
  for (const wchar_t* spec : {L"{PROGRAM}", L"{PROGRAM_BASE}", L"{PROGRAM_DIR}"}) {
    EXPECT_EXIT(expand(spec), ABORTED, "") << spec;
  }
}

TEST(ProcessIdValue, ComesFromTheParentVariableElseFromThisProcess) {
  const std::wstring own = std::to_wstring(GetCurrentProcessId());
  // An unset or empty parent variable falls back to this process's id. Otherwise the text is used
  // as written, leading zeros included.
  const std::pair<const wchar_t*, std::wstring> cases[] = {
      {nullptr, own},
      {L"", own},
      {L"0042", L"0042"},
      {L"1234", L"1234"},
  };
  for (const auto& c : cases) {
    ScopedVariable parent(L"" PARENT_VARIABLE, c.first);
    Expansion result = expand(L"{PID}");
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.text, c.second);
  }
}

TEST(ProcessIdValue, ParentVariableWithAnythingButDigitsAborts) {
  // Signs, blanks, other characters and 4294967296, one past the largest 32-bit value, all abort.
  for (const wchar_t* value : {L"42a", L" 42", L"42 ", L"-42", L"+42", L"4\\2", L"4294967296"}) {
    ScopedVariable parent(L"" PARENT_VARIABLE, value);
    EXPECT_EXIT(expand(L"{PID}"), ABORTED, "") << value;
  }
}

// The one reader of a process id's digits: the role decision, the PID value
// and the sweep of leftovers all read an id with it.
TEST(ProcessIdText, OnlyDigitsThatFitInThirtyTwoBits) {
  // read_process_id returns how many leading digits it took, and 0 when there are none or they
  // overflow 32 bits. parse_process_id succeeds only when the whole text is digits that fit.
  const struct {
    const wchar_t* text;
    bool whole;        // parse_process_id accepts it
    size_t read;       // units read_process_id takes
    DWORD value;
  } cases[] = {
      {L"42", true, 2, 42},
      {L"0042", true, 4, 42},
      {L"4294967295", true, 10, 4294967295u},
      {L"42_073911", false, 2, 42},
      {L"42a", false, 2, 42},
      {L"42 ", false, 2, 42},
      {L" 42", false, 0, 0},
      {L"+7", false, 0, 0},
      {L"-3", false, 0, 0},
      {L"", false, 0, 0},
      {L"abc", false, 0, 0},
      {L"4294967296", false, 0, 0},
      {L"99999999999999999999999", false, 0, 0},
  };
  for (const auto& c : cases) {
    DWORD read = 0, whole = 0;
    EXPECT_EQ(read_process_id(c.text, &read), c.read) << testing::PrintToString(c.text);
    // The value is checked only where digits were read, and the whole-text value only where parse
    // accepts the text.
    if (c.read != 0) EXPECT_EQ(read, c.value) << testing::PrintToString(c.text);
    EXPECT_EQ(parse_process_id(c.text, &whole), c.whole) << testing::PrintToString(c.text);
    if (c.whole) EXPECT_EQ(whole, c.value) << testing::PrintToString(c.text);
  }
}

}  // namespace
