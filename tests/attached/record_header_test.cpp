/*
 * Checks the rule for safe record names and the reader of record headers against stored attached
 * data blocks. The reader fills record_name and record_size for one record. The test then reads
 * that record's 100 content bytes before asking for the next header. Damaged or unsafe headers end
 * the process with status 2 and a message, so those cases are expected as exits.
 */
#include <gtest/gtest.h>

#include <string>

#include "attached/attached_reader.h"
#include "attached/record_header.h"
#include "common/launch_state.h"
#include "tests/support/test_block.h"
#include "tests/support/test_support.h"

TEST(RecordNames, OnlyPlainRelativePathsThatWindowsStoresAsGivenAreSafe) {
  const struct {
    const wchar_t* name;
    bool safe;
  } cases[] = {
      {L"app.dll", true},         {L"a\\b\\c.txt", true},    {L"..x\\.y", true},
      {L"CONSOLE.txt", true},     {L"COM10", true},          {L" lead", true},
      {L"\x00e9t\x00e9\\\x65e5", true},
      {L"...", false},            {L"..", false},            {L"a\\..\\b", false},
      {L".\\a", false},           {L"a\\.", false},          {L"\\a", false},
      {L"a\\", false},            {L"a\\\\b", false},        {L"C:\\a", false},
      {L"a:stream", false},       {L"a/b", false},           {L"\\\\server\\s", false},
      // Windows would open a device, or store a shorter name, or none.
      {L"NUL", false},            {L"aux.txt", false},       {L"d\\Com1", false},
      {L"lpt\x00b9.log", false},   {L"con .x", false},        {L"a\\b.", false},
      {L"b \\c", false},          {L"a\nb", false},          {L"a|b", false},
      {L"a*", false},             {L"a?", false},            {L"a<b>", false},
      {L"a\"b", false},
  };
  for (const auto& c : cases) {
    // PrintToString escapes the wide name in the failure message, so newlines and non-ASCII units
    // stay readable.
    EXPECT_EQ(record_name_is_safe(c.name), c.safe) << testing::PrintToString(std::wstring(c.name));
  }
}

// 1023 units is the longest name accepted; too_long_name.bin must make the reader exit instead.
TEST(RecordNames, ANameOf1023UnitsFitsAndALongerOneIsDamagedData) {
  open_reader_over_block(read_test_data(L"longest_name.bin"));
  EXPECT_TRUE(read_record_header());
  EXPECT_EQ(std::wstring(record_name), std::wstring(1023, L'n'));
  ASSERT_EQ(record_size, 100u);
  char content[100];
  read_attached_bytes(content, sizeof content);
  // With the content consumed, the next call finds no further record and returns false.
  EXPECT_FALSE(read_record_header()) << "one record, then the end";
  close_attached_reader();
  EXPECT_EXIT_OUTPUT(
      {
        open_reader_over_block(read_test_data(L"too_long_name.bin"));
        read_record_header();
      },
      testing::ExitedWithCode(2), "Error, couldn't decode attached data.\r\n");
}

TEST(RecordNames, ANameReachingOutsideTheTargetDirectoryIsRefused) {
  EXPECT_EXIT_OUTPUT(
      {
        open_reader_over_block(read_test_data(L"escaping_name.bin"));
        read_record_header();
      },
      testing::ExitedWithCode(2),
      "Error, attached data holds the unsafe record name '..\\escaped'.\r\n");
}
