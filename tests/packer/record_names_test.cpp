// The names a pack accepts and the ones it refuses, as the packer builds
// them from host paths relative to the packed directory.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "block/record_names.h"
#include "host/utf16.h"

namespace {

// Accepted cases show that '/' becomes '\\', and that names only resembling devices (CONSOLE.txt,
// COM10) or with a leading blank pass. Device names are refused even inside a directory, after a
// trailing blank, or with several extensions.
TEST(RecordNames, AreAcceptedOrRefused) {
  const struct {
    std::string path;
    const char* name;  // null: refused, with a reason that holds `reason`
    const char* reason;
  } cases[] = {
      {"app.dll", "app.dll", nullptr},
      {"data/sub/file.txt", "data\\sub\\file.txt", nullptr},
      {"..x/.y/...z", "..x\\.y\\...z", nullptr},
      {"CONSOLE.txt", "CONSOLE.txt", nullptr},
      {"COM10", "COM10", nullptr},
      {" lead", " lead", nullptr},
      {"a/./b", nullptr, "'.'"},
      {"../b", nullptr, "'..'"},
      {"a/..", nullptr, "'..'"},
      {"a//b", nullptr, "empty component"},
      {"/a", nullptr, "empty component"},
      {"a/", nullptr, "empty component"},
      {"C:/x", nullptr, "drive"},
      {"z:", nullptr, "drive"},
      {"a:stream", nullptr, "':'"},
      {"a\\b", nullptr, "'\\'"},
      {"a<b", nullptr, "'<'"},
      {"a>b", nullptr, "'>'"},
      {"a\"b", nullptr, "'\"'"},
      {"a|b", nullptr, "'|'"},
      {"a?b", nullptr, "'?'"},
      {"a*b", nullptr, "'*'"},
      {"a\tb", nullptr, "0x09"},
      {"a\x1f", nullptr, "0x1F"},
      {"CON", nullptr, "device"},
      {"dir/nul.txt", nullptr, "device"},
      {"Aux .log", nullptr, "device"},
      {"com1", nullptr, "device"},
      {"LPT9.x.y", nullptr, "device"},
      {"COM\xC2\xB9", nullptr, "device"},
      {"trailing.", nullptr, "trailing dot"},
      {"dir./x", nullptr, "trailing dot"},
      {"trailing ", nullptr, "trailing blank"},
      {"bad\xff", nullptr, "UTF-8"},
  };
  // An accepted name is compared in UTF-16 units against the converted expected text; a refusal
  // only needs its problem text to contain the reason fragment.
  for (const auto& c : cases) {
    std::u16string name;
    std::string problem;
    bool accepted = make_record_name(c.path, &name, &problem);
    if (c.name != nullptr) {
      std::u16string expected;
      utf8_to_utf16(c.name, &expected);
      // problem is shown so that an unexpected refusal reports its reason.
      EXPECT_TRUE(accepted && name == expected) << "accept '" + c.path + "' (" + problem + ")";
    } else {
      EXPECT_TRUE(!accepted && problem.find(c.reason) != std::string::npos)
          << "refuse '" + c.path + "' for " + c.reason + ", got: " + problem;
    }
  }
}

TEST(RecordNames, LongNamesStopAt1023Units) {
  std::u16string name;
  std::string problem;
  // Components of 255 bytes, as a host file system allows, joined to 1023.
  std::string part(255, 'n');
  // Three 255-byte parts, each followed by a separator, take 3 × 256 = 768 units; the last part
  // adds 1023 − 768 = 255, making exactly 1023, and one more 'n' makes 1024.
  std::string path = part + "/" + part + "/" + part + "/" + std::string(1023 - 3 * 256, 'n');
  EXPECT_TRUE(make_record_name(path, &name, &problem) && name.size() == 1023) << "1023 units fit";
  EXPECT_TRUE(!make_record_name(path + "n", &name, &problem) &&
              problem.find("1024 UTF-16 units") != std::string::npos)
      << "1024 units refused: " + problem;
  // Units, not bytes, count: 1023 three-byte characters still fit.
  std::string wide;
  // A separator at every 85th position keeps components to 84 euro signs, 252 bytes, under 255;
  // that makes 12 separators and 1011 signs, 1023 units over more than 3000 bytes.
  for (int i = 0; i < 1023; ++i) wide += (i % 85 == 84) ? "/" : "\xE2\x82\xAC";
  EXPECT_TRUE(make_record_name(wide, &name, &problem))
      << "1023 euro signs and separators: " + problem;
}

// Converts UTF-8 test text into the UTF-16 form that find_letter_case_clash takes.
std::u16string u(const char* text) {
  std::u16string out;
  utf8_to_utf16(text, &out);
  return out;
}

// A case differing only inside a directory component does not clash when the leaves differ. When
// one name is, ignoring case, a directory prefix of another, the prefix name is expected as first
// whatever its index, as in the 2, 1 case.
TEST(RecordNames, LetterCaseClashesAreFound) {
  const struct {
    std::vector<const char*> names;
    bool clash;
    size_t first, second;
  } cases[] = {
      {{"app.dll", "Readme.txt", "README.TXT"}, true, 1, 2},
      {{"app.dll", "data\\x", "Data\\y"}, false, 0, 0},
      {{"app.dll", "Data", "data\\x"}, true, 1, 2},
      {{"app.dll", "a\\b\\c", "A\\B"}, true, 2, 1},
      {{"\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T\xC3\x89.TXT"}, true, 0, 1},
      {{"a.txt", "b.txt", "ab\\a.txt"}, false, 0, 0},
      // A name that sorts between a file and the names below it.
      {{"a!b", "a", "a\\b"}, true, 1, 2},
      {{"x\\y", "x\\y"}, true, 0, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> names;
    std::string shown;
    for (const char* name : c.names) {
      names.push_back(u(name));
      shown += std::string(name) + " ";
    }
    // 99 marks untouched indices; they are compared only when a clash is expected.
    size_t first = 99, second = 99;
    bool clash = find_letter_case_clash(names, &first, &second);
    EXPECT_TRUE(clash == c.clash && (!clash || (first == c.first && second == c.second)))
        << "clash among " + shown;
  }
}

}  // namespace
