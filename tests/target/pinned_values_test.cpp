// RANDOM, TIME_US and TIME: their computation and their pinning in the
// environment, and the built-in spec that depends on it.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/variable_names.h"
#include "target/random_text_testing.h"
#include "target/target_name.h"
#include "target/time_values_testing.h"
#include "tests/support/test_support.h"
#include "tests/target/spec_test_support.h"

namespace {

// The URL-safe base64 alphabet in index order, so a character's position is the 6-bit value it
// encodes.
const std::wstring ALPHABET = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Runs both steps of the random text, bytes from the seed and then their encoding, into one wide
// string.
std::wstring random_text_for_seed(uint32_t seed) {
  unsigned char bytes[RANDOM_BYTE_COUNT];
  random_bytes_from_seed(seed, bytes);
  wchar_t text[RANDOM_TEXT_CAPACITY];
  encode_random_text(bytes, text);
  return text;
}

void expect_random_text_form(const std::wstring& text) {
  // Eight bytes are 64 bits, which ten 6-bit characters and a partial eleventh carry.
  ASSERT_EQ(text.size(), 11u) << text;
  for (wchar_t unit : text) EXPECT_NE(ALPHABET.find(unit), std::wstring::npos) << text;
  // The last character holds only four bits.
  EXPECT_EQ(ALPHABET.find(text.back()) % 4, 0u) << text;
}

bool all_digits(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t unit : text) {
    if (unit < L'0' || unit > L'9') return false;
  }
  return true;
}

TEST(RandomText, SeedOneAndSeedZeroGiveTheKnownVector) {
  const unsigned char expected[RANDOM_BYTE_COUNT] = {0x21, 0x01, 0xC5, 0x4F,
                                                     0xD1, 0xD0, 0x1A, 0xB2};
  // Seed 0 is expected to give exactly the bytes and text that seed 1 gives.
  for (uint32_t seed : {1u, 0u}) {
    unsigned char bytes[RANDOM_BYTE_COUNT];
    random_bytes_from_seed(seed, bytes);
    for (int i = 0; i < RANDOM_BYTE_COUNT; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
    EXPECT_EQ(random_text_for_seed(seed), L"IQHFT9HQGrI");
  }
}

TEST(RandomText, EncodingUsesTheUrlSafeAlphabetWithoutPadding) {
  // With every byte equal, the pattern repeats every three bytes, or four characters. All bits set
  // gives index 63, '_', and the last character gets 60, '8', whose two low bits are zero.
  const std::pair<unsigned char, std::wstring> cases[] = {
      {0x00, L"AAAAAAAAAAA"},
      {0xFF, L"__________8"},
      {0xFB, L"-_v7-_v7-_s"},
  };
  for (const auto& c : cases) {
    unsigned char bytes[RANDOM_BYTE_COUNT];
    for (unsigned char& byte : bytes) byte = c.first;
    wchar_t text[RANDOM_TEXT_CAPACITY];
    encode_random_text(bytes, text);
    EXPECT_EQ(std::wstring(text), c.second);
  }
  // Samples every seventh seed below 2000 to check length and alphabet over many outputs.
  for (uint32_t seed = 2; seed < 2000; seed += 7) expect_random_text_form(random_text_for_seed(seed));
}

TEST(TimeUs, IsTheMicrosecondsWithinTheSecondInSixDigits) {
  const int64_t second = 10000000;  // 100-nanosecond intervals
  // The expected text is (ticks mod 10,000,000) / 10, truncated and zero-padded to six digits. For
  // 123456789, 3456789 ticks remain, giving 345678. For 49 ticks, 4.9 microseconds give 000004.
  // Any whole number of seconds gives 000000.
  const std::pair<int64_t, const char*> cases[] = {
      {40, "000004"},
      {133000000000000000LL + 40, "000004"},
      {133000000000000000LL + 49, "000004"},
      {5, "000000"},
      {second - 1, "999999"},
      {123456789, "345678"},
      {7 * second, "000000"},
  };
  for (const auto& c : cases) {
    char text[DECIMAL_TEXT_CAPACITY];
    format_microseconds_within_second(c.first, text);
    EXPECT_STREQ(text, c.second) << c.first;
  }
}

// Pairs a placeholder with the environment variable that pins its value.
struct PinnedCase {
  const wchar_t* placeholder;
  const wchar_t* variable;
};

// The empty wide literal before each name macro joins with it so the macro's name becomes a wide
// string.
const PinnedCase PINNED[] = {
    {L"{RANDOM}", L"" PINNED_RANDOM_VARIABLE},
    {L"{TIME_US}", L"" PINNED_TIME_US_VARIABLE},
    {L"{TIME}", L"" PINNED_TIME_VARIABLE},
};

TEST(PinnedValues, ASetValueIsUsedUnchangedAndNotRewritten) {
  for (const PinnedCase& c : PINNED) {
    // The value looks like a path holding a placeholder, so it shows a pinned value is neither
    // expanded again nor rewritten in the environment.
    ScopedVariable pinned(c.variable, L"C:\\not\\a {NUMBER}");
    Expansion result = expand(c.placeholder);
    EXPECT_TRUE(result.succeeded) << c.placeholder;
    EXPECT_EQ(result.text, L"C:\\not\\a {NUMBER}") << c.placeholder;
    EXPECT_EQ(variable_value(c.variable), L"C:\\not\\a {NUMBER}") << c.placeholder;
  }
}

TEST(PinnedValues, AMissingOrEmptyValueIsComputedAndPinned) {
  // Null stands for an unset variable and the empty text for a set but empty one; both count as
  // missing.
  for (const wchar_t* initial : {static_cast<const wchar_t*>(nullptr), L""}) {
    for (const PinnedCase& c : PINNED) {
      ScopedVariable pinned(c.variable, initial);
      Expansion first = expand(c.placeholder);
      EXPECT_TRUE(first.succeeded) << c.placeholder;
      // The first expansion must store its result in the variable, and a second must read that
      // back rather than compute again.
      EXPECT_EQ(variable_value(c.variable), first.text) << c.placeholder;
      EXPECT_EQ(expand(c.placeholder).text, first.text) << c.placeholder;
    }
  }
}

TEST(PinnedValues, ComputedValuesHaveTheirForm) {
  // All three pins are cleared so every value is computed afresh.
  ScopedVariable random(L"" PINNED_RANDOM_VARIABLE, nullptr);
  ScopedVariable time_us(L"" PINNED_TIME_US_VARIABLE, nullptr);
  ScopedVariable start(L"" PINNED_TIME_VARIABLE, nullptr);
  expect_random_text_form(expand(L"{RANDOM}").text);
  std::wstring microseconds = expand(L"{TIME_US}").text;
  EXPECT_EQ(microseconds.size(), 6u);
  EXPECT_TRUE(all_digits(microseconds)) << microseconds;
  std::wstring time = expand(L"{TIME}").text;
  EXPECT_TRUE(all_digits(time)) << time;
  // The test expects the time without leading zeros.
  EXPECT_NE(time[0], L'0');
  // 100-nanosecond intervals since 1601 run to 18 digits in this century.
  EXPECT_EQ(time.size(), 18u) << time;
}

// The child inherits the parent's environment and must name the parent's
// directory: with the pins in place a second expansion gives the first.
TEST(BuiltInSpec, ExpandsAlikeOnceThePinsAreInPlace) {
  // The parent variable holds this process's id, and the expected prefix uses that id after
  // TARGET_NAME_PREFIX.
  const std::wstring own = std::to_wstring(GetCurrentProcessId());
  ScopedVariable parent(L"" PARENT_VARIABLE, own.c_str());
  ScopedVariable random(L"" PINNED_RANDOM_VARIABLE, nullptr);
  ScopedVariable time_us(L"" PINNED_TIME_US_VARIABLE, nullptr);
  ScopedVariable start(L"" PINNED_TIME_VARIABLE, nullptr);

  Expansion parent_view = expand(TARGET_SPEC);
  ASSERT_TRUE(parent_view.succeeded);
  const std::wstring prefix = temporary_directory() + L"\\" TARGET_NAME_PREFIX + own + L"_";
  ASSERT_EQ(parent_view.text.substr(0, prefix.size()), prefix);
  std::wstring rest = parent_view.text.substr(prefix.size());
  // After the prefix come six TIME_US digits, an underscore and eleven RANDOM characters, each
  // equal to the pinned value.
  ASSERT_EQ(rest.size(), 6u + 1u + 11u) << rest;
  EXPECT_EQ(rest.substr(0, 6), variable_value(L"" PINNED_TIME_US_VARIABLE));
  EXPECT_EQ(rest[6], L'_');
  EXPECT_EQ(rest.substr(7), variable_value(L"" PINNED_RANDOM_VARIABLE));
  expect_random_text_form(rest.substr(7));
  // TIME is not part of the spec, so it is not pinned either.
  EXPECT_FALSE(variable_exists(L"" PINNED_TIME_VARIABLE));

  // Nothing is reset between the two expansions, so the second reads the pins the first wrote.
  Expansion child_view = expand(TARGET_SPEC);
  EXPECT_TRUE(child_view.succeeded);
  EXPECT_EQ(child_view.text, parent_view.text);
}

}  // namespace
