// Names and messages as the packer shows them on a terminal: the launcher's
// escapes for control characters, lone surrogates and bytes that are no
// UTF-8.
#include <string>

#include <gtest/gtest.h>

#include "host/shown_text.h"

namespace {

TEST(ShownText, NamesAndTextsAreShownEscaped) {
  const struct {
    std::u16string name;
    const char* shown;
  } names[] = {
      {u"plain\\name.txt", "plain\\name.txt"},
      {u"esc\x1b[2J bell\x07", "esc\\x1b[2J bell\\x07"},
      {u"del\x7f c1\x9b", "del\\x7f c1\\x9b"},
      {u"lone\xd800 end\xdc00", "lone\\ud800 end\\udc00"},
      {u"pair\xd83d\xde00 caf\xe9", "pair\xF0\x9F\x98\x80 caf\xC3\xA9"},
  };
  for (const auto& c : names)
    EXPECT_TRUE(shown_name(c.name) == c.shown)
        << std::string("name shown as ") + c.shown + ", got " + shown_name(c.name);
  const struct {
    const char* text;
    const char* shown;
  } texts[] = {
      {"bad\xff byte", "bad\\xff byte"},
      {"esc\x1b]0;t\x07", "esc\\x1b]0;t\\x07"},
      {"c1 \xC2\x9B", "c1 \\x9b"},
      {"cut \xE2\x82", "cut \\xe2\\x82"},
      {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
      {"wide \xF0\x9F\x98\x80 \xC3\xA9", "wide \xF0\x9F\x98\x80 \xC3\xA9"},
  };
  for (const auto& c : texts)
    EXPECT_TRUE(shown_text(c.text) == c.shown)
        << std::string("text shown as ") + c.shown + ", got " + shown_text(c.text);
}

}  // namespace
